#include "transfer/uIndyFtpClient.h"

#include <utility>

#include "core/uAbort.h"
#include "core/uAppSettings.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uPasswordFilter.h"
#include "core/uReg.h"

namespace {
std::string StalledMessage(int64_t seconds) {
  return Format("The FTP connection stalled: nothing moved for %d seconds", seconds);
}
}  // namespace

TIndyFtpConnection::TIndyFtpConnection(const TFTPAccountInfo& account)
    : FLog(CreateLogger("TIndyFtpConnection")), FTP(NewCurlHandle()), FMulti(curl_multi_init()) {
  CURL* ftp = FTP.get();
  curl_easy_setopt(ftp, CURLOPT_ERRORBUFFER, FErrorText);
  curl_easy_setopt(ftp, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(ftp, CURLOPT_TRANSFERTEXT, 0L);  // TYPE I: bytes unchanged
  // Large reads and writes: a chunk of a megabyte moves in a handful of socket calls and
  // callbacks rather than in the sixty-odd of curl's default 16 KiB.
  curl_easy_setopt(ftp, CURLOPT_BUFFERSIZE, 256L * 1024);
  curl_easy_setopt(ftp, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);
  // A fetch runs until the server ends the data connection: no SIZE command ahead of each
  // RETR, whose round trip costs each chunk the time of hundreds of kilobytes on a distant
  // link. A short chunk is caught when it is decoded.
  curl_easy_setopt(ftp, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  // A silent server costs the connect time-out at most while the connection is opened and
  // logged in, and the stall time at most once it is open. Curl's own wait for a reply
  // ends no later than the stall rule would.
  FConnectTimeout = AppSettings->GetIntEx("FtpConnectTimeout", 1, 3600, 30);
  FStallTimeout = AppSettings->GetIntEx("FtpStallTimeout", 1, 86400, 60);
  curl_easy_setopt(ftp, CURLOPT_CONNECTTIMEOUT, static_cast<long>(FConnectTimeout));
  curl_easy_setopt(ftp, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(FStallTimeout));

  // Control and data connections alike go through CONNECT tunnels of the proxy, whose
  // refusal is reported with the status line that the proxy answered.
  SetUpProxy(ftp, TProxyProtocol::FTP, *FLog);
  curl_easy_setopt(ftp, CURLOPT_HEADERFUNCTION, &TIndyFtpConnection::HeaderLine);
  curl_easy_setopt(ftp, CURLOPT_HEADERDATA, this);

  FServer = account.FTPServer;
  FBaseURL = "ftp://" + account.FTPServer + "/";
  curl_easy_setopt(ftp, CURLOPT_USERNAME, account.FTPUser.c_str());
  curl_easy_setopt(ftp, CURLOPT_PASSWORD, account.FTPPassword.c_str());
  RememberSecret(account.FTPPassword);  // never goes out with a bug report
  FLog->Print("CONNECT %s, UN = %s, PWD = %s", account.FTPServer, account.FTPUser,
              account.FTPPassword);

  // Connect and log in without transferring anything; curl keeps the connection.
  curl_easy_setopt(ftp, CURLOPT_URL, FBaseURL.c_str());
  curl_easy_setopt(ftp, CURLOPT_NOBODY, 1L);
  FConnecting = true;
  Perform(nullptr, 0);
  FConnecting = false;
  curl_easy_setopt(ftp, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(ftp, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(ftp, CURLOPT_XFERINFOFUNCTION, &TIndyFtpConnection::TransferInfo);
  curl_easy_setopt(ftp, CURLOPT_XFERINFODATA, this);
}

TIndyFtpConnection::~TIndyFtpConnection() {
  FLog->Print("DISCONNECT");
}

void TIndyFtpConnection::Put(const std::string& fileName, TStream& stream,
                             const TProgressProc& proc) {
  const int64_t size = stream.GetSize();
  FLog->Print("PUT %s, %d", fileName, size);
  stream.SetPosition(0);
  FStream = &stream;
  const std::string url = FileURL(fileName);
  CURL* ftp = FTP.get();
  curl_easy_setopt(ftp, CURLOPT_URL, url.c_str());
  curl_easy_setopt(ftp, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(ftp, CURLOPT_APPEND, 0L);
  curl_easy_setopt(ftp, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  curl_easy_setopt(ftp, CURLOPT_READFUNCTION, &TIndyFtpConnection::ReadData);
  curl_easy_setopt(ftp, CURLOPT_READDATA, this);
  FUploading = true;
  Perform(proc, size);
  FLog->Print("Upload %s complete", fileName);
}

void TIndyFtpConnection::Get(const std::string& fileName, TStream& stream,
                             const TProgressProc& proc) {
  FLog->Print("GET %s", fileName);
  FStream = &stream;
  const std::string url = FileURL(fileName);
  CURL* ftp = FTP.get();
  curl_easy_setopt(ftp, CURLOPT_URL, url.c_str());
  curl_easy_setopt(ftp, CURLOPT_UPLOAD, 0L);
  curl_easy_setopt(ftp, CURLOPT_WRITEFUNCTION, &TIndyFtpConnection::WriteData);
  curl_easy_setopt(ftp, CURLOPT_WRITEDATA, this);
  // A fetch announces no size: the expected total is 0.
  FUploading = false;
  Perform(proc, 0);
  FLog->Print("Download %s complete, %d bytes", fileName, stream.GetSize());
}

std::string TIndyFtpConnection::FileURL(const std::string& fileName) {
  // Escaped whole, so that a name is always one file of the account's folder.
  return FBaseURL + PercentEncode(fileName);
}

void TIndyFtpConnection::Perform(const TProgressProc& proc, int64_t expectedTotal) {
  FProgressProc = proc;
  FMax = expectedTotal;
  FReported = -1;
  FError = nullptr;
  FErrorText[0] = 0;
  FProxyStatusLine.clear();
  CURLcode code = CURLE_OK;
  try {
    // The transfer's beginning and end are reported always, the counts between when
    // they change.
    if (FProgressProc) FProgressProc(FMax, 0);
    FReported = 0;
    code = Drive();
    if (code == CURLE_OK && !FError && FProgressProc) FProgressProc(FMax, FMax);
  } catch (...) {
    FError = std::current_exception();
  }
  FProgressProc = nullptr;
  FStream = nullptr;
  if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
  if (code == CURLE_OK) return;
  long proxyStatus = 0;
  curl_easy_getinfo(FTP.get(), CURLINFO_HTTP_CONNECTCODE, &proxyStatus);
  if (proxyStatus != 0 && proxyStatus != 200)
    throw EFtpError(FProxyStatusLine.empty() ? "HTTP " + std::to_string(proxyStatus)
                                             : FProxyStatusLine);
  if (code == CURLE_OPERATION_TIMEDOUT && FConnecting)
    throw EFtpError(
        Format("No connection to the FTP server %s within %d seconds", FServer, FConnectTimeout));
  if (code == CURLE_OPERATION_TIMEDOUT) throw EFtpError(StalledMessage(FStallTimeout));
  throw EFtpError(FErrorText[0] ? FErrorText : curl_easy_strerror(code));
}

size_t TIndyFtpConnection::HeaderLine(char* buffer, size_t size, size_t count, void* self) {
  // The FTP server's replies come here too; only the proxy's status line is kept.
  std::string_view line(buffer, size * count);
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  auto* connection = static_cast<TIndyFtpConnection*>(self);
  connection->FLastActivity = std::chrono::steady_clock::now();
  if (line.substr(0, 5) == "HTTP/") connection->FProxyStatusLine = line;
  return size * count;
}

CURLcode TIndyFtpConnection::Drive() {
  // The transfer runs in this connection's own multi handle, which keeps the logged-in
  // control connection between transfers.
  FMoved = 0;
  FLastActivity = std::chrono::steady_clock::now();
  return RunCurlTransfer(FMulti.get(), FTP.get(), [this] { CheckProgress(); });
}

void TIndyFtpConnection::CheckProgress() {
  if (const std::atomic<bool>* abort = FAbortFlag; (abort && *abort) || AbortRequested())
    throw EAbort();
  // One clock for the whole transfer, set back by every byte and every reply: a server
  // that answers nothing more, on either connection, ends the transfer once.
  curl_off_t received = 0, sent = 0;
  curl_easy_getinfo(FTP.get(), CURLINFO_SIZE_DOWNLOAD_T, &received);
  curl_easy_getinfo(FTP.get(), CURLINFO_SIZE_UPLOAD_T, &sent);
  const auto now = std::chrono::steady_clock::now();
  if (received + sent != FMoved) {
    FMoved = received + sent;
    FLastActivity = now;
  } else if (now - FLastActivity >= std::chrono::seconds(FStallTimeout)) {
    throw EFtpError(StalledMessage(FStallTimeout));
  }
}

void TIndyFtpConnection::Report(int64_t count) {
  if (!FProgressProc || count == FReported) return;
  FReported = count;
  FProgressProc(FMax, count);
}

size_t TIndyFtpConnection::ReadData(char* buffer, size_t size, size_t count, void* self) {
  auto* connection = static_cast<TIndyFtpConnection*>(self);
  try {
    return static_cast<size_t>(
        connection->FStream->Read(buffer, static_cast<int64_t>(size * count)));
  } catch (...) {
    connection->FError = std::current_exception();
    return CURL_READFUNC_ABORT;
  }
}

size_t TIndyFtpConnection::WriteData(char* buffer, size_t size, size_t count, void* self) {
  auto* connection = static_cast<TIndyFtpConnection*>(self);
  try {
    connection->FStream->Write(buffer, static_cast<int64_t>(size * count));
    return size * count;
  } catch (...) {
    connection->FError = std::current_exception();
    return 0;  // curl stops the transfer
  }
}

int TIndyFtpConnection::TransferInfo(void* self, curl_off_t, curl_off_t dlNow, curl_off_t,
                                     curl_off_t ulNow) {
  auto* connection = static_cast<TIndyFtpConnection*>(self);
  if (!connection->FProgressProc) return 0;
  try {
    connection->Report(connection->FUploading ? ulNow : dlNow);
    return 0;
  } catch (...) {
    connection->FError = std::current_exception();
    return 1;  // curl aborts the transfer
  }
}
