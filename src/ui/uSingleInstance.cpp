#include "ui/uSingleInstance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QLockFile>

namespace {
// What a later start says and what the running program answers.
constexpr char Request[] = "show\n";
constexpr char Reply[] = "ok\n";
constexpr int AnswerTimeoutMs = 3000;
}  // namespace

std::string InstanceSocketPath(const std::string& appFolder, const std::string& runtimeDir,
                               const std::string& fallbackDir) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(appFolder), QCryptographicHash::Sha256)
          .toHex()
          .left(16);
  std::string folder = runtimeDir;
  if (folder.empty()) {
    // The temporary folder is shared: the user's own folder in it keeps others out.
    folder = fallbackDir + "/zorvane-" + std::to_string(::getuid());
    QDir().mkpath(QString::fromStdString(folder));
    QFile::setPermissions(QString::fromStdString(folder),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  return folder + "/zorvane-" + digest.toStdString() + ".socket";
}

TSingleInstance::TSingleInstance(const std::string& appFolder, QObject* parent)
    : TSingleInstance(parent, InstanceSocketPath(
                                  appFolder, qEnvironmentVariable("XDG_RUNTIME_DIR").toStdString(),
                                  QDir::tempPath().toStdString())) {}

TSingleInstance::TSingleInstance(QObject* parent, std::string socketPath)
    : QObject(parent), FSocketPath(std::move(socketPath)), FServer(new QLocalServer(this)) {
  // No access options: with them Qt renames a socket of its own over the path, replacing
  // a running program's socket. Without, a socket already there makes listening fail; the
  // folder (the user's runtime folder, or one closed to others) keeps other users out.
  connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Answer);
}

bool TSingleInstance::AskRunningToShow() {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(FSocketPath));
  if (!socket.waitForConnected(AnswerTimeoutMs)) return false;
  socket.write(Request);
  if (!socket.waitForBytesWritten(AnswerTimeoutMs)) return false;
  // A program that accepts but never answers is not taken for a running one.
  while (socket.bytesAvailable() < static_cast<qint64>(sizeof(Reply) - 1))
    if (!socket.waitForReadyRead(AnswerTimeoutMs)) return false;
  return socket.readAll().startsWith(Reply);
}

bool TSingleInstance::Listen() {
  const QString name = QString::fromStdString(FSocketPath);
  // Two programs started at once take turns, so that one cannot remove the socket the
  // other has just made. A lock left by a killed program is taken over.
  QLockFile lock(name + ".lock");
  if (!lock.lock()) return false;
  if (FServer->listen(name)) return true;
  if (FServer->serverError() != QAbstractSocket::AddressInUseError) return false;
  // Nobody answers at a socket that a killed program left: it is taken over.
  QLocalSocket probe;
  probe.connectToServer(name);
  if (probe.waitForConnected(AnswerTimeoutMs)) return false;
  QLocalServer::removeServer(name);
  return FServer->listen(name);
}

void TSingleInstance::Answer() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      const QByteArray line = socket->readLine();
      if (line == Request) {
        socket->write(Reply);
        socket->flush();
        emit ShowRequested();
      }
      socket->disconnectFromServer();
    });
  }
}
