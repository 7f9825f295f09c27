/*
 * Tests the desktop context-menu installer: each entry's content and location under a data home,
 * the quoting that lets launchers run the executable path unchanged, MIME defaults that stay as
 * they were, removal that touches only its own files, error reporting, and an installed check that
 * needs every file intact. Each test works in its own temporary directory passed in as the data
 * home. Small helpers write files, list the files under a folder, and build a shell script that
 * records the arguments it receives. Where gio, xdg-mime or update-desktop-database are present,
 * the real tools run the written entries from start to finish.
 */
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

#include <functional>

namespace {

// Base name shared by the entries the menu writes; expected paths are built from it.
const QString entryName = QStringLiteral("kestrava-subtitles-generator");
// Expected verbatim in every entry, trailing semicolon included.
const QString mimeTypes = QStringLiteral("video/mp4;video/webm;video/x-msvideo;video/x-matroska;"
                                         "audio/mpeg;audio/x-wav;audio/mp4;");
// Blanks, quotes, $, a backtick command, a backslash and a percent sign: all must reach the
// program as they are.
const QString awkwardDir = QStringLiteral(R"(a b "q" 'r' $HOME `touch pwned` \ 100%F end)");

// An unreadable or missing file yields an empty string, so it fails any comparison with expected
// non-empty content instead of aborting the test.
QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every file below dir, relative to it, except the desktop database's own cache.
QStringList filesBelow(const QString& dir)
{
    QStringList files;
    // Hidden files are included and subfolders are walked, but only files are listed, so an empty
    // folder left behind does not change the result.
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir(dir).relativeFilePath(it.next());
        // The check uses endsWith, so a cache in any subfolder is dropped.
        if (!path.endsWith(QLatin1String("mimeinfo.cache")))
            files << path;
    }
    // Sorted so two listings of the same tree compare equal whatever order the iterator visits
    // files in.
    files.sort();
    return files;
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    // Parent folders are made first; a short write counts as failure just like a failed open.
    return QDir().mkpath(QFileInfo(path).absolutePath()) && file.open(QIODevice::WriteOnly) &&
           file.write(content) == content.size();
}

// A program that writes the arguments it got to $KSG_ARGS_OUT, one a line.
QString argumentRecorder(const QString& path)
{
    // printf '%s\n' prints each word unchanged on its own line, and "$0" comes first, so the first
    // recorded line is the path the script was started as. For example, running it with "a b" and
    // "$x" records the path, then "a b", then "$x".
    if (!writeFile(path, "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > \"$KSG_ARGS_OUT\"\n") ||
        !QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    // Callers treat an empty return as failure to create or mark the script executable.
    return path;
}

// Brings a data home into the state a row of a table describes, through menu or around it.
using EntrySetup = std::function<void(DesktopContextMenu& menu, const QString& home)>;

} // namespace

// Needed so EntrySetup can serve as a QTest data column in installedOnlyWhenEveryFileIsWhole_data.
Q_DECLARE_METATYPE(EntrySetup)

class TestDesktopEntry : public QObject
{
    Q_OBJECT

private slots:
    void execValue_data();
    void execValue();
    void addWritesEveryEntry();
    void glibLaunchesExactlyThisExecutable();
    void scriptRunsExactlyThisExecutable();
    void defaultsStayAsTheyWere();
    void removeLeavesNothingBehind();
    void dataHomeFollowsXdg_data();
    void dataHomeFollowsXdg();
    void failuresAreReported();
    void installedOnlyWhenEveryFileIsWhole_data();
    void installedOnlyWhenEveryFileIsWhole();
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
    // The quoting step turns $ into \$, and the file's string escaping then doubles that
    // backslash, giving \\$.
    QTest::addRow("dollar") << "/opt/$HOME/ksg"
                            << R"("/opt/\\$HOME/ksg" %F)";
    QTest::addRow("backtick") << "/opt/`id`/ksg"
                              << R"("/opt/\\`id\\`/ksg" %F)";
    // One backslash is escaped to two by quoting, and each of those is doubled again by string
    // escaping: four in the file.
    QTest::addRow("backslash becomes four") << R"(/opt/a\b/ksg)"
                                            << R"("/opt/a\\\\b/ksg" %F)";
    // A percent sign in the path is doubled so it is not read as a field code, and the whole value
    // is then prefixed with "env --".
    QTest::addRow("percent: doubled, and run through env") << "/opt/100%F/ksg"
                                                           << R"(env -- "/opt/100%%F/ksg" %F)";
    QTest::addRow("single quote and semicolon need nothing") << "/opt/it's;x/ksg"
                                                             << R"("/opt/it's;x/ksg" %F)";
    // A real newline and tab become the two-character escapes \n and \t, with their backslash left
    // single, unlike the quoting escapes above.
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

void TestDesktopEntry::addWritesEveryEntry()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString exe = QStringLiteral(R"(/opt/my "apps"/$x/ksg)");
    // Each double quote and $ in exe appears as \\" and \\$, following the same two-step escaping
    // as the execValue rows.
    const QString exec = QStringLiteral(R"(Exec="/opt/my \\"apps\\"/\\$x/ksg" %F)");
    DesktopContextMenu menu(exe, home.path());
    const ShellResult added = menu.add();
    QVERIFY(added.ok);

