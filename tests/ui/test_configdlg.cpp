#include "configdlg.h"
#include "contextmenu.h"
#include "memoryregistry.h"
#include "shellentries.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

// The dialog over an in-memory registry: what the buttons write and what they report.
class TestConfigDlg : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void addAndRemove();
    void failingWriteIsReported();
    void stateOnOpening_data();
    void stateOnOpening();
    void clicksSayWhatTheyDid();
    void keyboardFocusLeavesTheUsedButton();
    void addThatSkipsPlacesLeavesAddOpen();
    void closes_data();
    void closes();
    void designTexts();
    void subtitleLayout();
    void engineChoice();

private:
    QString stateText() const;
    QList<bool> buttonsEnabled() const;

    MemoryRegistry m_registry;
    std::unique_ptr<TConfigDlg> m_dialog;
};

namespace {

const std::wstring Exe = L"C:\\Program Files\\Kestrava\\kestrava.exe";
const std::wstring Command =
    L"\\SystemFileAssociations\\.mp4\\shell\\KestravaSubGenerator\\command";

} // namespace

void TestConfigDlg::init()
{
    m_dialog.reset();
    m_registry = MemoryRegistry();
    auto menu = std::make_unique<RegistryContextMenu>(
        Exe, [this] { return std::make_unique<BorrowedRegistry>(m_registry); });
    m_dialog = std::make_unique<TConfigDlg>(std::move(menu));
}

QString TestConfigDlg::stateText() const
{
    return m_dialog->findChild<QLabel*>("stateLabel")->text();
}

// Add, Remove.
QList<bool> TestConfigDlg::buttonsEnabled() const
{
    return {m_dialog->findChild<QPushButton*>("Button1")->isEnabled(),
            m_dialog->findChild<QPushButton*>("Button2")->isEnabled()};
}

void TestConfigDlg::addAndRemove()
{
    QSignalSpy failed(m_dialog.get(), &TConfigDlg::failed);
    m_dialog->findChild<QPushButton*>("Button1")->click();
    QCOMPARE(m_registry.defaultValue(Command).value_or(L""),
             L"\"C:\\Program Files\\Kestrava\\kestrava.exe\" \"%1\"");
    QCOMPARE(m_registry.notifications(), 1);
    m_dialog->findChild<QPushButton*>("Button2")->click();
    QVERIFY(!m_registry.hasKey(Command));
    QCOMPARE(m_registry.notifications(), 2);
    QCOMPARE(failed.count(), 0);
}

void TestConfigDlg::failingWriteIsReported()
{
    m_registry.failWrite(Command);
    QSignalSpy failed(m_dialog.get(), &TConfigDlg::failed);
    m_dialog->findChild<QPushButton*>("Button1")->click();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), "Failed to set data for value \"\"");
    QCOMPARE(m_registry.notifications(), 0);
    // Half written: the dialog does not claim it done, and Add can be tried again.
    QCOMPARE(stateText(), "The entry is not in the context menu.");
    QCOMPARE(buttonsEnabled(), (QList<bool>{true, false}));
}

void TestConfigDlg::stateOnOpening_data()
{
    QTest::addColumn<QString>("addedFor");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QList<bool>>("enabled");

    QTest::addRow("nothing there")
        << QString() << "The entry is not in the context menu." << QList<bool>{true, false};
    QTest::addRow("added by this copy")
        << QString::fromStdWString(Exe) << "The entry is in the context menu."
        << QList<bool>{false, true};
    // Add points it at this copy again.
    QTest::addRow("added by a copy that has moved")
        << "D:\\old\\kestrava.exe"
        << "The entry is not in the context menu." << QList<bool>{true, false};
}

void TestConfigDlg::stateOnOpening()
{
    QFETCH(QString, addedFor);
    QFETCH(QString, state);
    QFETCH(QList<bool>, enabled);

    if (!addedFor.isEmpty())
        QVERIFY(addShellEntries(m_registry, addedFor.toStdWString()).ok);
    m_dialog->show();
    QCOMPARE(stateText(), state);
    QCOMPARE(buttonsEnabled(), enabled);
}

