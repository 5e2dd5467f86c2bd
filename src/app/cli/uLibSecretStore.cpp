#include "app/cli/uLibSecretStore.h"

#include <libsecret/secret.h>

#include <memory>

namespace {
// QtKeychain's schema: the account is "user", the service "server", and a text secret is
// of the "type" "plaintext". Its name is stored with each entry but not matched.
const SecretSchema* EntrySchema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.qt.keychain";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {"type", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}
constexpr const char* TextType = "plaintext";

// Owns the error that a libsecret call reports, and raises it.
class TSecretError {
 public:
  TSecretError() = default;
  TSecretError(const TSecretError&) = delete;
  TSecretError& operator=(const TSecretError&) = delete;
  ~TSecretError() {
    if (FError) g_error_free(FError);
  }
  // Where the call puts its error.
  GError** Out() { return &FError; }
  void RaiseIfAny() const {
    if (FError) throw EKeyringUnavailable(FError->message);
  }

 private:
  GError* FError = nullptr;
};

struct TPasswordDeleter {
  void operator()(gchar* password) const { secret_password_free(password); }
};
}  // namespace

std::optional<std::string> TLibSecretStore::ReadSecret(const std::string& service,
                                                       const std::string& account) {
  TSecretError error;
  const std::unique_ptr<gchar, TPasswordDeleter> password(
      secret_password_lookup_sync(EntrySchema(), nullptr, error.Out(), "user", account.c_str(),
                                  "server", service.c_str(), "type", TextType, nullptr));
  error.RaiseIfAny();
  if (!password) return std::nullopt;
  return std::string(password.get());
}

void TLibSecretStore::WriteSecret(const std::string& service, const std::string& account,
                                  const std::string& secret) {
  TSecretError error;
  // The entry's label is the service, as the desktop program writes it.
  secret_password_store_sync(EntrySchema(), SECRET_COLLECTION_DEFAULT, service.c_str(),
                             secret.c_str(), nullptr, error.Out(), "user", account.c_str(),
                             "server", service.c_str(), "type", TextType, nullptr);
  error.RaiseIfAny();
}

void TLibSecretStore::DeleteSecret(const std::string& service, const std::string& account) {
  TSecretError error;
  secret_password_clear_sync(EntrySchema(), nullptr, error.Out(), "user", account.c_str(), "server",
                             service.c_str(), nullptr);
  error.RaiseIfAny();
}