    QCOMPARE(menu.serviceMenuPath(), home.filePath("kio/servicemenus/" + entryName + ".desktop"));
    // The whole service menu is compared, so any extra or reordered line fails.
    QCOMPARE(readAll(menu.serviceMenuPath()), QStringLiteral(R"([Desktop Entry]
Type=Service
X-KDE-ServiceTypes=KonqPopupMenu/Plugin
MimeType=%1
Actions=KestravaSubGenerator;

[Desktop Action KestravaSubGenerator]
Name=Kestrava Subtitles Generator
%2
)")
                                                  .arg(mimeTypes, exec));
    QCOMPARE(menu.nemoActionPath(), home.filePath("nemo/actions/" + entryName + ".nemo_action"));
    const QString nemo = readAll(menu.nemoActionPath());
    // The Nemo action and file-manager action are only checked for the lines that matter, so other
    // keys may appear around them.
    QVERIFY2(nemo.startsWith("[Nemo Action]\n") && nemo.contains("\n" + exec + "\n") &&
                 nemo.contains("\nMimetypes=" + mimeTypes + "\n") &&
                 nemo.contains("\nName=Kestrava Subtitles Generator\n"),
             qPrintable(nemo));
    QCOMPARE(menu.fileManagerActionPath(),
             home.filePath("file-manager/actions/" + entryName + ".desktop"));
    const QString action = readAll(menu.fileManagerActionPath());
    QVERIFY2(action.startsWith("[Desktop Entry]\nType=Action\n") &&
                 action.contains("\nProfiles=media;\n") &&
                 action.contains("\n[X-Action-Profile media]\n") &&
                 action.contains("\nMimeTypes=" + mimeTypes + "\n") &&
                 action.contains("\n" + exec + "\n"),
             qPrintable(action));
    QCOMPARE(menu.nautilusScriptPath(),
             home.filePath("nautilus/scripts/Kestrava Subtitles Generator"));
    // In the script the path sits in single quotes, where " and $ need no escaping, and the
    // program receives "--" before the selected names.
    QCOMPARE(readAll(menu.nautilusScriptPath()),
             QStringLiteral("#!/bin/sh\n# Kestrava Subtitles Generator: queues the selected "
                            "files.\nexec '/opt/my \"apps\"/$x/ksg' -- \"$@\"\n"));
    // KDE and GNOME Files use only executable ones.
    QVERIFY(QFileInfo(menu.serviceMenuPath()).isExecutable());
    QVERIFY(QFileInfo(menu.nautilusScriptPath()).isExecutable());
    // No application entry: that is what would offer the program to open the media types.
    QVERIFY(!QDir(home.filePath("applications")).exists() ||
            QDir(home.filePath("applications")).isEmpty());
}

