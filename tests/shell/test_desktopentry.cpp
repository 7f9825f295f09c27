#include "contextmenu.h"
#include "desktopentry.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString entryName = QStringLiteral("kestrava-subtitles-generator.desktop");
// Blanks, quotes, $, a backtick command and a backslash: all must reach the launcher as is.
const QString awkwardDir = QStringLiteral(R"(a b "q" 'r' $HOME `touch pwned` \ end)");

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every file below dir, relative to it, except the desktop database's own cache.
QStringList filesBelow(const QString& dir)
{
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(dir).relativeFilePath(it.next());
        if (!path.endsWith(QLatin1String("mimeinfo.cache")))
            files << path;
    }
    files.sort();
    return files;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
           file.write(content) == content.size();
}

} // namespace

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private slots:
    void execValue_data();
    void execValue();
    void installWritesBothFiles();
    void entryPassesDesktopFileValidate();
    void launcherRunsExactlyThisExecutable();
    void removeLeavesNothingBehind();
    void dataHomeFollowsXdg_data();
    void dataHomeFollowsXdg();
    void failuresAreSilent();
};

void TestDesktopEntry::execValue_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("exec");

    // Expected values as they stand in the file: quoting escapes first, then the file's own
    // string escaping doubles every backslash.
    QTest::addRow("plain") << "/usr/bin/ksg"
                           << R"("/usr/bin/ksg" %F)";
    QTest::addRow("blanks") << "/opt/Kestrava Subtitles/ksg"
                            << R"("/opt/Kestrava Subtitles/ksg" %F)";
    QTest::addRow("double quote") << R"(/opt/a"b/ksg)"
                                  << R"("/opt/a\\"b/ksg" %F)";
    QTest::addRow("dollar") << "/opt/$HOME/ksg"
                            << R"("/opt/\\$HOME/ksg" %F)";
    QTest::addRow("backtick") << "/opt/`id`/ksg"
                              << R"("/opt/\\`id\\`/ksg" %F)";
    QTest::addRow("backslash becomes four") << R"(/opt/a\b/ksg)"
                                            << R"("/opt/a\\\\b/ksg" %F)";
    QTest::addRow("percent is doubled") << "/opt/100%F/ksg"
                                        << R"("/opt/100%%F/ksg" %F)";
    QTest::addRow("single quote and semicolon need nothing") << "/opt/it's;x/ksg"
                                                             << R"("/opt/it's;x/ksg" %F)";
    QTest::addRow("newline and tab") << "/opt/a\nb\tc/ksg"
                                     << R"("/opt/a\nb\tc/ksg" %F)";
    QTest::addRow("all at once") << R"(/o p/"$`\/ksg)"
                                 << R"("/o p/\\"\\$\\`\\\\/ksg" %F)";
}

void TestDesktopEntry::execValue()
{
    QFETCH(QString, path);
    QFETCH(QString, exec);
    QCOMPARE(desktopExecValue(path), exec);
}

void TestDesktopEntry::installWritesBothFiles()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString exe = QStringLiteral(R"(/opt/my "apps"/$x/ksg)");
    DesktopContextMenu menu(exe, home.path());
    QVERIFY(menu.install());

    QCOMPARE(menu.applicationEntryPath(), home.filePath("applications/" + entryName));
    QCOMPARE(readAll(menu.applicationEntryPath()), QStringLiteral(R"([Desktop Entry]
Type=Application
Name=Kestrava Subtitles Generator
Exec="/opt/my \\"apps\\"/\\$x/ksg" %F
MimeType=video/mp4;video/webm;video/x-msvideo;video/x-matroska;audio/mpeg;audio/x-wav;audio/mp4;
Terminal=false
)"));

    QCOMPARE(menu.serviceMenuPath(), home.filePath("kio/servicemenus/" + entryName));
    QCOMPARE(readAll(menu.serviceMenuPath()), QStringLiteral(R"([Desktop Entry]
Type=Service
X-KDE-ServiceTypes=KonqPopupMenu/Plugin
MimeType=video/mp4;video/webm;video/x-msvideo;video/x-matroska;audio/mpeg;audio/x-wav;audio/mp4;
Actions=KestravaSubGenerator;

[Desktop Action KestravaSubGenerator]
Name=Kestrava Subtitles Generator
Exec="/opt/my \\"apps\\"/\\$x/ksg" %F
)"));
    QVERIFY(QFileInfo(menu.serviceMenuPath()).isExecutable());

    // The refreshed database offers the entry for the media types.
    if (!QStandardPaths::findExecutable("update-desktop-database").isEmpty()) {
        const QString cache = readAll(home.filePath("applications/mimeinfo.cache"));
        QVERIFY2(cache.contains("video/mp4=" + entryName), qPrintable(cache));
        QVERIFY2(cache.contains("audio/x-wav=" + entryName), qPrintable(cache));
    }
}

void TestDesktopEntry::entryPassesDesktopFileValidate()
{
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        QSKIP("desktop-file-validate not found (Debian package desktop-file-utils)");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    DesktopContextMenu menu(home.filePath(awkwardDir + "/ksg"), home.path());
    QVERIFY(menu.install());

    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validator, {menu.applicationEntryPath()});
    QVERIFY(process.waitForFinished());
    const QString output = QString::fromUtf8(process.readAll());
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             qPrintable(output));
    QVERIFY2(output.trimmed().isEmpty(), qPrintable(output));
}

