// The chunk processors' tests fill the core's services and the processors' slots.
#include "chunks/uAES256Encryptor.h"
#include "chunks/uCUDA.h"
#include "chunks/uChunkProcessor.h"
#include "chunks/uLZipAES256Processor.h"
#include "chunks/uLZipCompressor.h"
#include "core/uReg.h"
#include "support/TestApp.h"

// Fills the core's services, then sets fresh processor and CUDA slots and registers LZip as the
// default, ahead of AES256 and LZip_AES256. EmptyTestServices clears the two slots before emptying
// the core, which is the reverse order.
void FillTestServices(std::shared_ptr<ISecretStore>) {
  FillCoreServices();
  ChunkProcessors = std::make_shared<TChunkProcessors>();
  CUDA = std::make_shared<TCUDA>();
  ChunkProcessors->Reg(std::make_shared<TLZipChunkProcessor>(), true);
  ChunkProcessors->Reg(std::make_shared<TAES256Encryptor>(), false);
  ChunkProcessors->Reg(std::make_shared<TLZipAES256Processor>(), false);
}

void EmptyTestServices() {
  CUDA.reset();
  ChunkProcessors.reset();
  EmptyCoreServices();
}
