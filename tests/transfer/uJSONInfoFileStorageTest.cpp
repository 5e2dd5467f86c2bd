/*
 * Tests TJSONInfoFileStorage, which saves an info file as JSON text in one fixed layout and parses
 * such text back. Each test builds a TZVInfoFile or a text and runs Save or TryParse through the
 * fixture's Storage. It then checks the fields, the exact output or the refusal. The fixture's
 * Parse and Wrap shorten the texts that are expected to be accepted.
 */
#include "transfer/uJSONInfoFileStorage.h"

#include <gtest/gtest.h>

namespace {

// Three chunks of 1048576 bytes for a 2500000-byte file start at 0, 1048576 and 2097152; the
// members come in the order Save writes them, with CRLF line breaks and a one-space indent.
const std::string Example =
    "{\r\n"
    " \"Chunks\": [\r\n"
    "  {\r\n"
    "   \"Offset\": 0,\r\n"
    "   \"Name\": \"CHUNK0\"\r\n"
    "  },{\r\n"
    "   \"Offset\": 1048576,\r\n"
    "   \"Name\": \"CHUNK1\"\r\n"
    "  },{\r\n"
    "   \"Offset\": 2097152,\r\n"
    "   \"Name\": \"CHUNK2\"\r\n"
    "  }],\r\n"
    " \"ChunkSize\": 1048576,\r\n"
    " \"Format\": \"JSON 1\",\r\n"
    " \"FileSize\": 2500000,\r\n"
    " \"FileName\": \"Report 2010.pdf\",\r\n"
    " \"Processor\": \"LZip (default)\"\r\n"
    "}";

class InfoFileTest : public ::testing::Test {
 protected:
  TJSONInfoFileStorage Storage;
  // Parses Text, expecting it to be accepted.
  TZVInfoFile Parse(const std::string& text) {
    TZVInfoFile info;
    EXPECT_TRUE(Storage.TryParse(text, info)) << text;
    return info;
  }
  // Format and an empty Chunks list are all a text needs to be accepted; Members is appended after
  // them and must start with its own comma.
  std::string Wrap(const std::string& members) {
    return "{\"Format\": \"JSON 1\", \"Chunks\": [] " + members + "}";
  }
};

TEST_F(InfoFileTest, ExampleParsesAndSavesByteForByte) {
  const TZVInfoFile info = Parse(Example);
  EXPECT_EQ(info.FileName(), "Report 2010.pdf");
  EXPECT_EQ(info.FileSize(), 2500000);
  EXPECT_EQ(info.ChunkSize(), 1048576);
  EXPECT_EQ(info.Processor(), "LZip (default)");
  ASSERT_EQ(info.ChunksCount(), 3);
  EXPECT_EQ(info.GetChunk(2).Name(), "CHUNK2");
  EXPECT_EQ(info.GetChunk(2).Offset(), 2097152);
  // Saving what was parsed gives back the same text byte for byte, so Save fixes member order,
  // spacing and line breaks.
  EXPECT_EQ(Storage.Save(info), Example);
}

TEST_F(InfoFileTest, EmptyChunkListAndLargeNumbers) {
  TZVInfoFile info;
  info.SetFileName("big.iso");
  // Five billion needs more than 32 bits, and the later offset 4980736000 is 95 times 52428800,
  // the start of a chunk named CHUNK95.
  info.SetFileSize(5000000000);
  info.SetChunkSize(52428800);
  info.SetProcessor("LZip_AES256");
  EXPECT_EQ(Storage.Save(info),
            "{\r\n \"Chunks\": [],\r\n \"ChunkSize\": 52428800,\r\n \"Format\": \"JSON 1\",\r\n"
            " \"FileSize\": 5000000000,\r\n \"FileName\": \"big.iso\",\r\n"
            " \"Processor\": \"LZip_AES256\"\r\n}");
  TZVChunk& chunk = info.AddChunk();
  chunk.SetName("CHUNK95");
  chunk.SetOffset(4980736000);
  const TZVInfoFile back = Parse(Storage.Save(info));
  EXPECT_EQ(back.FileSize(), 5000000000);
  EXPECT_EQ(back.GetChunk(0).Offset(), 4980736000);
  EXPECT_EQ(Parse(Storage.Save(TZVInfoFile())).ChunksCount(), 0);
}

TEST_F(InfoFileTest, EscapesEverythingOutsidePrintableAscii) {
  TZVInfoFile info;
  info.SetFileName("Отчёт a/b \"q\" \\ \t\x01 é €.txt");
  const std::string saved = Storage.Save(info);
  EXPECT_NE(saved.find("\"FileName\": \"\\u041e\\u0442\\u0447\\u0451\\u0442 a\\/b \\\"q\\\" \\\\ "
                       "\\t\\u0001 \\u00e9 \\u20ac.txt\""),
            std::string::npos)
      << saved;
  for (char c : saved) EXPECT_LT(static_cast<unsigned char>(c), 128);
  EXPECT_EQ(Parse(saved).FileName(), info.FileName());
}

TEST_F(InfoFileTest, ReadsMembersInAnyOrderAndNormalisesTheProcessor) {
  const TZVInfoFile info = Parse(
      "{\"Processor\":\"AES256\",\"Extra\":[1,2],\"FileSize\":7,\"Chunks\":[{\"Name\":\"CHUNK0\","
      "\"Offset\":0,\"Size\":7}],\"Format\":\"JSON 1\"}");
  EXPECT_EQ(info.Processor(), "AES256");
  EXPECT_EQ(info.FileSize(), 7);
  // Absent members take defaults, ChunkSize 0 and an empty FileName, while unknown members such as
  // Extra and a chunk's Size are skipped.
  EXPECT_EQ(info.ChunkSize(), 0);
  EXPECT_EQ(info.FileName(), "");
  struct {
    const char* Members;
    const char* Processor;
  } cases[] = {{"", "LZip (default)"},
               {", \"Processor\": \"\"", "LZip (default)"},
               {", \"Processor\": \"LZip\"", "LZip (default)"},
               {", \"Processor\": \"lzip\"", "lzip"},
               {", \"Processor\": \"LZip_AES256\"", "LZip_AES256"}};
  for (const auto& c : cases) EXPECT_EQ(Parse(Wrap(c.Members)).Processor(), c.Processor);
}

TEST_F(InfoFileTest, RefusesWhatIsNotAnInfoFile) {
  // Refused are texts that are not a single JSON object and nothing after it, and a format other
  // than the exact string "JSON 1". So are a missing or non-array chunk list, members of the wrong
  // type, a FileSize of 2^63 (one past the largest int64), and chunk offsets that do not strictly
  // increase.
  const std::string refused[] = {
      "",
      "null",
      "[]",
      "{\"Format\": \"JSON 1\", \"Chunks\": [",  // not JSON
      "{\"Chunks\": []}",                        // no format
      "{\"Format\": \"json 1\", \"Chunks\": []}",
      "{\"Format\": \"JSON 1 \", \"Chunks\": []}",
      "{\"Format\": 1, \"Chunks\": []}",
      "{\"Format\": \"JSON 1\"}",  // no chunk list
      "{\"Format\": \"JSON 1\", \"Chunks\": {}}",
      "{\"Format\": \"JSON 1\", \"Chunks\": [1]}",
      "{\"Format\": \"JSON 1\", \"Chunks\": [{\"Offset\": \"0\"}]}",
      "{\"Format\": \"JSON 1\", \"Chunks\": [{\"Name\": 5}]}",
      "{\"Format\": \"JSON 1\", \"Chunks\": [], \"FileSize\": \"10\"}",
      "{\"Format\": \"JSON 1\", \"Chunks\": [], \"FileSize\": 1.5}",
      "{\"Format\": \"JSON 1\", \"Chunks\": [], \"FileSize\": 9223372036854775808}",
      "{\"Format\": \"JSON 1\", \"Chunks\": [], \"FileName\": null}",
      "{\"Format\": \"JSON 1\", \"Chunks\": [{\"Offset\": 5}, {\"Offset\": 5}]}",
      "{\"Format\": \"JSON 1\", \"Chunks\": [{\"Offset\": 5}, {\"Offset\": 4}]}",
      "{\"Format\": \"JSON 1\", \"Chunks\": [{\"Name\": [\"CHUNK0\"]}]}",
      "{\"Format\": \"JSON 1\", \"Chunks\": [[]]}",
      "{\"Format\": \"JSON 1\", \"Chunks\": []} trailing",
      "{\"Format\": \"JSON 1\", \"Chunks\": [], \"Format\": \"JSON 2\"}",  // the last counts
  };
  for (const std::string& text : refused) {
    TZVInfoFile info;
    EXPECT_FALSE(Storage.TryParse(text, info)) << text;
  }
  // A refused text leaves the output info as it was, although this text names a file.
  TZVInfoFile untouched;
  ASSERT_FALSE(
      Storage.TryParse("{\"Format\": \"JSON 2\", \"FileName\": \"x\", \"Chunks\": []}", untouched));
  EXPECT_EQ(untouched.FileName(), "");
}

// Members nobody reads are passed over however deep they go; a repeated member counts as
// its last occurrence.
TEST_F(InfoFileTest, PassesOverUnknownMembersAndTakesTheLastOfRepeatedOnes) {
  std::string deep;
  // 100000 levels of nesting in a member nobody reads must still be passed over, and the parse
  // must succeed.
  for (int i = 0; i < 100000; ++i) deep += "[";
  deep += "{}";
  for (int i = 0; i < 100000; ++i) deep += "]";
  const std::string text =
      "{\"Extra\": " + deep +
      ", \"Format\": \"JSON 1\", \"FileSize\": 3, \"FileSize\": 9, "
      "\"Chunks\": [{\"Offset\": 7, \"Name\": \"X\"}], "
      "\"Chunks\": [{\"Name\": \"CHUNK0\", \"Note\": {\"a\": [1, {\"Name\": 5}]}, \"Offset\": 0}, "
      "{\"Offset\": 4, \"Name\": \"CHUNK1\", \"Offset\": 5}]}";
  TZVInfoFile info;
  // The second FileSize and the second Chunks list win. The Name inside a chunk's Note is not
  // taken as the chunk's, and CHUNK1's later Offset 5 replaces 4.
  ASSERT_TRUE(Storage.TryParse(text, info));
  EXPECT_EQ(info.FileSize(), 9);
  ASSERT_EQ(info.ChunksCount(), 2);
  EXPECT_EQ(info.GetChunk(0).Name(), "CHUNK0");
  EXPECT_EQ(info.GetChunk(0).Offset(), 0);
  EXPECT_EQ(info.GetChunk(1).Offset(), 5);
}

}  // namespace