void TestConfigDlg::clicksSayWhatTheyDid()
{
    QSignalSpy failed(m_dialog.get(), &TConfigDlg::failed);
    m_dialog->show();
    QCOMPARE(stateText(), "The entry is not in the context menu.");
    QCOMPARE(buttonsEnabled(), (QList<bool>{true, false}));

    QTest::mouseClick(m_dialog->findChild<QPushButton*>("Button1"), Qt::LeftButton);
    QCOMPARE(stateText(), "Added to the context menu.");
    QCOMPARE(buttonsEnabled(), (QList<bool>{false, true}));
    // Shown again, it tells where the entry stands rather than what the last click did.
    m_dialog->hide();
    m_dialog->show();
    QCOMPARE(stateText(), "The entry is in the context menu.");

    QTest::mouseClick(m_dialog->findChild<QPushButton*>("Button2"), Qt::LeftButton);
    QCOMPARE(stateText(), "Removed from the context menu.");
    QCOMPARE(buttonsEnabled(), (QList<bool>{true, false}));
    QVERIFY(!m_registry.hasKey(Command));

    // Added meanwhile by the command line: the next showing says so.
    m_dialog->hide();
    QVERIFY(addShellEntries(m_registry, Exe).ok);
    m_dialog->show();
    QCOMPARE(stateText(), "The entry is in the context menu.");
    QCOMPARE(buttonsEnabled(), (QList<bool>{false, true}));
    QCOMPARE(failed.count(), 0);
}

void TestConfigDlg::keyboardFocusLeavesTheUsedButton()
{
    m_dialog->show();
    m_dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dialog.get()));
    auto* add = m_dialog->findChild<QPushButton*>("Button1");
    add->setFocus();
    QTRY_VERIFY(add->hasFocus());
    QTest::keyClick(add, Qt::Key_Space);
    QCOMPARE(stateText(), "Added to the context menu.");
    // Not on to Remove, where a second Space would undo it.
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), "closeButton");
}

void TestConfigDlg::addThatSkipsPlacesLeavesAddOpen()
{
    // A key that cannot be opened is passed over without a word, as the command line counts.
    m_registry.denyOpen(L"\\SystemFileAssociations\\.webm");
    QSignalSpy failed(m_dialog.get(), &TConfigDlg::failed);
    m_dialog->show();
    m_dialog->findChild<QPushButton*>("Button1")->click();
    QCOMPARE(failed.count(), 0);
    QVERIFY(m_registry.hasKey(Command));
    QCOMPARE(stateText(), "The entry is not in the context menu.");
    QCOMPARE(buttonsEnabled(), (QList<bool>{true, false}));
}

void TestConfigDlg::closes_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::addRow("Close button") << false;
    QTest::addRow("Escape") << true;
}

void TestConfigDlg::closes()
{
    QFETCH(bool, byKey);
    QSignalSpy changed(m_dialog.get(), &TConfigDlg::subtitleLayoutChanged);
    m_dialog->show();
    m_dialog->findChild<QSpinBox*>("linesBox")->setValue(3);
    if (byKey)
        QTest::keyClick(m_dialog.get(), Qt::Key_Escape);
    else
        m_dialog->findChild<QPushButton*>("closeButton")->click();
    QVERIFY(!m_dialog->isVisible());
    // Changes are told as they are made; closing takes none of them back.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_dialog->subtitleLayout().lines, 3);
}

void TestConfigDlg::designTexts()
{
    // Titled as the button that opens it.
    QCOMPARE(m_dialog->windowTitle(), "Options");
    // The design's width, as tall as its texts need: the state of the entry below its
    // buttons, then the subtitle layout and Close, nothing cut off.
    QCOMPARE(m_dialog->width(), 298);
    QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
    m_dialog->layout()->activate();
    const auto* close = m_dialog->findChild<QPushButton*>("closeButton");
    QVERIFY(m_dialog->rect().contains(close->geometry()));
    for (const char* name : {"Label1", "Label2", "stateLabel"}) {
        const auto* label = m_dialog->findChild<QLabel*>(name);
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(), name);
    }
#ifdef Q_OS_WIN
    QCOMPARE(m_dialog->findChild<QLabel*>("Label1")->text(),
             "Add option to Explorer's context menu");
    QCOMPARE(m_dialog->findChild<QLabel*>("Label2")->text(),
             "You might need to run this program as Administrator for this option to work");
