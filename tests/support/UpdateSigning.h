#pragma once
// Signing update files as a release does (service/sign_release.sh): Ed25519, the 64 raw
// bytes of the signature. With the repository's development key or a key of the test's own.

#include <string>
#include <string_view>

// The development key pair: the private key's file, and the public key's file.
[[nodiscard]] std::string DevelopmentKeyFile();
[[nodiscard]] std::string DevelopmentPublicKeyFile();
// The public key file that this build trusts for updates.
[[nodiscard]] std::string ConfiguredPublicKeyFile();

// A new Ed25519 key pair, as PEM text.
struct TKeyPair {
  std::string Private;
  std::string Public;
};
[[nodiscard]] TKeyPair NewEd25519Key();

// Signs Folder's version.txt and ZV_Start.exe with KeyFile as a release is signed, by
// service/sign_release.sh; raises std::runtime_error when it fails.
void SignRelease(const std::string& folder, const std::string& keyFile = DevelopmentKeyFile());

// The signature of Data by the private key PrivatePem.
[[nodiscard]] std::string SignEd25519(std::string_view privatePem, std::string_view data);