void TestDesktopEntry::glibLaunchesExactlyThisExecutable()
{
    // GLib's launcher reads an Exec value as file managers do and starts it on the files; it
    // refuses an entry whose program it cannot find.
    const QString gio = QStandardPaths::findExecutable("gio");
    // Skipped instead of failed on systems without GLib's command-line tool.
    if (gio.isEmpty())
        QSKIP("gio not found (Debian package libglib2.0-bin)");
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The executable lives under awkwardDir and its name has a blank, so its path carries every
    // awkward character.
    const QString exe = argumentRecorder(home.filePath(awkwardDir + "/run me.sh"));
    QVERIFY(!exe.isEmpty());
    const QString out = home.filePath("args.txt");
    const QString entry = home.filePath("launch.desktop");
    QVERIFY(writeFile(entry, ("[Desktop Entry]\nType=Application\nName=Launch\nExec=" +
                              desktopExecValue(exe) + "\n")
                                 .toUtf8()));
    // Validation runs only when the tool is installed; any printed warning fails the test as well
    // as a nonzero exit.
    if (const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        !validator.isEmpty()) {
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(validator, {entry});
        QVERIFY(validate.waitForFinished());
        const QString output = QString::fromUtf8(validate.readAll());
        QVERIFY2(validate.exitCode() == 0 && output.trimmed().isEmpty(), qPrintable(output));
    }

    QProcess launcher;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KSG_ARGS_OUT", out);
    launcher.setProcessEnvironment(env);
    // Working directory is home, so an executed `touch pwned` would leave a file there, which the
    // last check looks for.
    launcher.setWorkingDirectory(home.path());
    launcher.setProcessChannelMode(QProcess::MergedChannels);
    // The file arguments also carry $(x), a backtick command and %F; the launcher must pass them
    // as plain names.
    launcher.start(gio, {"launch", entry, "/media/one.mp4", "/media/two $(x) `y` 5%F.mkv"});
    QVERIFY(launcher.waitForFinished());
    QVERIFY2(launcher.exitCode() == 0, launcher.readAll().constData());

    // Retries until the file holds the expected text, giving the started program time to write
    // after gio has returned.
    QTRY_COMPARE(readAll(out), exe + "\n/media/one.mp4\n/media/two $(x) `y` 5%F.mkv\n");
    QVERIFY(!QFileInfo::exists(home.filePath("pwned")));
}

void TestDesktopEntry::scriptRunsExactlyThisExecutable()
{
    // GNOME Files runs the script with the selected names as its arguments.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString exe = argumentRecorder(home.filePath(awkwardDir + "/it's me.sh"));
    QVERIFY(!exe.isEmpty());
    // The data home is a folder that does not exist yet, so add must create it.
    DesktopContextMenu menu(exe, home.filePath("data"));
    QVERIFY(menu.add().ok);
    QProcess script;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KSG_ARGS_OUT", home.filePath("args.txt"));
    script.setProcessEnvironment(env);
    // A leading dash, a blank and $(id) must all arrive unchanged.
    script.start(menu.nautilusScriptPath(), {"-x.mp4", "two words.mkv", "$(id)"});
    QVERIFY(script.waitForFinished());
    QCOMPARE(script.exitCode(), 0);
    // Expected: the executable's path, then "--", then each name exactly as given.
    QCOMPARE(readAll(home.filePath("args.txt")), exe + "\n--\n-x.mp4\ntwo words.mkv\n$(id)\n");
}