#else
    // On Linux the entry goes into the file managers' menus, for this user alone.
    QCOMPARE(m_dialog->findChild<QLabel*>("Label1")->text(),
             "Add this program to the file manager's context menu");
    QVERIFY(m_dialog->findChild<QLabel*>("Label2")->text().contains("no administrator rights"));
#endif
    QCOMPARE(m_dialog->findChild<QPushButton*>("Button2")->text(), "Remove");
    QCOMPARE(m_dialog->findChild<QPushButton*>("closeButton")->text(), "Close");
}

void TestConfigDlg::subtitleLayout()
{
    QSignalSpy changed(m_dialog.get(), &TConfigDlg::subtitleLayoutChanged);
    auto* shaping = m_dialog->findChild<QCheckBox*>("shapingBox");
    auto* lineLength = m_dialog->findChild<QSpinBox*>("lineLengthBox");
    auto* lines = m_dialog->findChild<QSpinBox*>("linesBox");
    // The defaults, until the window says otherwise; showing the window's says nothing back.
    QCOMPARE((QList<int>{shaping->isChecked(), lineLength->value(), lines->value()}),
             (QList<int>{1, 42, 2}));
    ShapingRules rules;
    rules.lineLength = 37;
    rules.maxDuration = 5;
    m_dialog->setSubtitleLayout(rules);
    QCOMPARE(lineLength->value(), 37);
    QCOMPARE(changed.count(), 0);

    lines->setValue(3);
    QCOMPARE(changed.count(), 1);
    auto told = changed.last().first().value<ShapingRules>();
    QCOMPARE((QList<int>{told.enabled, told.lineLength, told.lines}), (QList<int>{1, 37, 3}));
    QCOMPARE(told.maxDuration, 5.0); // what the dialog does not show stays
    // Off: the numbers have no say, and cannot be changed.
    shaping->setChecked(false);
    told = changed.last().first().value<ShapingRules>();
    QVERIFY(!told.enabled);
    QVERIFY(!lineLength->isEnabled() && !lines->isEnabled());
    // A number typed out of range is held to it.
    shaping->setChecked(true);
    lineLength->setValue(1000);
    QCOMPARE(changed.last().first().value<ShapingRules>().lineLength, ShapingRules::MaxLineLength);

    // Word timing: off until chosen, named for a screen reader, apart from the shaping.
    auto* wordTiming = m_dialog->findChild<QCheckBox*>("wordTimingBox");
    QVERIFY(wordTiming);
    QVERIFY(!wordTiming->isChecked());
    QCOMPARE(wordTiming->accessibleName(), wordTiming->text());
    shaping->setChecked(false);
    QVERIFY(wordTiming->isEnabled());
    wordTiming->setChecked(true);
    told = changed.last().first().value<ShapingRules>();
    QVERIFY(told.wordTiming && !told.enabled);
    const int before = changed.count();
    rules.wordTiming = false;
    m_dialog->setSubtitleLayout(rules);
    QVERIFY(!wordTiming->isChecked());
    QCOMPARE(changed.count(), before);
}

void TestConfigDlg::engineChoice()
{
    QSignalSpy changed(m_dialog.get(), &TConfigDlg::enginePathChanged);
    auto* label = m_dialog->findChild<QLabel*>("engineLabel");
    auto* builtIn = m_dialog->findChild<QPushButton*>("engineDefaultButton");
    QVERIFY(label && builtIn);
    // The built-in engine has nothing to go back to.
    QCOMPARE(label->text(), "Built-in engine");
    QVERIFY(!builtIn->isEnabled());
    // Another one shows by its name, its whole path in the tooltip; showing it says nothing.
    m_dialog->setEnginePath("/opt/asr/whisper-standalone");
    QCOMPARE(label->text(), "whisper-standalone");
    QVERIFY(label->toolTip().contains(QDir::toNativeSeparators("/opt/asr/whisper-standalone")));
    QCOMPARE(changed.count(), 0);
    QVERIFY(builtIn->isEnabled());
    builtIn->click();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toString(), QString());
    QCOMPARE(label->text(), "Built-in engine");
    QCOMPARE(m_dialog->enginePath(), QString());
}

QTEST_MAIN(TestConfigDlg)
#include "test_configdlg.moc"
