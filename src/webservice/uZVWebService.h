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
  void NotifyUploadComplete(const std::string& fileID, bool uploadCanceled) override;
  void NotifyDownloadComplete(const std::string& fileID) override;

 private:
  std::shared_ptr<ILogger> Log;
};
