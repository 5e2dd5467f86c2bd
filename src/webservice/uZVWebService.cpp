#include "webservice/uZVWebService.h"

#include <mutex>
#include <optional>
#include <set>

#include "core/uAppSettings.h"
#include "core/uCurl.h"
#include "core/uExceptions.h"
#include "core/uFormat.h"
#include "core/uLogger.h"
#include "core/uPasswordFilter.h"
#include "core/uPlatform.h"
#include "core/uReg.h"
#include "core/uUnicode.h"
#include "core/uUtils.h"
#include "webservice/uHttpClient.h"

#ifndef ZORVANE_SERVICE_URL
#define ZORVANE_SERVICE_URL "http://127.0.0.1:8080"
#endif

namespace {
using TFields = std::vector<std::string>;

// A header field of the recipients' notice is one line: a line break or other control
// character in it would let the text add header lines of its own, so each becomes a blank.
std::string SingleLine(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return text;
}

// Text as one short readable line: control characters and runs of blanks as one blank,
// and with LeaveOutTags the tags of a web page.
std::string OneLine(const std::vector<std::string>& lines, bool leaveOutTags) {
  std::string text;
  bool inTag = false;
  for (const std::string& line : lines) {
    for (const char c : line) {
      if (leaveOutTags && c == '<') inTag = true;
      if (inTag) {
        inTag = c != '>';
        continue;
      }
      const bool blank = static_cast<unsigned char>(c) <= 0x20 || c == 0x7F;
      if (blank && (text.empty() || text.back() == ' ')) continue;
      text += blank ? ' ' : c;
    }
    if (!text.empty() && text.back() != ' ') text += ' ';
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The beginning of an answer that is not the service's, for a message: the text of a web
// page (an answer that starts with a tag) without its tags, else the text itself; empty for
// an empty answer.
std::string Excerpt(const std::vector<std::string>& lines) {
  constexpr size_t MaxCharacters = 120;
  std::string text = OneLine(lines, false);
  if (!text.empty() && text.front() == '<') {
    std::string page = OneLine(lines, true);
    if (!page.empty()) text = std::move(page);
  }
  const std::string_view shown = Utf8Prefix(text, MaxCharacters);
  return shown.size() < text.size() ? std::string(shown) + "..." : text;
}

// Adds name=value unless the value is empty.
void Add(TFields& fields, const std::string& name, const std::string& value) {
  if (!value.empty()) fields.push_back(name + "=" + value);
}

// The answer's lines as a lookup: names without regard to case, the first line wins.
class TAnswer {
 public:
  explicit TAnswer(const std::vector<std::string>& lines) : FLines(lines) {}

  [[nodiscard]] std::optional<std::string> Find(std::string_view name) const {
    for (const std::string& line : FLines) {
      const size_t eq = line.find('=');
      if (eq != std::string::npos && SameText(std::string_view(line).substr(0, eq), name))
        return line.substr(eq + 1);
    }
    return std::nullopt;
  }
  [[nodiscard]] std::string Value(std::string_view name) const { return Find(name).value_or(""); }

  // The error check, then the check that every required field is there.
  void Check(std::initializer_list<const char*> required) const {
    // Every answer of the service carries an error number: an answer without one comes from
    // something else on the way (a proxy's or a web server's error page, a captive portal),
    // and the user should learn that rather than read "Error (): ".
    if (!Find("errorno")) {
      const std::string excerpt = Excerpt(FLines);
      if (excerpt.empty()) throw EWebServiceError("The service sent an empty answer");
      throw EWebServiceError(
          Format("The service sent an answer that is not its own: \"%s\"", excerpt));
    }
    const std::string errorNo = Value("errorno");
    if (errorNo != "0") {
      int64_t number = -1;
      if (!TryStrToInt64(errorNo, number)) number = -1;
      switch (number) {
        case 1:
          throw EUserError("Authentication error. Make sure your login/password are correct!");
        case 2:
          throw EUserError(
              "Oops, seems like your copy of Zorvane is out of sync with our servers. Please, get "
              "new version at " +
              ServiceBaseURL());
        case 6:
          throw EUserError(
              "This File ID is invalid or file was deleted. Make sure you copy-pasted correct "
              "value.");
        case 7:
          throw EUserError("Upload was canceled. Recipient will not receive your file!");
        default:
          throw EWebServiceError(Format("Error (%s): %s", errorNo, Value("errorstr")));
      }
    }
    for (const char* field : required)
      if (!Find(field))
        throw EWebServiceError(Format("Field \"%s\" not found in Web-server response", field));
  }

 private:
  const std::vector<std::string>& FLines;
};

// Once in a run for each address: a service reached over plain http, on another host,
// lets anyone on the way read the account's password and the names of the files sent.
void WarnIfInClear(const std::string& baseURL) {
  static std::mutex lock;
  static std::set<std::string> warned;
  if (!TravelsInClear(baseURL)) return;
  {
    std::lock_guard guard(lock);
    if (!warned.insert(baseURL).second) return;
  }
  const std::string message = Format(
      "The service address %s is not encrypted (http): your account password and the list "
      "of your files travel over the network in clear, where others can read them. Use an "
      "https address for the service if it has one.",
      UrlWithoutCredentials(baseURL));
  CreateLogger("TZVWebServie")->Print(message);
  (void)ShowMessageBox(message, MB_OK | MB_ICONWARNING);
}

std::vector<std::string> Post(const std::string& path, const TFields& fields) {
  const std::string baseURL = ServiceBaseURL();
  WarnIfInClear(baseURL);
  std::vector<std::string> answer;
  HttpClient->Post(baseURL + path, fields, answer);
  return answer;
}

// Adds the account's password; it never goes out with a bug report either.
void AddPassword(TFields& fields, const std::string& password) {
  RememberSecret(password);
  Add(fields, "password", password);
}
}  // namespace

std::string ServiceBaseURL() {
  std::string url = AppSettings->GetString("ServiceURL");
  if (url.empty()) url = ZORVANE_SERVICE_URL;
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

void CheckServiceAnswer(const std::vector<std::string>& answer) {
  TAnswer(answer).Check({});
}

TZVAccountInfo ReadAccountInfoAnswer(const std::vector<std::string>& lines) {
  const TAnswer answer(lines);
  answer.Check({"credits", "signup_date"});
  TZVAccountInfo info;
  info.CreditsCount = StrToInt(answer.Value("credits"));
  info.SignupDateStr = answer.Value("signup_date");
  return info;
}

void ReadUploadInfoAnswer(const std::vector<std::string>& lines, TFTPAccountInfo& account) {
  const TAnswer answer(lines);
  answer.Check({"ftpserver", "ftpuser", "ftppassword"});
  account.FTPServer = answer.Value("ftpserver");
  account.FTPUser = answer.Value("ftpuser");
  account.FTPPassword = answer.Value("ftppassword");
}

void ReadDownloadInfoAnswer(const std::vector<std::string>& lines, const std::string& fileID,
                            TDownloadFileInfo& info) {
  const TAnswer answer(lines);
  answer.Check({"ftpserver", "ftppassword", "filename", "filesize"});
  info.FTPAccount.FTPServer = answer.Value("ftpserver");
  info.FTPAccount.FTPUser = fileID;
  info.FTPAccount.FTPPassword = answer.Value("ftppassword");
  info.FileName = answer.Value("filename");
  info.FileSize = StrToInt64(answer.Value("filesize"));
}

TZVWebServie::TZVWebServie() : Log(CreateLogger("TZVWebServie")) {}

TZVAccountInfo TZVWebServie::GetAccountInfo(const std::string& userName,
                                            const std::string& password) {
  TFields fields;
  Add(fields, "username", userName);
  AddPassword(fields, password);
  return ReadAccountInfoAnswer(Post("/ftpusers/user_information.php", fields));
}

void TZVWebServie::GetUploadInfo(const std::string& userName, const std::string& password,
                                 TFTPAccountInfo& account, const TUploadFileInfo& fileInfo) {
  TFields fields;
  Add(fields, "username", userName);
  AddPassword(fields, password);
  Add(fields, "filename", SingleLine(ExtractFileName(fileInfo.FileName)));
  Add(fields, "filesize", std::to_string(fileInfo.FileSize));
  const std::vector<std::string> recipients = SplitLines(fileInfo.Recipients);
  if (!recipients.empty()) Add(fields, "to", SingleLine(recipients.front()));
  int cc = 0;
  for (size_t i = 1; i < recipients.size(); ++i)
    if (!recipients[i].empty()) Add(fields, Format("cc[%d]", cc++), SingleLine(recipients[i]));
  Add(fields, "subject", SingleLine(fileInfo.Subject));
  Add(fields, "message", fileInfo.Message);
  ReadUploadInfoAnswer(Post("/ftpusers/upload.php", fields), account);
}

void TZVWebServie::GetDownloadInfo(const std::string& fileID, TDownloadFileInfo& info) {
  TFields fields;
  Add(fields, "ftpuser", fileID);
  ReadDownloadInfoAnswer(Post("/ftpusers/download.php", fields), fileID, info);
}

void TZVWebServie::RegisterNewAccount(const TZVNewAccountInfo& newAccount) {
  TFields fields;
  Add(fields, "username", newAccount.UserName);
  AddPassword(fields, newAccount.Password);
  Add(fields, "email", newAccount.Email);
  Add(fields, "firstname", newAccount.FirstName);
  Add(fields, "lastname", newAccount.LastName);
  CheckServiceAnswer(Post("/ftpusers/create_user.php", fields));
}

std::string TZVWebServie::NotifyUploadComplete(const std::string& fileID, bool uploadCanceled) {
  TFields fields;
  Add(fields, "ftpuser", fileID);
  Add(fields, "cancel", uploadCanceled ? "1" : "0");
  const auto lines = Post("/ftpusers/upload_complete.php", fields);
  if (Excerpt(lines).empty()) return {};  // a blank answer reports nothing
  try {
    TAnswer(lines).Check({});
  } catch (const Exception& e) {
    // The notice is written whatever the answer says: the error is news, not a failure.
    return e.Message();
  }
  return {};
}

void TZVWebServie::NotifyDownloadComplete(const std::string& fileID) {
  TFields fields;
  Add(fields, "ftpuser", fileID);
  (void)Post("/ftpusers/download_complete.php", fields);
}
