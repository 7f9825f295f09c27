/*
 * Tests adding and removing the per-extension context-menu verb against a MemoryRegistry, which
 * records keys, default values and association-change notifications. Each test starts from a fresh
 * registry, may mark keys as unopenable or unwritable, runs addShellEntries, removeShellEntries or
 * a RegistryContextMenu, and then compares the key tree and the notification count. Helpers build
 * the verb and command key paths for an extension and render a key's default value as text, so
 * that a mismatch prints readably. Data-driven tests carry registry states as RegistrySetup
 * functions in a QTest column.
 */
#include "contextmenu.h"
#include "memoryregistry.h"
#include "shellentries.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

// The seven extensions Add is expected to register, in the order it writes them. The write-failure
// rows index into this list: 0 is .mp4, 2 is .avi, 4 is .mp3 and 6 is .m4a.
const std::vector<std::wstring> exts = {L".mp4", L".webm", L".avi", L".mkv",
                                        L".mp3", L".wav",  L".m4a"};
// The default value every verb key is expected to hold.
const std::wstring menuText = L"Kestrava Subtitles Generator";
// An executable path with blanks. The expected command quotes both the path and %1, so each stays
// one argument.
const std::wstring exeWithBlanks = L"C:\\Program Files\\Kestrava Subtitles\\kestrava.exe";
const std::wstring commandWithBlanks =
    L"\"C:\\Program Files\\Kestrava Subtitles\\kestrava.exe\" \"%1\"";

// For ".mp4" this gives \SystemFileAssociations\.mp4\shell\KestravaSubGenerator.
std::wstring verbKey(const std::wstring& ext)
{
    return L"\\SystemFileAssociations\\" + ext + L"\\shell\\KestravaSubGenerator";
}

std::wstring commandKey(const std::wstring& ext)
{
    // The command key is the "command" sub-key of the verb key.
    return verbKey(ext) + L"\\command";
}

// A key's default value for readable comparisons.
QString valueOf(const MemoryRegistry& registry, const std::wstring& path)
{
    // Returns "<no key>" for a missing key and "<no value>" for a key with no default value, so a
    // failed comparison shows which of the two happened.
    if (!registry.hasKey(path))
        return QStringLiteral("<no key>");
    const std::optional<std::wstring> value = registry.defaultValue(path);
    return value ? QString::fromStdWString(*value) : QStringLiteral("<no value>");
}

// Lists, one per line, every key path that contains the verb name, in the map's sorted order. An
// empty string means no such key is left.
QString keysMentioningVerb(const MemoryRegistry& registry)
{
    QStringList found;
    for (const auto& [path, value] : registry.keys()) {
        if (path.find(L"KestravaSubGenerator") != std::wstring::npos)
            found << QString::fromStdWString(path);
    }
    return found.join(u'\n');
}

// Brings a registry into the state a row of a table describes.
using RegistrySetup = std::function<void(MemoryRegistry&)>;

} // namespace

// Registering the std::function type lets QTest::addColumn and QFETCH hold it.
Q_DECLARE_METATYPE(RegistrySetup)

class TestShellEntries : public QObject
{
    Q_OBJECT

private slots:
    void addWritesBothKeysForEveryType();
    void addTwiceKeepsOneEntryAndFollowsTheExecutable();
    void unopenableKeysAreSkipped_data();
    void unopenableKeysAreSkipped();
    void failingWriteStops_data();
    void failingWriteStops();
    void remove_data();
    void remove();
    void verbKeyWithForeignSubKeyStays();
    void menuOpensRegistryPerCallAndPassesTheError();
    void installedOnlyWhenWhole_data();
    void installedOnlyWhenWhole();
};

