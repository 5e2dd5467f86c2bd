#include "chunks/uChunkProcessor.h"

#include <gtest/gtest.h>

#include "core/uReg.h"
#include "support/TestApp.h"

namespace {

std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (const auto& p : ChunkProcessors->GetProcessors()) names.push_back(p->GetName());
  return names;
}

class TNamed : public IChunkProcerssor {
 public:
  std::string GetName() override { return "Fourth"; }
  void Encode(TStream&, TStream&, int64_t) override {}
  void Decode(TStream&, TStream&, int64_t) override {}
};

TEST(ChunkProcessorsTest, RegistryOrderDefaultAndExactLookup) {
  TTestApp app;
  EXPECT_EQ(Names(), (std::vector<std::string>{"LZip (default)", "AES256", "LZip_AES256"}));
  const auto lzip = ChunkProcessors->GetDefaultProcessor();
  ASSERT_TRUE(lzip);
  EXPECT_EQ(lzip->GetName(), "LZip (default)");
  EXPECT_EQ(ChunkProcessors->GetProcessor("LZip (default)"), lzip);
  EXPECT_EQ(ChunkProcessors->GetProcessor(""), lzip);
  EXPECT_EQ(ChunkProcessors->GetProcessor("lzip (default)"), nullptr);
  EXPECT_EQ(ChunkProcessors->GetProcessor("LZip"), nullptr);
  EXPECT_FALSE(std::dynamic_pointer_cast<IPasswordProtected>(lzip));
  EXPECT_TRUE(
      std::dynamic_pointer_cast<IPasswordProtected>(ChunkProcessors->GetProcessor("AES256")));
  EXPECT_TRUE(
      std::dynamic_pointer_cast<IPasswordProtected>(ChunkProcessors->GetProcessor("LZip_AES256")));

  ChunkProcessors->Reg(std::make_shared<TNamed>(), true);
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"Fourth", "LZip (default)", "AES256", "LZip_AES256"}));
  EXPECT_EQ(ChunkProcessors->GetDefaultProcessor()->GetName(), "Fourth");
}

}  // namespace
