// The web service client's tests fill the core's services and the web service's slots.
#include "core/uReg.h"
#include "support/TestApp.h"
#include "webservice/uIndyHttpClient.h"
#include "webservice/uUserInfo.h"
#include "webservice/uZVWebService.h"

void FillTestServices(std::shared_ptr<ISecretStore>) {
  FillCoreServices();
  UserInfoService = std::make_shared<TUserInfoService>();
  WebService = std::make_shared<TZVWebServie>();
  HttpClient = std::make_shared<TIndyHttpClient>();
}

void EmptyTestServices() {
  UserInfoService.reset();
  HttpClient.reset();
  WebService.reset();
  EmptyCoreServices();
}
