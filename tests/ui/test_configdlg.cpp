#include "configdlg.h"
#include "contextmenu.h"
#include "memoryregistry.h"

#include <QCheckBox>
#include <QLabel>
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
    void designTexts();
    void subtitleLayout();

private:
    std::shared_ptr<MemoryRegistry> m_registry;
    std::unique_ptr<TConfigDlg> m_dialog;
};

namespace {

// Hands the test's registry to each click, as the platform's would open a fresh one.
class Borrowed final : public Registry
{
public:
    explicit Borrowed(std::shared_ptr<MemoryRegistry> r) : m_r(std::move(r)) {}
    bool openKey(const std::wstring& p) override { return m_r->openKey(p); }
    bool writeDefaultString(const std::wstring& d) override { return m_r->writeDefaultString(d); }
    bool deleteKey(const std::wstring& p) override { return m_r->deleteKey(p); }
    void notifyAssociationsChanged() override { m_r->notifyAssociationsChanged(); }

private:
    std::shared_ptr<MemoryRegistry> m_r;
};

const std::wstring Command =
    L"\\SystemFileAssociations\\.mp4\\shell\\KestravaSubGenerator\\command";

} // namespace

void TestConfigDlg::init()
{
    m_registry = std::make_shared<MemoryRegistry>();
    auto menu = std::make_unique<RegistryContextMenu>(
        L"C:\\Program Files\\Kestrava\\kestrava.exe",
        [r = m_registry] { return std::make_unique<Borrowed>(r); });
    m_dialog = std::make_unique<TConfigDlg>(std::move(menu));
}

void TestConfigDlg::addAndRemove()
{
    QSignalSpy failed(m_dialog.get(), &TConfigDlg::failed);
    m_dialog->findChild<QPushButton*>("Button1")->click();
    QCOMPARE(m_registry->defaultValue(Command).value_or(L""),
             L"\"C:\\Program Files\\Kestrava\\kestrava.exe\" \"%1\"");
    QCOMPARE(m_registry->notifications(), 1);
    m_dialog->findChild<QPushButton*>("Button2")->click();
    QVERIFY(!m_registry->hasKey(Command));
    QCOMPARE(m_registry->notifications(), 2);
    QCOMPARE(failed.count(), 0);
}

void TestConfigDlg::failingWriteIsReported()
{
    m_registry->failWrite(Command);
    QSignalSpy failed(m_dialog.get(), &TConfigDlg::failed);
    m_dialog->findChild<QPushButton*>("Button1")->click();
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().toString(), "Failed to set data for value \"\"");
    QCOMPARE(m_registry->notifications(), 0);
}

void TestConfigDlg::designTexts()
{
    // Titled as the button that opens it.
    QCOMPARE(m_dialog->windowTitle(), "Options");
    // The design's size, with the subtitle layout below its buttons.
    QCOMPARE(m_dialog->size(), QSize(298, 268));
    QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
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
}

QTEST_MAIN(TestConfigDlg)
#include "test_configdlg.moc"