void TestDesktopEntry::defaultsStayAsTheyWere()
{
    const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    const QString database = QStandardPaths::findExecutable("update-desktop-database");
    if (xdgMime.isEmpty() || database.isEmpty())
        QSKIP("xdg-mime or update-desktop-database not found (xdg-utils, desktop-file-utils)");
    // A player for the media types among the system's applications; no default chosen.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString system = root.filePath("system");
    // Registers the player for two of the media types in a system folder, without any chosen
    // default.
    QVERIFY(writeFile(system + "/applications/player.desktop",
                      "[Desktop Entry]\nType=Application\nName=Player\nExec=player %F\n"
                      "MimeType=video/mp4;audio/mpeg;\n"));
    // Builds the MIME cache for the system folder so xdg-mime can find the player.
    QVERIFY(QProcess::execute(database, {system + "/applications"}) == 0);
    const QString dataHome = root.filePath("home/.local/share");
    // An entry of an older version of this program is there too.
    QVERIFY(writeFile(dataHome + "/applications/" + entryName + ".desktop",
                      ("[Desktop Entry]\nType=Application\nName=Old\nExec=/old/ksg %F\nMimeType=" +
                       mimeTypes + "\n")
                          .toUtf8()));
    QVERIFY(QProcess::execute(database, {dataHome + "/applications"}) == 0);

    // Points xdg-mime at the temporary tree only. The desktop variables are removed so the running
    // session's desktop does not steer the query.
    const auto defaultFor = [&](const QString& type) {
        QProcess query;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", dataHome);
        env.insert("XDG_DATA_DIRS", system);
        env.insert("XDG_CONFIG_HOME", root.filePath("home/.config"));
        env.insert("XDG_CONFIG_DIRS", root.filePath("etc"));
        env.insert("HOME", root.filePath("home"));
        env.remove("XDG_CURRENT_DESKTOP");
        env.remove("DESKTOP_SESSION");
        query.setProcessEnvironment(env);
        query.start(xdgMime, {"query", "default", type});
        query.waitForFinished();
        return QString::fromUtf8(query.readAllStandardOutput()).trimmed();
    };
    DesktopContextMenu menu(QStringLiteral("/opt/ksg/ksg"), dataHome);
    QVERIFY(menu.add().ok);
    // After add the player is still the default, and the old application entry with the program's
    // name has been removed.
    QCOMPARE(defaultFor("video/mp4"), "player.desktop");
    QCOMPARE(defaultFor("audio/mpeg"), "player.desktop");
    QVERIFY(!QFileInfo::exists(dataHome + "/applications/" + entryName + ".desktop"));
    QVERIFY(menu.remove().ok);
    // Removing the menu must not change the default either.
    QCOMPARE(defaultFor("video/mp4"), "player.desktop");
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
    QVERIFY(writeFile(home.filePath("nautilus/scripts/Other"), "x"));
    QVERIFY(writeFile(home.filePath("nemo/actions/other.nemo_action"), "x"));
    QVERIFY(writeFile(home.filePath("file-manager/actions/other.desktop"), "x"));
    const QStringList before = filesBelow(home.path());

    DesktopContextMenu menu(QStringLiteral("/opt/k s g/ksg"), home.path());
    QVERIFY(menu.add().ok);
    // Exactly four new files: service menu, Nemo action, file-manager action and script.
    QCOMPARE(filesBelow(home.path()).size(), before.size() + 4);
    // A second add replaces the files instead of adding copies, so the count stays at four more.
    QVERIFY(menu.add().ok); // twice: nothing doubled
    QCOMPARE(filesBelow(home.path()).size(), before.size() + 4);
    const ShellResult result = menu.remove();
    QVERIFY(result.ok);
    QVERIFY(result.error.empty());
    // Only files are compared, so folders that add created may remain without failing this check.
    QCOMPARE(filesBelow(home.path()), before);
    // Removing when nothing is installed still reports success.
    QVERIFY(menu.remove().ok); // when there is nothing to remove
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
    // Kept separately because qgetenv returns an empty value both for unset and for empty
    // variables.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // The guard restores the environment on every exit, including the early return of a failed
    // QVERIFY.
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", oldHome);
        if (hadXdg)
            qputenv("XDG_DATA_HOME", oldXdg);
        else
            qunsetenv("XDG_DATA_HOME");
    });
    QString dataHome;
    if (xdgSet) {
        // A blank in the folder name must survive the round trip through the environment.
        dataHome = dir.filePath("xdg data");
        qputenv("XDG_DATA_HOME", dataHome.toLocal8Bit());
        qputenv("HOME", dir.filePath("home").toLocal8Bit());
    } else {
        // With XDG_DATA_HOME unset, the expected data home falls back to HOME/.local/share.
        dataHome = dir.filePath("home/.local/share");
        qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", dir.filePath("home").toLocal8Bit());
    }
    QCOMPARE(DesktopContextMenu::defaultDataHome(), dataHome);

    // The platform's entry goes there and runs this executable.
    const std::unique_ptr<ContextMenu> menu = createContextMenu();
    QVERIFY(menu->add().ok);
    const QString entry = readAll(dataHome + "/kio/servicemenus/" + entryName + ".desktop");
    QVERIFY2(entry.contains("\nExec=" + desktopExecValue(QCoreApplication::applicationFilePath()) +
                            "\n"),
             qPrintable(entry));
    QVERIFY(menu->remove().ok);
    // Nothing may remain under the data home after remove.
    QCOMPARE(filesBelow(dataHome), QStringList());
}

void TestDesktopEntry::failuresAreReported()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A data home that is a plain file: no folder can be made below it.
    const QString blocked = dir.filePath("file");
    QVERIFY(writeFile(blocked, "x"));
    DesktopContextMenu menu(QStringLiteral("/usr/bin/ksg"), blocked);
    const ShellResult added = menu.add();
    QVERIFY(!added.ok);
    const QString message = QString::fromStdWString(added.error);
    // The error has to name both the service-menu folder and the script folder, so one failure
    // does not hide another.
    QVERIFY2(message.contains(blocked + "/kio/servicemenus/") &&
                 message.contains(blocked + "/nautilus/scripts/"),
             qPrintable(message));
    QVERIFY(menu.remove().ok); // nothing there, nothing to fail
    // The blocking file is left as it was.
    QCOMPARE(readAll(blocked), QStringLiteral("x"));
}

