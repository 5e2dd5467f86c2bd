// Every service, filled and emptied by the programs' own start-up and shutdown.
#include "engine/uStartup.h"
#include "support/TestApp.h"

void FillTestServices(std::shared_ptr<ISecretStore> keyring) {
  InitializeModules();
  RegisterServices(std::move(keyring));
}

void EmptyTestServices() {
  FinalizeModules();
}
