// The core's tests fill the core's services alone.
#include "support/TestApp.h"

void FillTestServices(std::shared_ptr<ISecretStore>) {
  FillCoreServices();
}

void EmptyTestServices() {
  EmptyCoreServices();
}
