#include "singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QByteArray Magic = "KSG-FILES-1\n";
// A message longer than this is not a list of paths from us; it is dropped.
constexpr qsizetype MaxMessage = 4 * 1024 * 1024;
constexpr int ConnectTimeoutMs = 1000;
constexpr int LockTimeoutMs = 10000;

QString userName()
{
    QString name = qEnvironmentVariable("USER");
    if (name.isEmpty())
        name = qEnvironmentVariable("USERNAME");
    return name.isEmpty() ? QStringLiteral("user") : name;
}

} // namespace

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent), m_name(serverName.isEmpty() ? defaultServerName() : serverName)
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

QString SingleInstance::defaultServerName()
{
#ifdef Q_OS_WIN
    // A pipe name: the user and the session in it keep apart the instances of different
    // users, and of one user signed in twice (a remote desktop beside the console).
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    return QStringLiteral("kestrava-subtitles-%1-%2").arg(userName()).arg(session);
#else
    // A socket in the user's own runtime folder, which nobody else can enter.
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QDir(dir).filePath(QStringLiteral("kestrava-subtitles-%1.sock").arg(userName()));
#endif
}

SingleInstance::Role SingleInstance::start(const QStringList& files)
{
    QStringList absolute;
    for (const QString& file : files)
        absolute << QFileInfo(file).absoluteFilePath();
    if (!absolute.isEmpty() && forward(absolute))
        return Role::Forwarded;

    // Only one process at a time decides to listen, so that many started together end up
    // with one listener; the others find it when they try again under the lock.
    QLockFile lock(lockPath());
    lock.setStaleLockTime(LockTimeoutMs);
    lock.tryLock(LockTimeoutMs);
    if (!absolute.isEmpty() && forward(absolute))
        return Role::Forwarded;
    QLocalSocket probe;
    probe.connectToServer(m_name);
    if (probe.waitForConnected(ConnectTimeoutMs)) {
        probe.disconnectFromServer();
        return Role::Standalone;
    }
    // Nobody answered, so a socket file left there is stale (a crashed instance).
    QLocalServer::removeServer(m_name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(m_name);
    return Role::Primary;
}

QString SingleInstance::lockPath() const
{
    // Beside a socket path; a pipe name is no path, so its lock goes to the user's own
    // temporary folder, never the working folder (which may be read-only, or shared).
    if (QDir::isAbsolutePath(m_name))
        return m_name + QStringLiteral(".lock");
    return QDir(QDir::tempPath()).filePath(m_name + QStringLiteral(".lock"));
}

bool SingleInstance::forward(const QStringList& files)
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return false;
    // The magic line, the number of paths, then each path ended by a NUL, which no path holds.
    QByteArray message = Magic + QByteArray::number(files.size()) + '\n';
    for (const QString& file : files)
        message += file.toUtf8() + '\0';
    socket.write(message);
    if (!socket.waitForBytesWritten(ConnectTimeoutMs))
        return false;
    // The listener answers once it has taken the list, so nothing is lost if we end now.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(5 * ConnectTimeoutMs))
            return false;
    const bool taken = socket.readLine() == "OK\n";
    socket.disconnectFromServer();
    return taken;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            if (buffer->size() > MaxMessage || !Magic.startsWith(buffer->left(Magic.size()))) {
                socket->abort();
                return;
            }
            const qsizetype countEnd = buffer->indexOf('\n', Magic.size());
            if (countEnd < 0)
                return;
            bool ok = false;
            const int count = buffer->mid(Magic.size(), countEnd - Magic.size()).toInt(&ok);
            const QList<QByteArray> parts = buffer->mid(countEnd + 1).split('\0');
            if (!ok || count < 0 || parts.size() - 1 > count) {
                socket->abort();
                return;
            }
            if (parts.size() - 1 < count)
                return; // more to come
            QStringList paths;
            for (qsizetype i = 0; i < count; ++i)
                if (!parts.at(i).isEmpty())
                    paths << QString::fromUtf8(parts.at(i));
            socket->write("OK\n");
            socket->flush();
            buffer->clear();
            emit filesReceived(paths);
        });
    }
}
