#pragma once
// A keyring that keeps one secret for each service and account name, such as the desktop's
// Secret Service.

#include <optional>
#include <string>

#include "core/uExceptions.h"

// No keyring answered, or it refused: the message says why.
ZV_DECLARE_EXCEPTION(EKeyringUnavailable, Exception);

// Implementations say which threads may call them.
class ISecretStore {
 public:
  virtual ~ISecretStore() = default;
  // The secret of Account at Service, or nothing when the keyring holds none. Raises
  // EKeyringUnavailable when no keyring can be asked.
  [[nodiscard]] virtual std::optional<std::string> ReadSecret(const std::string& service,
                                                              const std::string& account) = 0;
  // Stores Secret for Account at Service, replacing what was there. Raises
  // EKeyringUnavailable when no keyring takes it.
  virtual void WriteSecret(const std::string& service, const std::string& account,
                           const std::string& secret) = 0;
  // Forgets the secret of Account at Service; nothing happens when there is none. Raises
  // EKeyringUnavailable when no keyring can be asked.
  virtual void DeleteSecret(const std::string& service, const std::string& account) = 0;
};
