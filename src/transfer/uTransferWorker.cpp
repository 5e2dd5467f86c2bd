#include "transfer/uTransferWorker.h"

#include "core/uExceptions.h"
#include "core/uPlatform.h"
#include "core/uReg.h"

TTransferWorker::~TTransferWorker() {
  if (FThread.joinable()) FThread.join();
}

void TTransferWorker::Start() {
  FThread = std::thread([this] {
    try {
      Execute();
    } catch (...) {
      Error = std::current_exception();  // the coordinator decides when it collects us
    }
    FFinished = true;
  });
}

void TTransferWorker::Wait() {
  if (FThread.joinable()) FThread.join();
}

TProgressProc TTransferWorker::ProgressCallback() {
  return [this](int64_t, int64_t count) {
    Progress = count;
    if (FTerminated) throw EAbort();
  };
}

IFtpConnection& TTransferWorker::Connection() {
  if (!FtpConnection) FtpConnection = FtpClient->Connect(FtpAccount);
  return *FtpConnection;
}

void RetryOrFail(ILogger& log, const TTransferWorker& worker) {
  try {
    worker.CheckError();
  } catch (const std::exception& e) {
    if (worker.Attempt >= MaxChunkAttempts || dynamic_cast<const EAbort*>(&e)) throw;
    log.Print("Chunk %s failed (%s: %s), trying again on a new connection (%d of %d)",
              worker.ChunkName, ExceptionClassName(e), std::string(e.what()), worker.Attempt + 1,
              MaxChunkAttempts);
  }
}