void TestShellEntries::addWritesBothKeysForEveryType()
{
    MemoryRegistry registry;
    const ShellResult result = addShellEntries(registry, exeWithBlanks);
    QVERIFY(result.ok);
    QVERIFY(result.error.empty());
    // A successful Add notifies the shell exactly once.
    QCOMPARE(registry.notifications(), 1);

    // Besides the root, each extension should add four keys: the extension key, its shell key, the
    // verb key and the command key. openKey creates the intermediate keys, which gives 1 + 7 * 4 =
    // 29 keys in all.
    std::vector<std::wstring> expectedKeys = {L"\\SystemFileAssociations"};
    for (const std::wstring& ext : exts) {
        QCOMPARE(valueOf(registry, verbKey(ext)), QString::fromStdWString(menuText));
        QCOMPARE(valueOf(registry, commandKey(ext)), QString::fromStdWString(commandWithBlanks));
        const std::wstring extKey = L"\\SystemFileAssociations\\" + ext;
        expectedKeys.insert(expectedKeys.end(),
                            {extKey, extKey + L"\\shell", verbKey(ext), commandKey(ext)});
    }
    // keys() is a std::map, so its paths come out sorted; the expected list must be sorted the
    // same way.
    std::sort(expectedKeys.begin(), expectedKeys.end());
    std::vector<std::wstring> keys;
    for (const auto& [path, value] : registry.keys())
        keys.push_back(path);
    // Comparing the whole list proves Add created nothing beyond these keys.
    QCOMPARE(keys, expectedKeys);
}

void TestShellEntries::addTwiceKeepsOneEntryAndFollowsTheExecutable()
{
    MemoryRegistry registry;
    QVERIFY(addShellEntries(registry, exeWithBlanks).ok);
    // A snapshot of both the paths and their default values.
    const MemoryRegistry::Keys afterFirst = registry.keys();
    QVERIFY(addShellEntries(registry, exeWithBlanks).ok);
    // A second Add leaves the same keys and values, but it still notifies, so the count becomes 2.
    QCOMPARE(registry.keys(), afterFirst);
    QCOMPARE(registry.notifications(), 2);

    // After a move, a second Add points every entry at the new place.
    QVERIFY(addShellEntries(registry, L"D:\\moved\\k.exe").ok);
    // The key count stays the same; only the command values change, to the new path wrapped in
    // quotes.
    QCOMPARE(registry.keys().size(), afterFirst.size());
    for (const std::wstring& ext : exts)
        QCOMPARE(valueOf(registry, commandKey(ext)), QStringLiteral("\"D:\\moved\\k.exe\" \"%1\""));
}

void TestShellEntries::unopenableKeysAreSkipped_data()
{
    // The key made unopenable, and the verb and command keys expected to be absent afterwards.
    QTest::addColumn<QString>("denied");
    QTest::addColumn<QStringList>("skippedKeys");

    // Denying the extension key also denies everything below it, so both .avi keys are missing.
    QTest::addRow("one extension") << "\\SystemFileAssociations\\.avi"
                                   << QStringList{QString::fromStdWString(verbKey(L".avi")),
                                                  QString::fromStdWString(commandKey(L".avi"))};
    // Only the command key is denied, so the verb key above it is still created and given its
    // value.
    QTest::addRow("command key only, verb still written")
        << QString::fromStdWString(commandKey(L".mkv"))
        << QStringList{QString::fromStdWString(commandKey(L".mkv"))};
    QTest::addRow("verb key takes its command key along")
        << QString::fromStdWString(verbKey(L".mp4"))
        << QStringList{QString::fromStdWString(verbKey(L".mp4")),
                       QString::fromStdWString(commandKey(L".mp4"))};
    QStringList all;
    for (const std::wstring& ext : exts)
        all << QString::fromStdWString(verbKey(ext)) << QString::fromStdWString(commandKey(ext));
    // Denying the root blocks all fourteen keys, yet Add still reports success.
    QTest::addRow("whole tree") << "\\SystemFileAssociations" << all;
}

