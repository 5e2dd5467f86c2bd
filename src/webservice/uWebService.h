#pragma once
// The service's six operations, each one form post to a fixed endpoint whose answer
// carries an error number.

#include <string>

#include "core/uTransferRecords.h"
#include "webservice/uCommon.h"

class IWebService {
 public:
  virtual ~IWebService() = default;
  [[nodiscard]] virtual TZVAccountInfo GetAccountInfo(const std::string& userName,
                                                      const std::string& password) = 0;
  // An FTP account for one file to send; its user name is the file's File ID.
  virtual void GetUploadInfo(const std::string& userName, const std::string& password,
                             TFTPAccountInfo& account, const TUploadFileInfo& fileInfo) = 0;
  virtual void GetDownloadInfo(const std::string& fileID, TDownloadFileInfo& info) = 0;
  virtual void RegisterNewAccount(const TZVNewAccountInfo& newAccount) = 0;
  // Notifications: only a failed request raises; their answers decide nothing. The upload's
  // notice hands back the error that its answer reports, if any ("Error (9): ..."), so
  // that the sender can learn that the recipients may not have been told; empty when the
  // answer reports none or is blank.
  virtual std::string NotifyUploadComplete(const std::string& fileID, bool uploadCanceled) = 0;
  virtual void NotifyDownloadComplete(const std::string& fileID) = 0;
};

// The service's base address: the setting "ServiceURL", or the build's default.
[[nodiscard]] std::string ServiceBaseURL();
