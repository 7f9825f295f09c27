#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

// Keeps one window for many files: the first start listens on a per-user local socket, and
// a later start with files hands their paths to it and ends. The listener holds a lock for
// as long as it lives; only a lock that can be taken shows that no listener is alive, so a
// busy listener that does not answer is never replaced.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Role
    {
        Primary,   // this process listens; files sent later arrive through filesReceived
        Forwarded, // the files went to the running instance; this process should end
        Standalone // another instance runs, but it took no files (it had none to take, or
                   // it did not answer); this process goes on on its own
    };

    // serverName: a socket path, or empty for the per-user default.
    explicit SingleInstance(const QString& serverName = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    static QString defaultServerName();

    // Decides the role of this process; files are sent as absolute paths.
    Role start(const QStringList& files);

    QString serverName() const { return m_name; }
    // The lock taken while deciding the role: an absolute path, per user.
    QString lockPath() const;
    // The lock the listener holds for its life, beside the other.
    QString ownerLockPath() const;

    // How long a connection may stay silent before it is dropped (5 s unless set).
    void setIdleTimeout(int ms) { m_idleTimeoutMs = ms; }
    // How many connections the listener holds at once; more are closed at once.
    static constexpr int MaxConnections = 16;

signals:
    void filesReceived(const QStringList& paths);

private:
    class Connection;

    bool forward(const QStringList& files);
    void onNewConnection();

    QString m_name;
    QLocalServer m_server;
    std::unique_ptr<QLockFile> m_owner;
    int m_connections = 0;
    int m_idleTimeoutMs = 5000;
};
