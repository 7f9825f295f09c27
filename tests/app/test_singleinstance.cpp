#include "singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// A path as it travels between instances (on Windows "/m" becomes a path on a drive).
QString absolute(const QString& path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The lines a driver printed, whatever its platform's line ends.
QStringList output(QProcess* driver)
{
    return QString::fromUtf8(driver->readAllStandardOutput())
        .remove(u'\r')
        .split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void secondStartHandsOverItsFiles();
    void noFilesNoForwarding();
    void fiveAtOnceEndAsOne();
    void staleSocketIsCleared();
    void junkIsNotQueued();
    void lockIsAbsolute();

private:
    QProcess* startDriver(int waitMs, const QStringList& files);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_socket;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestSingleInstance::init()
{
    m_processes.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    m_socket = m_dir->filePath("instance.sock");
}

QProcess* TestSingleInstance::startDriver(int waitMs, const QStringList& files)
{
    auto p = std::make_unique<QProcess>();
    p->start(KSG_INSTANCE_DRIVER, QStringList{m_socket, QString::number(waitMs)} + files);
    m_processes.push_back(std::move(p));
    return m_processes.back().get();
}

void TestSingleInstance::secondStartHandsOverItsFiles()
{
    SingleInstance first(m_socket);
    QCOMPARE(first.start({"/m/first.mp4"}), SingleInstance::Role::Primary);
    QSignalSpy received(&first, &SingleInstance::filesReceived);

    QProcess* second = startDriver(0, {"/m/a b.mp4", "relative.mkv", "/m/line\nbreak.wav"});
    QVERIFY(received.wait(5000));
    QVERIFY(second->waitForFinished(5000));
    QCOMPARE(output(second), QStringList{"forwarded"});
    // Relative paths arrive absolute, as the running window's folder may be another.
    const QString cwd = QDir::currentPath();
    QCOMPARE(received.first().first().toStringList(),
             (QStringList{absolute("/m/a b.mp4"), QDir(cwd).filePath("relative.mkv"),
                          absolute("/m/line\nbreak.wav")}));
}

void TestSingleInstance::noFilesNoForwarding()
{
    SingleInstance first(m_socket);
    QCOMPARE(first.start({}), SingleInstance::Role::Primary);
    SingleInstance second(m_socket);
    QCOMPARE(second.start({}), SingleInstance::Role::Standalone);
}

void TestSingleInstance::fiveAtOnceEndAsOne()
{
    QStringList expected;
    for (int i = 0; i < 5; ++i) {
        expected << absolute(QStringLiteral("/m/clip%1.mp4").arg(i));
        startDriver(4000, {expected.last()});
    }
    int primaries = 0;
    QStringList queued;
    for (auto& p : m_processes) {
        QVERIFY(p->waitForFinished(15000));
        const QStringList lines = output(p.get());
        QVERIFY(!lines.isEmpty());
        if (lines.first() == "primary") {
            ++primaries;
            queued = lines.mid(1);
        } else {
            QCOMPARE(lines.first(), "forwarded");
        }
    }
    QCOMPARE(primaries, 1);
    queued.sort();
    QCOMPARE(queued, expected);
}

void TestSingleInstance::staleSocketIsCleared()
{
#ifdef Q_OS_WIN
    QSKIP("a pipe leaves nothing behind when its listener dies");
#endif
    // A listener killed outright leaves its socket file behind.
    QProcess* crashed = startDriver(60000, {});
    QTRY_VERIFY(QFileInfo::exists(m_socket));
    crashed->kill();
    QVERIFY(crashed->waitForFinished(5000));
    QVERIFY(QFileInfo::exists(m_socket));

    SingleInstance next(m_socket);
    QCOMPARE(next.start({"/m/a.mp4"}), SingleInstance::Role::Primary);
    QSignalSpy received(&next, &SingleInstance::filesReceived);
    QProcess* later = startDriver(0, {"/m/b.mp4"});
    QVERIFY(received.wait(5000));
    QVERIFY(later->waitForFinished(5000));
}

void TestSingleInstance::junkIsNotQueued()
{
    SingleInstance first(m_socket);
    QCOMPARE(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy received(&first, &SingleInstance::filesReceived);
    QLocalSocket junk;
    junk.connectToServer(m_socket);
    QVERIFY(junk.waitForConnected(2000));
    junk.write("GET / HTTP/1.0\r\n\r\n");
    junk.flush();
    QTRY_COMPARE(junk.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(received.count(), 0);
}

void TestSingleInstance::lockIsAbsolute()
{
    // A pipe name (as on Windows) is no path: its lock must not land in the working folder.
    const SingleInstance pipe(QStringLiteral("kestrava-subtitles-user-1"));
    QVERIFY(QDir::isAbsolutePath(pipe.lockPath()));
    QCOMPARE(QFileInfo(pipe.lockPath()).absolutePath(),
             QFileInfo(QDir::tempPath()).absoluteFilePath());
    QCOMPARE(SingleInstance(m_socket).lockPath(), m_socket + ".lock");
    QVERIFY(QDir::isAbsolutePath(SingleInstance().lockPath()));
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