void TestShellEntries::unopenableKeysAreSkipped()
{
    QFETCH(QString, denied);
    QFETCH(QStringList, skippedKeys);

    MemoryRegistry registry;
    registry.denyOpen(denied.toStdWString());
    const ShellResult result = addShellEntries(registry, exeWithBlanks);
    // Keys that cannot be opened make Add neither fail nor report an error, and it still notifies
    // once.
    QVERIFY(result.ok);
    QVERIFY(result.error.empty());
    QCOMPARE(registry.notifications(), 1);
    for (const std::wstring& ext : exts) {
        const bool verbSkipped = skippedKeys.contains(QString::fromStdWString(verbKey(ext)));
        const bool commandSkipped = skippedKeys.contains(QString::fromStdWString(commandKey(ext)));
        // A denied key is never created, because openKey refuses before it creates any key on the
        // way.
        QCOMPARE(registry.hasKey(commandKey(ext)), !commandSkipped);
        QCOMPARE(registry.hasKey(verbKey(ext)), !verbSkipped);
        if (!verbSkipped)
            QCOMPARE(valueOf(registry, verbKey(ext)), QString::fromStdWString(menuText));
        if (!commandSkipped)
            QCOMPARE(valueOf(registry, commandKey(ext)),
                     QString::fromStdWString(commandWithBlanks));
    }
}

void TestShellEntries::failingWriteStops_data()
{
    // The position of the failing extension in exts, and whether the write fails at its command
    // key or at its verb key.
    QTest::addColumn<int>("extIndex");
    QTest::addColumn<bool>("atCommand");

    QTest::addRow("first write (.mp4 verb)") << 0 << false;
    QTest::addRow(".avi command") << 2 << true;
    QTest::addRow(".mp3 verb") << 4 << false;
    QTest::addRow("last write (.m4a command)") << 6 << true;
}

void TestShellEntries::failingWriteStops()
{
    QFETCH(int, extIndex);
    QFETCH(bool, atCommand);

    const std::wstring& failingExt = exts[extIndex];
    MemoryRegistry registry;
    registry.failWrite(atCommand ? commandKey(failingExt) : verbKey(failingExt));
    const ShellResult result = addShellEntries(registry, exeWithBlanks);
    // A failed write makes Add fail with this message and send no notification.
    QVERIFY(!result.ok);
    QCOMPARE(QString::fromStdWString(result.error),
             QStringLiteral("Failed to set data for value \"\""));
    QCOMPARE(registry.notifications(), 0);

    // Extensions before the failure are complete, the ones after it untouched.
    for (int i = 0; i < int(exts.size()); ++i) {
        const std::wstring& ext = exts[i];
        if (i < extIndex) {
            QCOMPARE(valueOf(registry, verbKey(ext)), QString::fromStdWString(menuText));
            QCOMPARE(valueOf(registry, commandKey(ext)),
                     QString::fromStdWString(commandWithBlanks));
        } else if (i > extIndex) {
            // Later extensions are not written at all, not even their extension key.
            QVERIFY(!registry.hasKey(L"\\SystemFileAssociations\\" + ext));
        }
    }
    // openKey creates the key before the write fails. A failing verb write therefore leaves a
    // valueless verb key and no command key. A failing command write leaves the verb key with its
    // value and a valueless command key.
    QCOMPARE(valueOf(registry, verbKey(failingExt)),
             atCommand ? QString::fromStdWString(menuText) : QStringLiteral("<no value>"));
    QCOMPARE(valueOf(registry, commandKey(failingExt)),
             atCommand ? QStringLiteral("<no value>") : QStringLiteral("<no key>"));
}

