#pragma once
// Form posts to the service's web endpoints.

#include <string>
#include <vector>

class IHttpClient {
 public:
  virtual ~IHttpClient() = default;
  // Posts the name=value lines of PostData to URL as a form and replaces ResultData with
  // the lines of the answer. Raises EHttpError, leaving ResultData untouched, when the
  // host cannot be reached or the answer's status is not 2xx.
  virtual void Post(const std::string& url, const std::vector<std::string>& postData,
                    std::vector<std::string>& resultData) = 0;
};
