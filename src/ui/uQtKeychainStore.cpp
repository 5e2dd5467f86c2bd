#include "ui/uQtKeychainStore.h"

#include <qt6keychain/keychain.h>

#include <QThread>
#include <future>
#include <memory>
#include <mutex>

namespace {
// The keyring thread of the process, started at the first job.
class TKeyringThread {
 public:
  ~TKeyringThread() { Stop(); }

  // Runs Work on the keyring thread; false once the thread has ended.
  bool Post(std::function<void()> work) {
    std::lock_guard lock(FLock);
    if (FEnded) return false;
    if (!FThread) {
      FThread = std::make_unique<QThread>();
      FThread->setObjectName("Keyring");
      FContext = std::make_unique<QObject>();
      FContext->moveToThread(FThread.get());
      FThread->start();
    }
    return QMetaObject::invokeMethod(FContext.get(), std::move(work), Qt::QueuedConnection);
  }

  void Stop() {
    std::lock_guard lock(FLock);
    FEnded = true;
    if (!FThread) return;
    FThread->quit();
    FThread->wait();
    FContext.reset();  // its thread has ended: no event can reach it any more
    FThread.reset();
  }

 private:
  std::mutex FLock;
  std::unique_ptr<QThread> FThread;
  std::unique_ptr<QObject> FContext;  // lives on FThread; runs the posted work
  bool FEnded = false;
};

TKeyringThread& KeyringThread() {
  static TKeyringThread thread;
  return thread;
}

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The job's service and key are the keyring's service and account: QtKeychain files them
// as the attributes "server" and "user".
template <class TJob>
TJob* NewJob(const std::string& service, const std::string& account) {
  auto* job = new TJob(Q(service));  // deletes itself once finished
  job->setKey(Q(account));
  return job;
}
}  // namespace

std::optional<std::string> TQtKeychainStore::ReadSecret(const std::string& service,
                                                        const std::string& account) {
  const TAnswer answer = Run([=] { return NewJob<QKeychain::ReadPasswordJob>(service, account); });
  if (answer.Error == QKeychain::EntryNotFound) return std::nullopt;
  return answer.Text;
}

void TQtKeychainStore::WriteSecret(const std::string& service, const std::string& account,
                                   const std::string& secret) {
  Run([=] {
    auto* job = NewJob<QKeychain::WritePasswordJob>(service, account);
    job->setTextData(Q(secret));
    return job;
  });
}

void TQtKeychainStore::DeleteSecret(const std::string& service, const std::string& account) {
  const TAnswer answer =
      Run([=] { return NewJob<QKeychain::DeletePasswordJob>(service, account); });
  (void)answer;  // EntryNotFound: there was nothing to forget
}

void TQtKeychainStore::Shutdown() {
  KeyringThread().Stop();
}

TQtKeychainStore::TAnswer TQtKeychainStore::Run(std::function<QKeychain::Job*()> makeJob) {
  // Shared with the keyring thread, which may answer after a caller stopped waiting.
  auto answer = std::make_shared<std::promise<TAnswer>>();
  std::future<TAnswer> future = answer->get_future();
  const bool posted = KeyringThread().Post([makeJob = std::move(makeJob), answer] {
    QKeychain::Job* job = makeJob();
    QObject::connect(job, &QKeychain::Job::finished, job, [answer](QKeychain::Job* done) {
      TAnswer result{done->error(), done->errorString().toStdString(), {}};
      if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
        result.Text = read->textData().toStdString();
      answer->set_value(std::move(result));
    });
    job->start();
  });
  if (!posted) throw EKeyringUnavailable("the program is ending");
  if (future.wait_for(Timeout) != std::future_status::ready)
    throw EKeyringUnavailable("the keyring did not answer");
  TAnswer result = future.get();
  if (result.Error != QKeychain::NoError && result.Error != QKeychain::EntryNotFound)
    throw EKeyringUnavailable(result.Message.empty() ? "error " + std::to_string(result.Error)
                                                     : result.Message);
  return result;
}