void TestShellEntries::remove_data()
{
    QTest::addColumn<QString>("deniedOnAdd");
    QTest::addColumn<QString>("failingOnAdd");
    QTest::addColumn<bool>("added");

    // Remove on an empty registry must still succeed and notify.
    QTest::addRow("nothing added") << QString() << QString() << false;
    QTest::addRow("after a full add") << QString() << QString() << true;
    QTest::addRow("after an add with a key denied")
        << QString::fromStdWString(commandKey(L".webm")) << QString() << true;
    // This Add stops at the .mkv command key, so it leaves behind a partial tree.
    QTest::addRow("after an add stopped by a failing write")
        << QString() << QString::fromStdWString(commandKey(L".mkv")) << true;
}

void TestShellEntries::remove()
{
    QFETCH(QString, deniedOnAdd);
    QFETCH(QString, failingOnAdd);
    QFETCH(bool, added);

    MemoryRegistry registry;
    // Another program's verb must survive.
    const std::wstring otherVerb = L"\\SystemFileAssociations\\.mp4\\shell\\OtherVerb\\command";
    QVERIFY(registry.openKey(otherVerb));
    QVERIFY(registry.writeDefaultString(L"other"));
    if (added) {
        if (!deniedOnAdd.isEmpty())
            registry.denyOpen(deniedOnAdd.toStdWString());
        if (!failingOnAdd.isEmpty())
            registry.failWrite(failingOnAdd.toStdWString());
        // Only a failing write makes Add report failure; a denied key does not.
        QCOMPARE(addShellEntries(registry, exeWithBlanks).ok, failingOnAdd.isEmpty());
        // .mp4 is written first, so in every added row this shows that Add ran before Remove.
        QVERIFY(registry.hasKey(commandKey(L".mp4")));
    }
    const int notifiedByAdd = registry.notifications();

    const ShellResult result = removeShellEntries(registry);
    QVERIFY(result.ok);
    QVERIFY(result.error.empty());
    // Remove notifies once more, however much was there to remove.
    QCOMPARE(registry.notifications(), notifiedByAdd + 1);
    // No key naming the verb survives, even after a partial or denied Add.
    QCOMPARE(keysMentioningVerb(registry), QString());
    QCOMPARE(valueOf(registry, otherVerb), QStringLiteral("other"));
}

void TestShellEntries::verbKeyWithForeignSubKeyStays()
{
    MemoryRegistry registry;
    QVERIFY(addShellEntries(registry, exeWithBlanks).ok);
    QVERIFY(registry.openKey(verbKey(L".mkv") + L"\\extra"));
    QVERIFY(removeShellEntries(registry).ok);
    QCOMPARE(registry.notifications(), 2);
    // Only the .mkv verb key and its foreign sub-key remain, so the .mkv command key was still
    // deleted. The verb key keeps its value.
    QCOMPARE(keysMentioningVerb(registry),
             QString::fromStdWString(verbKey(L".mkv") + L"\n" + verbKey(L".mkv") + L"\\extra"));
    QCOMPARE(valueOf(registry, verbKey(L".mkv")), QString::fromStdWString(menuText));
}

void TestShellEntries::menuOpensRegistryPerCallAndPassesTheError()
{
    MemoryRegistry registry;
    int opened = 0;
    // The factory counts how often the menu opens a registry. Each add or remove is expected to
    // open one.
    RegistryContextMenu menu(exeWithBlanks, [&] {
        ++opened;
        // BorrowedRegistry lets every registry object the menu opens act on the same keys.
        return std::make_unique<BorrowedRegistry>(registry);
    });
    QVERIFY(menu.add().ok);
    QCOMPARE(valueOf(registry, commandKey(L".wav")), QString::fromStdWString(commandWithBlanks));
    QVERIFY(menu.remove().ok);
    QCOMPARE(keysMentioningVerb(registry), QString());
    QCOMPARE(opened, 2);

    // .webm is the second extension written, so this Add fails early.
    registry.failWrite(verbKey(L".webm"));
    const ShellResult failed = menu.add();
    QVERIFY(!failed.ok);
    QCOMPARE(QString::fromStdWString(failed.error),
             QStringLiteral("Failed to set data for value \"\""));
    // A failing call still opens the registry exactly once.
    QCOMPARE(opened, 3);
}

