#include "singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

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

// One connection to the listener: reads the message as it arrives, a piece at a time,
// without going over what it has already read.
class SingleInstance::Connection final : public QObject
{
public:
    Connection(QLocalSocket* socket, SingleInstance* owner)
        : QObject(socket), m_socket(socket), m_idleTimeoutMs(owner->m_idleTimeoutMs)
    {
        connect(socket, &QLocalSocket::readyRead, this, [this, owner] { read(owner); });
        // A client that says nothing is dropped; it must not hold a place for ever.
        m_idle.setSingleShot(true);
        m_idle.start(m_idleTimeoutMs);
        connect(&m_idle, &QTimer::timeout, socket, &QLocalSocket::abort);
    }

private:
    void read(SingleInstance* owner)
    {
        m_idle.start(m_idleTimeoutMs);
        m_buffer += m_socket->readAll();
        if (m_buffer.size() > MaxMessage) {
            m_socket->abort();
            return;
        }
        if (m_count < 0 && !readHeader()) {
            if (m_count == Bad)
                m_socket->abort();
            return;
        }
        // Each path ends with a NUL, which no path holds.
        for (qsizetype end; (end = m_buffer.indexOf('\0', m_scanned)) >= 0;) {
            if (m_paths.size() == m_count) {
                m_socket->abort(); // more paths than announced
                return;
            }
            const QByteArray path = m_buffer.mid(m_scanned, end - m_scanned);
            if (!path.isEmpty())
                m_paths << QString::fromUtf8(path);
            m_scanned = end + 1;
            ++m_pathsSeen;
        }
        if (m_pathsSeen < m_count)
            return; // more to come
        m_idle.stop();
        m_socket->write("OK\n");
        m_socket->flush();
        const QStringList paths = std::exchange(m_paths, {});
        m_buffer.clear();
        m_scanned = 0;
        m_count = -1;
        m_pathsSeen = 0;
        emit owner->filesReceived(paths);
    }

    // The magic line and the number of paths; false while incomplete or when bad.
    bool readHeader()
    {
        if (!Magic.startsWith(m_buffer.left(Magic.size()))) {
            m_count = Bad;
            return false;
        }
        const qsizetype countEnd = m_buffer.indexOf('\n', Magic.size());
        if (countEnd < 0) {
            if (m_buffer.size() > Magic.size() + 12)
                m_count = Bad;
            return false;
        }
        bool ok = false;
        const int count = m_buffer.mid(Magic.size(), countEnd - Magic.size()).toInt(&ok);
        if (!ok || count < 0) {
            m_count = Bad;
            return false;
        }
        m_count = count;
        m_scanned = countEnd + 1;
        return true;
    }

    static constexpr int Bad = -2;
    QLocalSocket* m_socket;
    const int m_idleTimeoutMs;
    QTimer m_idle;
    QByteArray m_buffer;
    qsizetype m_scanned = 0; // the bytes before this are parsed
    int m_count = -1;        // paths announced; -1 before the header
    int m_pathsSeen = 0;
    QStringList m_paths;
};

SingleInstance::SingleInstance(const QString& serverName, QObject* parent)
    : QObject(parent), m_name(serverName.isEmpty() ? defaultServerName() : serverName)
{
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
}

SingleInstance::~SingleInstance()
{
    // The connections go with the server; they must not count down into a half-gone object.
    for (QLocalSocket* socket : m_server.findChildren<QLocalSocket*>())
        socket->disconnect(this);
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
    // The listener's lock can be taken only when no listener is alive (one that crashed
    // leaves a lock whose process is gone, which counts as free); then a socket left there
    // is stale. A listener that is alive but does not answer (busy, stopped, its backlog
    // full) keeps its socket, and this process goes on on its own.
    auto owner = std::make_unique<QLockFile>(ownerLockPath());
    owner->setStaleLockTime(0);
    if (!owner->tryLock(0))
        return Role::Standalone;
    m_owner = std::move(owner);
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

QString SingleInstance::ownerLockPath() const
{
    QString path = lockPath();
    path.chop(5); // ".lock"
    return path + QStringLiteral(".owner.lock");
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
        // Only so many at once: a flood of idle connections must not use up the program.
        if (m_connections >= MaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        new Connection(socket, this);
    }
}
