#pragma once

#include <QLocalServer>
#include <QObject>
#include <QStringList>

// Keeps one window for many files: the first start listens on a per-user local socket, and
// a later start with files hands their paths to it and ends.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    enum class Role
    {
        Primary,   // this process listens; files sent later arrive through filesReceived
        Forwarded, // the files went to the running instance; this process should end
        Standalone // another instance runs but there were no files to hand over
    };

    // serverName: a socket path, or empty for the per-user default.
    explicit SingleInstance(const QString& serverName = {}, QObject* parent = nullptr);

    static QString defaultServerName();

    // Decides the role of this process; files are sent as absolute paths.
    Role start(const QStringList& files);

    QString serverName() const { return m_name; }
    // The lock taken while deciding the role: an absolute path, per user.
    QString lockPath() const;

signals:
    void filesReceived(const QStringList& paths);

private:
    bool forward(const QStringList& files);
    void onNewConnection();

    QString m_name;
    QLocalServer m_server;
};
