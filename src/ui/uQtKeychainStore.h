#pragma once
// The desktop's keyring through QtKeychain: the Secret Service (GNOME Keyring, KeePassXC
// and others), or the desktop's own wallet where it prefers one.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "core/uSecretStore.h"

namespace QKeychain {
class Job;
}

// Any thread, while the application object exists. Every job of the process runs on one
// keyring thread of its own, because QtKeychain queues its jobs in the thread where it was
// first used; callers wait for the answer there, never for the window thread.
class TQtKeychainStore : public ISecretStore {
 public:
  [[nodiscard]] std::optional<std::string> ReadSecret(const std::string& service,
                                                      const std::string& account) override;
  void WriteSecret(const std::string& service, const std::string& account,
                   const std::string& secret) override;
  void DeleteSecret(const std::string& service, const std::string& account) override;

  // Ends the keyring thread for good: later calls raise EKeyringUnavailable. Called once
  // the threads that read settings have ended, before the application object goes.
  static void Shutdown();

  // How long a caller waits for the keyring, which may be asking the user to unlock it.
  static constexpr std::chrono::seconds Timeout{60};

 private:
  struct TAnswer {
    int Error = 0;        // a QKeychain::Error
    std::string Message;  // why it failed
    std::string Text;     // what a read found
  };
  // Creates the job with MakeJob on the keyring thread, runs it and waits for its end.
  static TAnswer Run(std::function<QKeychain::Job*()> makeJob);
};
