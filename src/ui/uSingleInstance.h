#pragma once
// One running program per application folder: a later start asks the running one to come
// to the front and ends, instead of a second black hole and tray icon on the same
// Settings.ini. They meet at a local socket in the user's runtime folder.

#include <QLocalServer>
#include <QObject>
#include <string>

// The socket of the program whose application folder is AppFolder: in RuntimeDir when it
// is given, else in a folder of the user's own under FallbackDir; named after a digest of
// the folder, so that every folder has its own and the name stays short.
[[nodiscard]] std::string InstanceSocketPath(const std::string& appFolder,
                                             const std::string& runtimeDir,
                                             const std::string& fallbackDir);

// Window thread only.
class TSingleInstance : public QObject {
  Q_OBJECT

 public:
  // For the program of AppFolder; the socket lies in $XDG_RUNTIME_DIR, else in a folder
  // of the user's own under the temporary folder.
  explicit TSingleInstance(const std::string& appFolder, QObject* parent = nullptr);
  // For the socket at SocketPath.
  TSingleInstance(QObject* parent, std::string socketPath);

  // True when a program already listens: it was asked to come to the front and said so.
  [[nodiscard]] bool AskRunningToShow();
  // Listens for later starts, taking over a socket that a killed program left behind;
  // false when another program took the socket first.
  bool Listen();

  [[nodiscard]] const std::string& SocketPath() const { return FSocketPath; }

 signals:
  // A later start asked this program to come to the front.
  void ShowRequested();

 private:
  void Answer();

  std::string FSocketPath;
  QLocalServer* FServer;
};
