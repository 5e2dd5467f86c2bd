#pragma once
// Ed25519 signatures of the project's update files: the program runs nothing that one of
// the keys it was built with did not sign. A signature is the 64 raw bytes that Ed25519
// makes of the file's exact bytes, served beside the file as NAME.sig.

#include <openssl/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/uExceptions.h"

// A file that no trusted key signed, or one that cannot be checked at all.
ZV_DECLARE_EXCEPTION(ESignatureError, Exception);

inline constexpr size_t Ed25519SignatureSize = 64;

// The public keys that this build trusts for updates: the PEM text of the key file it was
// configured with (one or more "PUBLIC KEY" blocks).
[[nodiscard]] std::string_view BuiltInUpdateKeys();

// Checks signatures against a fixed set of Ed25519 public keys. Thread-safe because it is
// immutable after construction.
class TSignatureVerifier {
 public:
  // PublicKeys: PEM text of one or more Ed25519 "PUBLIC KEY" blocks. Raises ESignatureError
  // when it holds none, or a block that is not an Ed25519 public key.
  explicit TSignatureVerifier(std::string_view publicKeys = BuiltInUpdateKeys());
  ~TSignatureVerifier();
  TSignatureVerifier(const TSignatureVerifier&) = delete;
  TSignatureVerifier& operator=(const TSignatureVerifier&) = delete;

  // Returns when Signature is a signature of Data by one of the keys; otherwise raises
  // ESignatureError whose message names the file (Name) and says what is wrong.
  void Verify(std::string_view data, std::string_view signature, std::string_view name) const;
  [[nodiscard]] size_t KeyCount() const { return FKeys.size(); }

 private:
  struct TKeyFree {
    void operator()(EVP_PKEY* key) const;
  };
  std::vector<std::unique_ptr<EVP_PKEY, TKeyFree>> FKeys;
};
