#pragma once
// The keyring of the command line: the Secret Service through libsecret, filing the
// password exactly as the desktop program's QtKeychain does, so that both programs find
// the same entry.

#include "core/uSecretStore.h"

// Any thread: each call is one synchronous request to the Secret Service.
class TLibSecretStore : public ISecretStore {
 public:
  [[nodiscard]] std::optional<std::string> ReadSecret(const std::string& service,
                                                      const std::string& account) override;
  void WriteSecret(const std::string& service, const std::string& account,
                   const std::string& secret) override;
  void DeleteSecret(const std::string& service, const std::string& account) override;
};
