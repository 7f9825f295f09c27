#include "singleinstance.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <csignal>
#endif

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
    void unansweringListenerIsNotReplaced();
    void silentConnectionsAreDropped();
    void connectionsAreCapped();
    void longListInSmallPieces();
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

void TestSingleInstance::unansweringListenerIsNotReplaced()
{
#ifdef Q_OS_WIN
    QSKIP("stopping a process needs POSIX signals");
#else
    // A listener that does not answer (stopped here; busy or flooded in life) is alive: a
    // later start must not take its socket, or the first window would be unreachable.
    QProcess* first = startDriver(60000, {});
    QTRY_VERIFY(QFileInfo::exists(m_socket));
    ::kill(pid_t(first->processId()), SIGSTOP);
    // Connections that nobody accepts fill the socket's queue until it refuses more.
    std::vector<std::unique_ptr<QLocalSocket>> queued;
    bool refused = false;
    while (!refused && queued.size() < 1000) {
        queued.push_back(std::make_unique<QLocalSocket>());
        queued.back()->connectToServer(m_socket);
        refused = !queued.back()->waitForConnected(1000);
    }
    QVERIFY2(refused, "the stopped listener's queue never filled");
    SingleInstance second(m_socket);
    QCOMPARE(second.start({"/m/second.mp4"}), SingleInstance::Role::Standalone);
    queued.clear();
    ::kill(pid_t(first->processId()), SIGCONT);
    // The first still listens and takes the next files.
    QProcess* third = startDriver(0, {"/m/third.mp4"});
    QVERIFY(third->waitForFinished(10000));
    QCOMPARE(output(third), QStringList{"forwarded"});
    first->kill();
    first->waitForFinished(5000);
#endif
}

void TestSingleInstance::silentConnectionsAreDropped()
{
    SingleInstance first(m_socket);
    first.setIdleTimeout(300);
    QCOMPARE(first.start({}), SingleInstance::Role::Primary);
    QLocalSocket silent;
    QLocalSocket halfway; // starts a message and stops
    silent.connectToServer(m_socket);
    halfway.connectToServer(m_socket);
    QVERIFY(silent.waitForConnected(2000) && halfway.waitForConnected(2000));
    halfway.write("KSG-FILES-1\n2\n/m/a.mp4");
    halfway.flush();
    QTRY_COMPARE_WITH_TIMEOUT(silent.state(), QLocalSocket::UnconnectedState, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(halfway.state(), QLocalSocket::UnconnectedState, 3000);
}

void TestSingleInstance::connectionsAreCapped()
{
    SingleInstance first(m_socket);
    QCOMPARE(first.start({}), SingleInstance::Role::Primary);
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int i = 0; i < SingleInstance::MaxConnections + 4; ++i) {
        flood.push_back(std::make_unique<QLocalSocket>());
        flood.back()->connectToServer(m_socket);
        QVERIFY(flood.back()->waitForConnected(2000));
    }
    const auto closed = [&] {
        return std::count_if(flood.begin(), flood.end(), [](const auto& socket) {
            return socket->state() == QLocalSocket::UnconnectedState;
        });
    };
    // Well before the idle timeout, the ones over the limit are gone and no others.
    QTRY_COMPARE_WITH_TIMEOUT(closed(), 4, 2000);
    QTest::qWait(200);
    QCOMPARE(closed(), 4);
}

void TestSingleInstance::longListInSmallPieces()
{
#ifdef Q_OS_WIN
    // Wine's pipes spend many times the parser's work on each of the 8,000 small writes.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        QSKIP("needs a real Windows: under Wine the pipe itself costs seconds of CPU here");
#endif
    // 800 KB of paths arriving 100 bytes at a time: the listener reads each byte once.
    SingleInstance first(m_socket);
    QCOMPARE(first.start({}), SingleInstance::Role::Primary);
    QSignalSpy received(&first, &SingleInstance::filesReceived);
    QStringList paths;
    QByteArray message;
    for (int i = 0; message.size() < 800 * 1024; ++i) {
        paths << QStringLiteral("/media/holiday/2026/clip number %1.mp4").arg(i);
        message += paths.last().toUtf8() + '\0';
    }
    message.prepend("KSG-FILES-1\n" + QByteArray::number(paths.size()) + '\n');
    QLocalSocket sender;
    sender.connectToServer(m_socket);
    QVERIFY(sender.waitForConnected(2000));
    const std::clock_t cpuBefore = std::clock();
    for (qsizetype at = 0; at < message.size(); at += 100) {
        sender.write(message.mid(at, 100));
        sender.flush();
        QCoreApplication::processEvents();
    }
    QVERIFY(received.wait(10000) || received.count() == 1);
    const double cpuSeconds = double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    QCOMPARE(received.first().first().toStringList(), paths);
    // Parsing the whole buffer again on every read took over a second of CPU here. The
    // budget is wider under AddressSanitizer, which slows all of this work, the sending
    // included (0.9 s measured there with the linear parsing on a busy machine).
#ifdef __SANITIZE_ADDRESS__
    const double budget = 2.0;
#else
    const double budget = 0.5;
#endif
    QVERIFY2(cpuSeconds < budget, qPrintable(QString::number(cpuSeconds)));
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