void TestDesktopEntry::installedOnlyWhenEveryFileIsWhole_data()
{
    QTest::addColumn<EntrySetup>("setup");
    QTest::addColumn<bool>("installed");

    // A QVERIFY that fails here returns only from this lambda; QTest still records the failure.
    const auto add = [](DesktopContextMenu& menu, const QString&) { QVERIFY(menu.add().ok); };
    QTest::addRow("nothing written")
        << EntrySetup([](DesktopContextMenu&, const QString&) {}) << false;
    QTest::addRow("after Add") << EntrySetup(add) << true;
    QTest::addRow("after Add, with other programs' files beside")
        << EntrySetup([add](DesktopContextMenu& menu, const QString& home) {
               add(menu, home);
               QVERIFY(writeFile(home + "/kio/servicemenus/other.desktop", "x"));
               QVERIFY(writeFile(home + "/nautilus/scripts/Other", "x"));
           })
        << true;
    QTest::addRow("after Add, then Remove")
        << EntrySetup([add](DesktopContextMenu& menu, const QString& home) {
               add(menu, home);
               QVERIFY(menu.remove().ok);
           })
        << false;
    QTest::addRow("added by a copy elsewhere")
        << EntrySetup([](DesktopContextMenu&, const QString& home) {
               // Another copy with a different executable installs into the same home. Its entries
               // name /elsewhere/ksg, so this menu must not count them as its own.
               QVERIFY(DesktopContextMenu(QStringLiteral("/elsewhere/ksg"), home).add().ok);
           })
        << false;
    // Each file alone missing: every one of them makes a file manager's entry.
    const char* files[] = {"service menu", "Nemo action", "file-manager action", "script"};
    // Index i picks from entryPaths, which the names in files assume is ordered service menu, Nemo
    // action, file-manager action, script.
    for (int i = 0; i < 4; ++i)
        QTest::addRow("%s missing", files[i])
            << EntrySetup([add, i](DesktopContextMenu& menu, const QString& home) {
                   add(menu, home);
                   QVERIFY(QFile::remove(menu.entryPaths().at(i)));
               })
            << false;
    QTest::addRow("service menu no longer executable")
        << EntrySetup([add](DesktopContextMenu& menu, const QString& home) {
               add(menu, home);
               // Clears the execute bit only; the content stays correct.
               QVERIFY(QFile::setPermissions(menu.serviceMenuPath(),
                                             QFile::ReadOwner | QFile::WriteOwner));
           })
        << false;
    QTest::addRow("script no longer executable")
        << EntrySetup([add](DesktopContextMenu& menu, const QString& home) {
               add(menu, home);
               QVERIFY(QFile::setPermissions(menu.nautilusScriptPath(),
                                             QFile::ReadOwner | QFile::WriteOwner));
           })
        << false;
    QTest::addRow("Nemo action edited")
        << EntrySetup([add](DesktopContextMenu& menu, const QString& home) {
               add(menu, home);
               // One appended line makes the Nemo action differ from what add writes, so
               // isInstalled must compare content, not just check that the file exists.
               QFile file(menu.nemoActionPath());
               QVERIFY(file.open(QIODevice::Append));
               file.write("Icon=other\n");
           })
        << false;
    QTest::addRow("only an older version's application entry")
        << EntrySetup([](DesktopContextMenu&, const QString& home) {
               // Only an application entry with the program's name, which add would remove, and
               // none of the four menu files.
               QVERIFY(writeFile(home + "/applications/" + entryName + ".desktop",
                                 "[Desktop Entry]\nType=Application\nName=Old\n"));
           })
        << false;
}

void TestDesktopEntry::installedOnlyWhenEveryFileIsWhole()
{
    QFETCH(EntrySetup, setup);
    QFETCH(bool, installed);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    DesktopContextMenu menu(QStringLiteral("/opt/k s g/ksg"), home.path());
    setup(menu, home.path());
    // Taken after setup, so any file that isInstalled creates or deletes shows up in the
    // comparison.
    const QStringList before = filesBelow(home.path());
    QCOMPARE(menu.isInstalled(), installed);
    QCOMPARE(filesBelow(home.path()), before); // asking writes nothing
    // Add makes any of these whole.
    QVERIFY(menu.add().ok);
    QVERIFY(menu.isInstalled());
}

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "test_desktopentry.moc"
