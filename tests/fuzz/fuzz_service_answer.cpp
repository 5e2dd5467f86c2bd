// The web service's answers: the body, decoded by the charset its Content-Type names and
// split into name=value lines, read by every operation that reads an answer. Any answer
// either fills the record or raises one of the engine's errors; an answer that fails the
// error or field check leaves the record as it was; only errorno=0 counts as success.
//
// Input: the Content-Type up to the first line feed (none when that line is empty), then
// the body.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/uExceptions.h"
#include "webservice/uIndyHttpClient.h"
#include "webservice/uZVWebService.h"

namespace {
// Whether the first errorno line, by name without regard to case, says "0".
bool SaysSuccess(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    if (eq != 7) continue;
    std::string name = line.substr(0, eq);
    for (char& c : name)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name == "errorno") return line.substr(eq + 1) == "0";
  }
  return false;
}

bool Same(const TDownloadFileInfo& a, const TDownloadFileInfo& b) {
  return a.FTPAccount == b.FTPAccount && a.FileName == b.FileName && a.FileSize == b.FileSize;
}

// Runs one reader: success needs errorno=0; a failed check must leave Unchanged true.
template <class TRead, class TUnchanged>
void Expect(const char* operation, bool success, TRead read, TUnchanged unchanged) {
  try {
    read();
    if (!success) FuzzFailure(std::string(operation) + " accepted an answer without errorno=0");
  } catch (const EUserError&) {
    if (!unchanged()) FuzzFailure(std::string(operation) + " changed its record on an error");
  } catch (const EWebServiceError&) {
    if (!unchanged()) FuzzFailure(std::string(operation) + " changed its record on an error");
  } catch (const EConvertError&) {
    // A "credits" or "filesize" that is not a number: the runtime's conversion error.
    if (!success) FuzzFailure(std::string(operation) + " converted an answer that failed");
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartFuzzApp();  // the message of errorno=2 names the service's address from the settings
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  const std::string contentType = newline == std::string::npos ? "" : input.substr(0, newline);
  const std::string body = newline == std::string::npos ? input : input.substr(newline + 1);
  const std::vector<std::string> lines =
      AnswerLines(body, contentType.empty() ? nullptr : contentType.c_str());
  for (const std::string& line : lines)
    if (line.find_first_of("\r\n") != std::string::npos) FuzzFailure("a line holds a line break");
  const bool success = SaysSuccess(lines);

  Expect(
      "CheckServiceAnswer", success, [&] { CheckServiceAnswer(lines); }, [] { return true; });
  Expect(
      "ReadAccountInfoAnswer", success, [&] { (void)ReadAccountInfoAnswer(lines); },
      [] { return true; });

  const TFTPAccountInfo account0{"server0", "user0", "password0"};
  TFTPAccountInfo account = account0;
  Expect(
      "ReadUploadInfoAnswer", success, [&] { ReadUploadInfoAnswer(lines, account); },
      [&] { return account == account0; });

  TDownloadFileInfo info0;
  info0.FTPAccount = account0;
  info0.FileName = "name0";
  info0.FileSize = 42;
  TDownloadFileInfo info = info0;
  Expect(
      "ReadDownloadInfoAnswer", success,
      [&] {
        ReadDownloadInfoAnswer(lines, "FILEID", info);
        if (info.FTPAccount.FTPUser != "FILEID") FuzzFailure("the FTP user is not the File ID");
      },
      [&] { return Same(info, info0); });
  return 0;
}
