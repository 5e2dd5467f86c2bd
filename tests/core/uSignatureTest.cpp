/*
 * Tests the Ed25519 check on update files. A verifier built from one or more public key blocks
 * accepts data only with a 64-byte signature made by one of its keys; otherwise it raises
 * ESignatureError with a message naming the file. Refusal turns each call into the message it
 * raised, with empty meaning accepted, so a table row compares a single string. Bad key text is
 * refused when the verifier is built, and the keys compiled into the build must match the
 * configured key file.
 */
#include "core/uSignature.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/TestApp.h"
#include "support/UpdateSigning.h"

namespace {
using ::testing::HasSubstr;

// Toggles the lowest bit of the byte at At, so the result differs from Text in exactly one bit; At
// must lie inside Text.
std::string Flipped(std::string text, size_t at) {
  text[at] = static_cast<char>(text[at] ^ 0x01);
  return text;
}

// The message of the ESignatureError that Call raises; empty when it raises nothing.
std::string Refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const ESignatureError& e) {
    // Any other exception passes through to the test, so only ESignatureError counts as a refusal.
    return e.what();
  }
  return "";
}

TEST(SignatureTest, OnlyTheExactBytesSignedByATrustedKeyPass) {
  const TKeyPair trusted = NewEd25519Key();
  const TKeyPair stranger = NewEd25519Key();
  const TSignatureVerifier keys(trusted.Public);
  std::string installer(1 << 20, '\0');
  // Each byte is computed from its index, so neighbouring bytes differ and every altering case
  // below changes real content.
  for (size_t i = 0; i < installer.size(); ++i) installer[i] = static_cast<char>(i * 31 + i / 509);
  const std::string signature = SignEd25519(trusted.Private, installer);
  // Every case that keeps a 64-byte signature but fails the check gets this one message, whether
  // the data, the signature or the key is wrong.
  const std::string mismatch =
      "ZV_Start.exe is not signed by a trusted key: its signature does not match";

  // Length is judged before the signature itself: 0, 63 and 65 bytes are refused by their size,
  // and an empty file with a good signature passes.
  struct {
    const char* Case;
    std::string Data;
    std::string Signature;
    std::string Refusal;
  } cases[] = {
      {"signed", installer, signature, ""},
      {"one byte of the file flipped", Flipped(installer, 700000), signature, mismatch},
      {"one bit of the signature flipped", installer, Flipped(signature, 5), mismatch},
      {"the last byte cut off", installer.substr(0, installer.size() - 1), signature, mismatch},
      {"a byte more", installer + "\n", signature, mismatch},
      {"signed by another key", installer, SignEd25519(stranger.Private, installer), mismatch},
      {"the signature of another file", installer, SignEd25519(trusted.Private, "9.0.0.0"),
       mismatch},
      {"no signature", installer, "", "The signature of ZV_Start.exe is 0 bytes long, not 64"},
      {"a line break after it", installer, signature + "\n",
       "The signature of ZV_Start.exe is 65 bytes long, not 64"},
      {"a byte short", installer, signature.substr(0, 63),
       "The signature of ZV_Start.exe is 63 bytes long, not 64"},
      {"an empty file, signed", "", SignEd25519(trusted.Private, ""), ""},
  };
  // Case labels the failing row, since all rows share one assertion.
  for (const auto& c : cases)
    EXPECT_EQ(Refusal([&] { keys.Verify(c.Data, c.Signature, "ZV_Start.exe"); }), c.Refusal)
        << c.Case;
}

TEST(SignatureTest, ASignatureByAnyOfSeveralKeysPasses) {
  const TKeyPair old = NewEd25519Key();
  const TKeyPair current = NewEd25519Key();
  const TKeyPair stranger = NewEd25519Key();
  // Comment lines around the blocks, as people write key files, are no keys and harm none.
  const TSignatureVerifier keys("Retired next year:\n" + old.Public + "\nIn use:\n" +
                                current.Public);
  // The two blocks count as two keys, and the label lines add none.
  EXPECT_EQ(keys.KeyCount(), 2u);
  const std::string version = "1.0.0.2";
  // A signature by either trusted key passes on its own.
  EXPECT_EQ(Refusal([&] { keys.Verify(version, SignEd25519(old.Private, version), "v"); }), "");
  EXPECT_EQ(Refusal([&] { keys.Verify(version, SignEd25519(current.Private, version), "v"); }), "");
  // HasSubstr is used because the message goes on to give the reason, that the signature does not
  // match.
  EXPECT_THAT(Refusal([&] { keys.Verify(version, SignEd25519(stranger.Private, version), "v"); }),
              HasSubstr("v is not signed by a trusted key"));
}

TEST(SignatureTest, KeysThatAreNoEd25519PublicKeysAreRefused) {
  const TKeyPair key = NewEd25519Key();
  std::string damaged = key.Public;
  // A character on the line after the first line break, inside the block's body, becomes '*',
  // which base64 does not use. The block keeps its shape but no longer holds a key.
  damaged[damaged.find('\n') + 5] = '*';
  // Text with no key block at all, a block that does not parse as a public key, and a public key
  // of another type each get their own message.
  struct {
    const char* Case;
    std::string Keys;
    std::string Refusal;
  } cases[] = {
      {"nothing", "", "No update key is given"},
      {"text without a key", "not a key\n", "No update key is given"},
      {"a private key", key.Private, "The update keys hold a block that is no public key"},
      {"a damaged block", damaged, "The update keys hold a block that is no public key"},
      {"a key exchange key",
       "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VuAyEA3p7bfXt9wbTTW2HC7OQ1Nz+DQ8hbeGdNrfx+FG+IK08=\n"
       "-----END PUBLIC KEY-----\n",
       "An update key is not an Ed25519 public key"},
  };
  // The refusal comes from the constructor, so no verifier is ever built from such text.
  for (const auto& c : cases)
    EXPECT_EQ(Refusal([&] { TSignatureVerifier keys(c.Keys); }), c.Refusal) << c.Case;
}

TEST(SignatureTest, TheBuildTrustsTheKeyFileItWasConfiguredWith) {
  // The key text compiled into the build must equal the configured key file byte for byte.
  EXPECT_EQ(BuiltInUpdateKeys(), ReadFileText(ConfiguredPublicKeyFile()));
  const TSignatureVerifier keys;
  EXPECT_GE(keys.KeyCount(), 1u);
  // The development pair belongs together: what its private half signs, its public half
  // verifies.
  const TSignatureVerifier development(ReadFileText(DevelopmentPublicKeyFile()));
  // The development private key file signs and the development public key file verifies, so this
  // passes only if the two files are a matching pair.
  const std::string version = "1.0.0.2";
  EXPECT_EQ(Refusal([&] {
              development.Verify(version, SignEd25519(ReadFileText(DevelopmentKeyFile()), version),
                                 "v");
            }),
            "");
}
}  // namespace
