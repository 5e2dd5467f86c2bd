/*
 * Checks update files against the Ed25519 public keys built into the program. The constructor
 * parses PEM text block by block into owned EVP_PKEY handles and rejects anything that is not an
 * Ed25519 public key. Verify then tries a signature against each key in turn and returns at the
 * first match. Small deleters tie each OpenSSL allocation to a unique_ptr, so an early throw still
 * frees it.
 */
#include "core/uSignature.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "core/uFormat.h"
#include "uUpdateKeys.h"  // generated from the key file the build was configured with

namespace {
struct TBioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct TOpenSslFree {
  void operator()(void* memory) const { OPENSSL_free(memory); }
};
struct TDigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
}  // namespace

std::string_view BuiltInUpdateKeys() {
  return ZorvaneUpdatePublicKeys;
}

void TSignatureVerifier::TKeyFree::operator()(EVP_PKEY* key) const {
  EVP_PKEY_free(key);
}

TSignatureVerifier::TSignatureVerifier(std::string_view publicKeys) {
  std::unique_ptr<BIO, TBioFree> pem(
      BIO_new_mem_buf(publicKeys.data(), static_cast<int>(publicKeys.size())));
  if (!pem) throw ESignatureError("The update keys cannot be read");
  // Stale entries from earlier OpenSSL calls would spoil the end-of-input test after the loop.
  ERR_clear_error();
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long size = 0;
    // PEM_read_bio allocates name, header and data, and the owners below free them on every path,
    // including a throw.
    if (PEM_read_bio(pem.get(), &name, &header, &data, &size) != 1) break;
    const std::unique_ptr<char, TOpenSslFree> nameOwner(name);
    const std::unique_ptr<char, TOpenSslFree> headerOwner(header);
    const std::unique_ptr<unsigned char, TOpenSslFree> dataOwner(data);
    // d2i_PUBKEY advances the pointer it is given, so it gets a copy while data keeps its start
    // for freeing.
    const unsigned char* der = data;
    std::unique_ptr<EVP_PKEY, TKeyFree> key;
    // A block of any other PEM type leaves key empty and is rejected the same way as an unparsable
    // key.
    if (std::string_view(name) == "PUBLIC KEY") key.reset(d2i_PUBKEY(nullptr, &der, size));
    if (!key) {
      ERR_clear_error();
      throw ESignatureError("The update keys hold a block that is no public key");
    }
    if (EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
      throw ESignatureError("An update key is not an Ed25519 public key");
    FKeys.push_back(std::move(key));
  }
  // The reading ends where no block starts any more; any other end is a damaged block.
  const unsigned long error = ERR_peek_last_error();
  ERR_clear_error();
  // Text made of good blocks ends with PEM_R_NO_START_LINE and passes. Any other last error, such
  // as one from a block that never reaches its END line, raises.
  if (ERR_GET_LIB(error) != ERR_LIB_PEM || ERR_GET_REASON(error) != PEM_R_NO_START_LINE)
    throw ESignatureError("The update keys hold a block that is no public key");
  // Empty text also ends with no start line, so it passes the test above and is caught here.
  if (FKeys.empty()) throw ESignatureError("No update key is given");
}

TSignatureVerifier::~TSignatureVerifier() = default;

void TSignatureVerifier::Verify(std::string_view data, std::string_view signature,
                                std::string_view name) const {
  // Ed25519 signatures have a fixed length, so a signature of the wrong size fails before any key
  // is tried.
  if (signature.size() != Ed25519SignatureSize)
    throw ESignatureError(Format("The signature of %s is %d bytes long, not %d", std::string(name),
                                 static_cast<int64_t>(signature.size()),
                                 static_cast<int64_t>(Ed25519SignatureSize)));
  for (const auto& key : FKeys) {
    // Each key gets a fresh context.
    std::unique_ptr<EVP_MD_CTX, TDigestFree> context(EVP_MD_CTX_new());
    // Ed25519 takes the whole message at once, with no digest of its own choosing.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
      throw ESignatureError("The signature checker cannot be set up");
    const int verified = EVP_DigestVerify(
        context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
        reinterpret_cast<const unsigned char*>(data.data()), data.size());
    ERR_clear_error();  // a mismatch leaves an entry behind; it says no more than the result
    // One matching key is enough. A mismatch and an OpenSSL error (a result below 0) both move on
    // to the next key, and when all keys fail, the code falls through to the error.
    if (verified == 1) return;
  }
  throw ESignatureError(
      Format("%s is not signed by a trusted key: its signature does not match", std::string(name)));
}
