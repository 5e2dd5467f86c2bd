#include "transfer/uTransferWorker.h"

#include "core/uAbort.h"
#include "core/uExceptions.h"
#include "core/uReg.h"

void TTransferWorker::Run() {
  // The stop order ends the connect and login too, not only the transfers.
  const TAbortScope stop(FTerminated);
  try {
    Execute();
  } catch (...) {
    Error = std::current_exception();  // the coordinator decides when it collects us
  }
  // The connection goes on to the slot's next worker, which brings its own stop order.
  if (FtpConnection) FtpConnection->SetAbortFlag(nullptr);
}

TProgressProc TTransferWorker::ProgressCallback() {
  return [this](int64_t, int64_t count) {
    Progress = count;
    if (FTerminated) throw EAbort();
  };
}

IFtpConnection& TTransferWorker::Connection() {
  if (FTerminated) throw EAbort();
  if (!FtpConnection) FtpConnection = FtpClient->Connect(FtpAccount);
  FtpConnection->SetAbortFlag(&FTerminated);
  return *FtpConnection;
}

TWorkerThread::TWorkerThread(std::unique_ptr<TTransferWorker> worker, std::function<void()> ended)
    : FWorker(std::move(worker)), FEnded(std::move(ended)) {
  Start();
}

void TWorkerThread::Start() {
  FTryEnded = false;
  FThread.Start([this] {
    FWorker->Run();
    FTryEnded = true;
    if (FEnded) FEnded();
  });
}

TWorkerThread::~TWorkerThread() {
  FWorker->Terminate();
  FThread.Join();
}

bool TWorkerThread::Finished() {
  // The thread is about to return once its try has ended: the join is short.
  if (!FTryEnded) return false;
  FThread.Join();
  return true;
}

void TWorkerThread::Retry() {
  FThread.Join();
  TTransferWorker& worker = *FWorker;
  worker.Error = nullptr;
  worker.Progress = 0;
  worker.FtpConnection = nullptr;
  ++worker.Attempt;
  worker.PrepareRetry();
  Start();
}
