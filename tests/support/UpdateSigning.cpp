/*
 * Makes update signatures for tests: the key files' paths are fixed at build time by macros, a
 * release is signed by running the signing script through the shell, and Ed25519 keys and
 * signatures are made in process with OpenSSL. Every OpenSSL handle sits in a unique_ptr with
 * TFree, so an early throw frees whatever was made, and each failure becomes std::runtime_error.
 */
#include "support/UpdateSigning.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {
// One deleter for three OpenSSL handle types; the overloads pick the matching free function for
// each unique_ptr.
struct TFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
  void operator()(BIO* bio) const { BIO_free(bio); }
};

// Copies all the contents of a memory BIO into a string; the data pointer stays owned by the BIO,
// so the copy has to be made before the BIO is freed.
std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return {data, static_cast<size_t>(size)};
}
}  // namespace

std::string DevelopmentKeyFile() {
  return ZV_KEYS_DIR "/development-update-key.pem";
}

std::string DevelopmentPublicKeyFile() {
  return ZV_KEYS_DIR "/development-update-key.pub.pem";
}

std::string ConfiguredPublicKeyFile() {
  return ZV_UPDATE_PUBLIC_KEY;
}

void SignRelease(const std::string& folder, const std::string& keyFile) {
  // Wraps text in single quotes for the shell and writes each quote inside it as '\'' (close,
  // escaped quote, reopen), so a'b becomes 'a'\''b'.
  const auto quoted = [](const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
  };
  const std::string command =
      quoted(ZV_SIGN_RELEASE_SCRIPT) + " " + quoted(keyFile) + " " + quoted(folder) + " >/dev/null";
  // Any nonzero status throws, including a script the shell could not start; the script's standard
  // output is discarded.
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot sign " + folder);
}

TKeyPair NewEd25519Key() {
  std::unique_ptr<EVP_PKEY, TFree> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  std::unique_ptr<BIO, TFree> privatePem(BIO_new(BIO_s_mem()));
  std::unique_ptr<BIO, TFree> publicPem(BIO_new(BIO_s_mem()));
  if (!key || !privatePem || !publicPem ||
      PEM_write_bio_PrivateKey(privatePem.get(), key.get(), nullptr, nullptr, 0, nullptr,
                               nullptr) != 1 ||
      PEM_write_bio_PUBKEY(publicPem.get(), key.get()) != 1)
    throw std::runtime_error("no Ed25519 key could be made");
  return {BioText(privatePem.get()), BioText(publicPem.get())};
}

std::string SignEd25519(std::string_view privatePem, std::string_view data) {
  std::unique_ptr<BIO, TFree> pem(
      BIO_new_mem_buf(privatePem.data(), static_cast<int>(privatePem.size())));
  std::unique_ptr<EVP_PKEY, TFree> key(
      PEM_read_bio_PrivateKey(pem.get(), nullptr, nullptr, nullptr));
  std::unique_ptr<EVP_MD_CTX, TFree> context(EVP_MD_CTX_new());
  std::string signature(64, '\0');
  size_t size = signature.size();
  // Ed25519 takes no separate digest, hence the null digest type and the one-shot EVP_DigestSign;
  // a signature of any length but 64 bytes is refused.
  if (!key || !context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1 ||
      size != signature.size())
    throw std::runtime_error("the data could not be signed");
  return signature;
}
