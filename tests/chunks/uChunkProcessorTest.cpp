/*
 * Tests the TChunkProcessors registry. The default processor is listed first and the others in
 * registration order. An empty name finds the default, and any other name must match exactly,
 * letter case included. A default registered later goes in front and takes over.
 */
#include "chunks/uChunkProcessor.h"

#include <gtest/gtest.h>

#include "chunks/uAES256Encryptor.h"
#include "chunks/uLZipAES256Processor.h"
#include "chunks/uLZipCompressor.h"
#include "support/TestApp.h"

namespace {

std::vector<std::string> Names(const TChunkProcessors& registry) {
  std::vector<std::string> names;
  for (const auto& p : registry.GetProcessors()) names.push_back(p->GetName());
  return names;
}

// A stub that only supplies a name, so the registry's ordering can be checked without real
// encoding.
class TNamed : public IChunkProcerssor {
 public:
  std::string GetName() override { return "Fourth"; }
  void Encode(TStream&, TStream&, int64_t) override {}
  void Decode(TStream&, TStream&, int64_t) override {}
};

TEST(ChunkProcessorsTest, DefaultGoesFirstOthersLastAndLookupIsExact) {
  TTestApp app;  // the processors obtain their loggers
  TChunkProcessors registry;
  // An empty registry has no default, so the empty name finds nothing.
  EXPECT_EQ(registry.GetDefaultProcessor(), nullptr);
  EXPECT_EQ(registry.GetProcessor(""), nullptr);
  registry.Reg(std::make_shared<TAES256Encryptor>(), false);
  // Registered second, yet listed first because it is the default.
  registry.Reg(std::make_shared<TLZipChunkProcessor>(), true);
  registry.Reg(std::make_shared<TLZipAES256Processor>(), false);
  EXPECT_EQ(Names(registry), (std::vector<std::string>{"LZip (default)", "AES256", "LZip_AES256"}));
  const auto lzip = registry.GetDefaultProcessor();
  ASSERT_TRUE(lzip);
  EXPECT_EQ(lzip->GetName(), "LZip (default)");
  EXPECT_EQ(registry.GetProcessor("LZip (default)"), lzip);
  EXPECT_EQ(registry.GetProcessor(""), lzip);
  EXPECT_EQ(registry.GetProcessor("lzip (default)"), nullptr);
  // A prefix of a name does not match.
  EXPECT_EQ(registry.GetProcessor("LZip"), nullptr);
  // Only the AES-based processors take a password.
  EXPECT_FALSE(std::dynamic_pointer_cast<IPasswordProtected>(lzip));
  EXPECT_TRUE(std::dynamic_pointer_cast<IPasswordProtected>(registry.GetProcessor("AES256")));
  EXPECT_TRUE(
      std::dynamic_pointer_cast<IPasswordProtected>(registry.GetProcessor("LZip_AES256")));

  registry.Reg(std::make_shared<TNamed>(), true);
  EXPECT_EQ(Names(registry),
            (std::vector<std::string>{"Fourth", "LZip (default)", "AES256", "LZip_AES256"}));
  EXPECT_EQ(registry.GetDefaultProcessor()->GetName(), "Fourth");
}

}  // namespace
