// Writes the seed corpus of the fuzz targets into FOLDER/<target>/ with the engine's own
// writers and encoders: info files as the sender saves them, answers as the service
// sends them, settings files, and chunks as every processor stores them.
//
//   fuzz_make_seeds FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "chunks/uChunkProcessor.h"
#include "core/uIniFile.h"
#include "core/uReg.h"
#include "core/uStreams.h"
#include "transfer/uJSONInfoFileStorage.h"

namespace {
// The output folder from the command line; Put writes every seed under it.
std::filesystem::path Root;

// Creates the target's folder on demand; a seed with the same name is replaced.
void Put(const std::string& target, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories(Root / target);
  std::ofstream(Root / target / name, std::ios::binary) << bytes;
}

void InfoFiles() {
  TJSONInfoFileStorage storage;
  struct {
    const char* Name;
    const char* FileName;
    int64_t FileSize, ChunkSize;
    const char* Processor;
  } files[] = {
      {"three-chunks", "Report 2010.pdf", 2500000, 1048576, "LZip (default)"},
      {"no-chunks", "empty.txt", 0, 1048576, "LZip (default)"},
      {"escapes", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82 a/b \"q\"\t\\.txt", 5000000000,
       2000000000, "LZip_AES256"},
  };
  for (const auto& f : files) {
    TZVInfoFile info;
    info.SetFileName(f.FileName);
    info.SetFileSize(f.FileSize);
    info.SetChunkSize(f.ChunkSize);
    info.SetProcessor(f.Processor);
    // One chunk per started ChunkSize. 2500000 bytes in 1048576-byte chunks gives offsets 0,
    // 1048576 and 2097152, a size of 0 gives no chunks, and 5000000000 in 2000000000 gives three
    // offsets that go beyond 32 bits.
    for (int64_t offset = 0; offset < f.FileSize; offset += f.ChunkSize) {
      TZVChunk& chunk = info.AddChunk();
      // After AddChunk, ChunksCount() - 1 is the new chunk's index, so the names run CHUNK0,
      // CHUNK1 and so on.
      chunk.SetName("CHUNK" + std::to_string(info.ChunksCount() - 1));
      chunk.SetOffset(offset);
    }
    Put("fuzz_info_file", f.Name, storage.Save(info));
  }
}

// Each seed is a Content-Type line, a line feed and then the body, the input layout of
// fuzz_service_answer; an empty first line means no Content-Type, and the bodies mix CRLF, LF and
// bare CR endings.
void Answers() {
  const char* target = "fuzz_service_answer";
  Put(target, "account",
      "text/html; charset=UTF-8\nerrorno=0\r\ncredits=25\r\nsignup_date=2010-11-30\r\n");
  Put(target, "upload",
      "text/"
      "plain\nerrorno=0\r\nftpserver=127.0.0.1:2121\r\nftpuser=zv4k2m9q\r\nftppassword=Xy7pQ2\r\n");
  Put(target, "download",
      "text/plain; charset=iso-8859-1\nErrorNo=0\nftpserver=ftp.example.com\nftppassword=s3\n"
      "filename=Q4 report\xE9.pdf\nfilesize=3000000000\n");
  Put(target, "refused", "\nerrorno=1\r\nerrorstr=wrong password\r\n");
  Put(target, "quota",
      "text/plain; charset=\"windows-1251\"\nerrorno=5\rerrorstr=\xEA\xE2\xEE\xF2\xE0\r");
  Put(target, "error-page", "text/html\n<html><body>500 Internal Server Error</body></html>\n");
}

void IniFiles() {
  const char* target = "fuzz_ini_file";
  const std::string folder = StartFuzzApp();
  TIniFile written(folder + "seed.ini");
  written.WriteString("Zorvane", "UserName", "demo");
  written.WriteString("Zorvane", "Password", "demo");
  written.WriteString("Zorvane", "DownloadDir", "/home/demo/Documents/My Downloads");
  written.WriteString("Zorvane", "ThreadsCount", "4");
  written.WriteString("AddressBook", "bob", "bob@example.com");
  written.WriteString("Zorvane", "ServiceURL", "http://127.0.0.1:8080");
  std::ifstream in(folder + "seed.ini", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // This is fuzz_ini_file's layout: the first byte picks the key (0 % 6 picks Zorvane/UserName),
  // the value runs to the line feed, and the rest is the file. The NUL is built with an explicit
  // length, since a string literal would end at it.
  Put(target, "written", std::string("\x00", 1) + "alice\n" + text);
  // Byte 4 picks ServiceURL; the content mixes comments, case, blanks, quotes and a repeated
  // section.
  Put(target, "by-hand",
      "\x04http://service.example.com/\n; a comment\n[zorvane]\n  username =  \"quoted\"  \n"
      "THREADSCOUNT=$10\nPassword='x'\n\n[AddressBook]\nbob=bob@example.com\n[Zorvane]\n"
      "UserName=second section\n");
  // Byte 1 picks Password; these keys sit before any section header.
  Put(target, "no-section", "\x01pw\nUserName=outside\n[Other]\nPassword=other\n");
}

std::string Encoded(IChunkProcerssor& processor, const std::string& plain) {
  TMemoryStream in(std::vector<uint8_t>(plain.begin(), plain.end())), out;
  in.SetPosition(0);
  processor.Encode(in, out, in.GetSize());
  return out.AsString();
}

// The three size bytes of the chunk's range.
std::string Range(size_t size) {
  // Big-endian, as the chunk target reads it back: 3000 gives the bytes 0x00, 0x0B, 0xB8.
  return {static_cast<char>(size >> 16 & 0xFF), static_cast<char>(size >> 8 & 0xFF),
          static_cast<char>(size & 0xFF)};
}

void Chunks() {
  // A fixed seed makes the noise, and so the corpus, the same on every run.
  std::mt19937 random(7);
  std::string noise(2000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string text;
  for (int i = 0; text.size() < 3000; ++i)
    text += "Line " + std::to_string(i) + " of the quarterly report.\r\n";
  const std::vector<std::pair<const char*, std::string>> chunks = {
      {"empty", ""},
      {"abc", "abc"},
      {"text", text},
      {"zeros", std::string(5000, '\0')},
      {"noise", noise}};
  const std::pair<const char*, const char*> targets[] = {
      {"fuzz_chunk_lzip", LZipProcessorName},
      {"fuzz_chunk_aes256", AES256ProcessorName},
      {"fuzz_chunk_lzip_aes256", LZipAES256ProcessorName}};
  for (const auto& [target, name] : targets) {
    auto processor = ChunkProcessors->GetProcessor(name);
    // Processors with a password get a fourth header byte and the chunk fuzzer's seed password.
    const bool withPassword = dynamic_cast<IPasswordProtected*>(processor.get()) != nullptr;
    if (withPassword)
      dynamic_cast<IPasswordProtected*>(processor.get())->SetPassword("fuzz password");
    for (const auto& [chunk, plain] : chunks) {
      // The exact range, so that the seed decodes as the download path expects.
      const std::string head =
          Range(plain.empty() ? 1 : plain.size()) + std::string(withPassword ? 1 : 0, '\0');
      Put(target, chunk, head + Encoded(*processor, plain));
    }
  }
  // The decompression stage behind the decryption, given the zlib stream to encrypt.
  auto lzip = ChunkProcessors->GetProcessor(LZipProcessorName);
  // The 0x01 byte sets the low bit, so the target first encrypts these LZip bytes with the seed
  // key and its decoding reaches the decompression stage.
  Put("fuzz_chunk_lzip_aes256", "text-zlib", Range(text.size()) + "\x01" + Encoded(*lzip, text));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  Root = argv[1];
  // Starting the engine first registers ChunkProcessors and makes the folder that IniFiles writes
  // into.
  StartFuzzApp();
  InfoFiles();
  Answers();
  IniFiles();
  Chunks();
  return 0;
}
