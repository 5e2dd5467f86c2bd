#pragma once
// The engine's start-up and shutdown: the one place that knows which implementation fills
// which service slot (core/uReg.h), and the order in which the slots are filled and
// emptied. The programs and the tests call it; no layer of the engine does.

#include <memory>

class ISecretStore;

// The objects that exist before any service: the muted-module list, the empty processor
// registry, the GPU wrapper and the account information service.
void InitializeModules();
// Creates one instance of each service, the logger first. Called once after
// InitializeModules, with the platform installed (it names the application folder). With
// a Keyring, the account password is kept there rather than in Settings.ini, and a
// password still found in the file moves into it now.
void RegisterServices(std::shared_ptr<ISecretStore> keyring = nullptr);
// Releases every slot in the reverse order, the logger last. The settings object stays.
void FinalizeModules();