void TestDesktopEntry::launcherRunsExactlyThisExecutable()
{
    // GLib's launcher reads the entry as file managers do and starts it on the files.
    const QString gio = QStandardPaths::findExecutable("gio");
    if (gio.isEmpty())
        QSKIP("gio not found (Debian package libglib2.0-bin)");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString exe = home.filePath(awkwardDir + "/run me.sh");
    const QString out = home.filePath("args.txt");
    QVERIFY(writeFile(exe, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$KSG_ARGS_OUT\"\n"));
    QVERIFY(QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    DesktopContextMenu menu(exe, home.filePath("data"));
    QVERIFY(menu.install());

    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KSG_ARGS_OUT", out);
    launcher.setProcessEnvironment(env);
    launcher.setWorkingDirectory(home.path());
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    launcher.start(
        gio, {"launch", menu.applicationEntryPath(), "/media/one.mp4", "/media/two $(x) `y`.mkv"});
    QVERIFY(launcher.waitForFinished());
    QVERIFY2(launcher.exitCode() == 0, launcher.readAll().constData());

    QTRY_COMPARE(readAll(out), exe + "\n/media/one.mp4\n/media/two $(x) `y`.mkv\n");
    QVERIFY(!QFileInfo::exists(home.filePath("pwned")));
}

void TestDesktopEntry::removeLeavesNothingBehind()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // Someone else's files in the same folders must survive.
    QVERIFY(writeFile(home.filePath("applications/other.desktop"),
                      "[Desktop Entry]\nType=Application\nName=Other\nExec=other %F\n"
                      "MimeType=video/mp4;\n"));
    QVERIFY(writeFile(home.filePath("kio/servicemenus/other.desktop"), "x"));
    const QStringList before = filesBelow(home.path());

    DesktopContextMenu menu(QStringLiteral("/opt/k s g/ksg"), home.path());
    QVERIFY(menu.add().ok);
    QCOMPARE(filesBelow(home.path()).size(), before.size() + 2);
    const ShellResult result = menu.remove();
    QVERIFY(result.ok);
    QVERIFY(result.error.empty());
    QCOMPARE(filesBelow(home.path()), before);
    QVERIFY(menu.uninstall());

    const QString cache = readAll(home.filePath("applications/mimeinfo.cache"));
    QVERIFY2(!cache.contains(entryName), qPrintable(cache));
}

void TestDesktopEntry::dataHomeFollowsXdg_data()
{
    QTest::addColumn<bool>("xdgSet");
    QTest::addRow("XDG_DATA_HOME set") << true;
    QTest::addRow("XDG_DATA_HOME unset: ~/.local/share") << false;
}

void TestDesktopEntry::dataHomeFollowsXdg()
{
    QFETCH(bool, xdgSet);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (hadXdg)
            qputenv("XDG_DATA_HOME", oldXdg);
        else
            qunsetenv("XDG_DATA_HOME");
    });
    QString dataHome;
    if (xdgSet) {
        dataHome = dir.filePath("xdg data");
        qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
        qputenv("HOME", dir.filePath("home").toLocal8Bit());
    } else {
        dataHome = dir.filePath("home/.local/share");
        qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", dir.filePath("home").toLocal8Bit());
    }
    QCOMPARE(DesktopContextMenu::defaultDataHome(), dataHome);

    // The platform's entry goes there and runs this executable.
    const std::unique_ptr<ContextMenu> menu = createContextMenu();
    QVERIFY(menu->add().ok);
    const QString entry = readAll(dataHome + "/applications/" + entryName);
    QVERIFY2(entry.contains("\nExec=" + desktopExecValue(QCoreApplication::applicationFilePath()) +
                            "\n"),
             qPrintable(entry));
    QVERIFY(QFileInfo::exists(dataHome + "/kio/servicemenus/" + entryName));
    QVERIFY(menu->remove().ok);
    QVERIFY(!QFileInfo::exists(dataHome + "/applications/" + entryName));
    QVERIFY(!QFileInfo::exists(dataHome + "/kio/servicemenus/" + entryName));
}

void TestDesktopEntry::failuresAreSilent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A data home that is a plain file: no folder can be made below it.
    const QString blocked = dir.filePath("file");
    QVERIFY(writeFile(blocked, "x"));
    DesktopContextMenu menu(QStringLiteral("/usr/bin/ksg"), blocked);
    QVERIFY(!menu.install());
    const ShellResult added = menu.add();
    QVERIFY(added.ok);
    QVERIFY(added.error.empty());
    QVERIFY(menu.remove().ok);
    QCOMPARE(readAll(blocked), QStringLiteral("x"));
}

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "test_desktopentry.moc"
