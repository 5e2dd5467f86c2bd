#pragma once
// The web service protocol: request fields in order with empty ones left out, answers
// read as name=value lines, error numbers turned into EUserError and EWebServiceError.

#include <vector>

#include "core/uLogger.h"
#include "webservice/uWebService.h"

// Any thread: each call is one post with nothing kept between calls.
class TZVWebServie : public IWebService {
 public:
  TZVWebServie();
  [[nodiscard]] TZVAccountInfo GetAccountInfo(const std::string& userName,
                                              const std::string& password) override;
  void GetUploadInfo(const std::string& userName, const std::string& password,
                     TFTPAccountInfo& account, const TUploadFileInfo& fileInfo) override;
  void GetDownloadInfo(const std::string& fileID, TDownloadFileInfo& info) override;
  void RegisterNewAccount(const TZVNewAccountInfo& newAccount) override;
  std::string NotifyUploadComplete(const std::string& fileID, bool uploadCanceled) override;
  void NotifyDownloadComplete(const std::string& fileID) override;

 private:
  std::shared_ptr<ILogger> Log;
};

// The reading of the service's answers (the lines of the answer body), apart from the
// HTTP road. Each runs the error check, then the field check, then fills its record; an
// answer that fails a check raises and leaves the record unchanged.
void CheckServiceAnswer(const std::vector<std::string>& answer);
[[nodiscard]] TZVAccountInfo ReadAccountInfoAnswer(const std::vector<std::string>& answer);
void ReadUploadInfoAnswer(const std::vector<std::string>& answer, TFTPAccountInfo& account);
// The answer carries no FTP user: it is the File ID.
void ReadDownloadInfoAnswer(const std::vector<std::string>& answer, const std::string& fileID,
                            TDownloadFileInfo& info);