void TestShellEntries::installedOnlyWhenWhole_data()
{
    QTest::addColumn<RegistrySetup>("setup");
    QTest::addColumn<bool>("installed");

    // Runs Add and ignores its result; rows that set a failure rely on its side effects.
    const auto add = [](MemoryRegistry& r) { addShellEntries(r, exeWithBlanks); };
    const auto setValue = [](MemoryRegistry& r, const std::wstring& path,
                             const std::wstring& value) {
        r.openKey(path);
        r.writeDefaultString(value);
    };
    QTest::addRow("nothing written") << RegistrySetup([](MemoryRegistry&) {}) << false;
    QTest::addRow("after Add") << RegistrySetup(add) << true;
    // An entry whose command names a different executable does not count as installed.
    QTest::addRow("after Add for another executable")
        << RegistrySetup([](MemoryRegistry& r) { addShellEntries(r, L"D:\\moved\\k.exe"); })
        << false;
    QTest::addRow("after Add, then Remove") << RegistrySetup([add](MemoryRegistry& r) {
        add(r);
        removeShellEntries(r);
    }) << false;
    // A missing .webm command key is enough to make the entry count as not installed.
    QTest::addRow("after Add with a key that could not be opened")
        << RegistrySetup([add](MemoryRegistry& r) {
               r.denyOpen(commandKey(L".webm"));
               add(r);
           })
        << false;
    // The last write fails, which leaves the .m4a command key without a value.
    QTest::addRow("after Add stopped at its last write") << RegistrySetup([add](MemoryRegistry& r) {
        r.failWrite(commandKey(L".m4a"));
        add(r);
    }) << false;
    QTest::addRow("one command changed by another program")
        << RegistrySetup([add, setValue](MemoryRegistry& r) {
               add(r);
               setValue(r, commandKey(L".wav"), L"other.exe \"%1\"");
           })
        << false;
    // An empty verb value differs from the menu text, so the entry is not whole.
    QTest::addRow("one verb renamed") << RegistrySetup([add, setValue](MemoryRegistry& r) {
        add(r);
        setValue(r, verbKey(L".mp3"), L"");
    }) << false;
    // Foreign keys beside or below ours do not change the answer.
    QTest::addRow("foreign keys beside and below ours")
        << RegistrySetup([add, setValue](MemoryRegistry& r) {
               add(r);
               r.openKey(verbKey(L".mkv") + L"\\extra");
               setValue(r, L"\\SystemFileAssociations\\.mp4\\shell\\OtherVerb", L"x");
           })
        << true;
    // Remove keeps the .mkv verb key with its value but deletes its command key, so the entry is
    // incomplete.
    QTest::addRow("a verb kept by Remove for its foreign sub-key")
        << RegistrySetup([add](MemoryRegistry& r) {
               add(r);
               r.openKey(verbKey(L".mkv") + L"\\extra");
               removeShellEntries(r);
           })
        << false;
}

void TestShellEntries::installedOnlyWhenWhole()
{
    QFETCH(RegistrySetup, setup);
    QFETCH(bool, installed);

    MemoryRegistry registry;
    setup(registry);
    // Snapshots taken so the checks below can prove isInstalled only reads.
    const MemoryRegistry::Keys before = registry.keys();
    const int notified = registry.notifications();
    RegistryContextMenu menu(exeWithBlanks,
                             [&] { return std::make_unique<BorrowedRegistry>(registry); });
    QCOMPARE(menu.isInstalled(), installed);
    // Asking creates no key on the way, as opening one would, and tells the shell nothing.
    QCOMPARE(registry.keys(), before);
    QCOMPARE(registry.notifications(), notified);
}

QTEST_GUILESS_MAIN(TestShellEntries)
#include "test_shellentries.moc"
