#include "singleinstance.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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
    QCOMPARE(second->readAllStandardOutput(), QByteArray("forwarded\n"));
    // Relative paths arrive absolute, as the running window's folder may be another.
    const QString cwd = QDir::currentPath();
    QCOMPARE(received.first().first().toStringList(),
             (QStringList{"/m/a b.mp4", QDir(cwd).filePath("relative.mkv"), "/m/line\nbreak.wav"}));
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
        expected << QStringLiteral("/m/clip%1.mp4").arg(i);
        startDriver(4000, {expected.last()});
    }
    int primaries = 0;
    QStringList queued;
    for (auto& p : m_processes) {
        QVERIFY(p->waitForFinished(15000));
        const QStringList lines =
            QString::fromUtf8(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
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
    QVERIFY(junk.waitForBytesWritten(2000));
    QTRY_COMPARE(junk.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(received.count(), 0);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
