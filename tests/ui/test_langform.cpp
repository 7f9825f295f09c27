/*
 * Checks that the language picker window drives the main window and the windows attached to it.
 * Choosing a language by flag, name, Tab or arrow keys sets the form's Lang and retranslates its
 * captions, its queue statuses and any open dialog, and it switches the toolbar between a fixed
 * and a spaced layout. Each test starts from a deleted settings file in a shared temporary folder
 * and builds a new main window on the fake engine, with a picker and an Options dialog backed by
 * an in-memory registry. It then waits for the engine's language answer before touching anything.
 * The data-driven tests repeat the fit checks for every code in Languages, using clippedTexts to
 * list each caption that does not fit its control.
 */
#include "aboutdialog.h"
#include "configdlg.h"
#include "contextmenu.h"
#include "langform.h"
#include "mainwindow.h"
#include "memoryregistry.h"
#include "queuemodel.h"

#include "support/enginechoice.h"
#include "testpaths.h"
#include "translator.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// The ten codes the picker offers, used as suffixes of its object names: LabXX for a name and
// ImgXX for a flag. The first five form the left column and the last five the right one, which
// flagsStandInTwoColumns reads as Languages[row] and Languages[row + 5].
const QStringList Languages = {"EN", "DE", "FR", "IT", "ES", "PL", "CS", "SK", "NO", "SV"};

// Fills a data table with one row per code, each row named after its code, so a failure in a
// per-language test reports which language broke it.
void addLanguageRows()
{
    QTest::addColumn<QString>("code");
    for (const QString& code : Languages)
        QTest::newRow(qPrintable(code)) << code;
}

// The captions in window that do not fit the room their control has, with that room.
QStringList clippedTexts(const QWidget* window)
{
    // Each entry names the control, its caption, the size it has and the size it asks for, for
    // example Button1 "Add" in 80x24, asks 95x24, so a failure message shows how far short the
    // room is.
    QStringList clipped;
    const auto check = [&](const QWidget* control, const QString& text, bool fits) {
        if (!fits)
            clipped << QStringLiteral("%1 \"%2\" in %3x%4, asks %5x%6")
                           .arg(control->objectName(), text)
                           .arg(control->width())
                           .arg(control->height())
                           .arg(control->sizeHint().width())
                           .arg(control->sizeHint().height());
    };
    // Empty or hidden labels are skipped. A word-wrapped label fits when the height it needs at
    // its present width is no more than its height; any other label must fit its size hint in both
    // width and height.
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(window))
            continue;
        const QSize hint = label->sizeHint();
        check(label, label->text(),
              label->wordWrap()
                  ? label->heightForWidth(label->width()) <= label->height()
                  : hint.width() <= label->width() && hint.height() <= label->height());
    }
    // Buttons are checked only for width, and only when visible. Group boxes are checked by the
    // width of their minimum size hint, whether visible or not.
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(window))
            check(button, button->text(), button->sizeHint().width() <= button->width());
    for (const QGroupBox* group : window->findChildren<QGroupBox*>())
        check(group, group->title(), group->minimumSizeHint().width() <= group->width());
    return clipped;
}

// Gives a control's rectangle in the coordinates of window, so that controls with different
// parents can be compared by position.
QRect placeIn(const QWidget* window, const QWidget* control)
{
    return {control->mapTo(window, QPoint()), control->size()};
}

} // namespace

// Each slot runs on a window built in init and destroyed in cleanup, with the picker and the
// Options dialog attached to it as secondary windows.
class TestLangForm : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void flagAndNameDoTheSame_data();
    void flagAndNameDoTheSame();
    void toolbarLayoutFollowsLanguage();
    void optionsShowsConfigInLanguage();
    void completedInLanguage();
    void startsInSavedLanguage();
    void switchRelabelsRowsAndOpenWindows();
    void pickerByKeyboard();
    void flagsStandInTwoColumns();
    void arrowKeysFollowTheGrid_data();
    void arrowKeysFollowTheGrid();
    void namesFitInEveryLanguage_data();
    void namesFitInEveryLanguage();
    void aboutShowsEverythingInEveryLanguage_data();
    void aboutShowsEverythingInEveryLanguage();
    void optionsFitInEveryLanguage_data();
    void optionsFitInEveryLanguage();

private:
    void click(const char* name);
    QString caption(const char* name) const;
    void waitForEngineAnswer();
    // Picks the language with its name in the picker, and lets every window follow.
    void choose(const QString& code);

    // Holds config.txt for the window. One folder serves every test, and init deletes the file so
    // each test starts with default settings.
    QTemporaryDir m_dir;
    // The registry that the Options dialog's context-menu entry works on; init replaces it with an
    // empty one before each test.
    MemoryRegistry m_registry;
    // Owns the main window. Resetting it, in cleanup or in the middle of a test, destroys the
    // window, which writes its settings.
    std::unique_ptr<TForm1> m_form;
    // The picker and the Options dialog are created in init with the form as their parent and are
    // not deleted here.
    TLangForm* m_picker = nullptr;
    QDialog* m_config = nullptr;
};

void TestLangForm::initTestCase()
{
    // The shipped translation files are found in lang/ of the working directory.
    QVERIFY(QDir::setCurrent(KSG_BINARY_DIR));
    // Checking one shipped file makes a wrong working folder stop the run here, rather than in
    // every comparison of translated text.
    QVERIFY(QFileInfo::exists("lang/DE.txt"));
}

void TestLangForm::init()
{
    // Removes the settings left by the previous test, so the window starts from defaults with the
    // interface language "en".
    QFile::remove(m_dir.filePath("config.txt"));
    m_form = std::make_unique<TForm1>(
        TForm1::Options{m_dir.filePath("config.txt"), {}, engineChoice(KSG_FAKE_ENGINE)});
    m_picker = new TLangForm(m_form.get());
    // The registry must be replaced before the Options dialog is built, because the dialog's menu
    // borrows m_registry through the lambda each time it needs a registry.
    m_registry = MemoryRegistry();
    m_config = new TConfigDlg(
        std::make_unique<RegistryContextMenu>(
            L"/k", [this] { return std::make_unique<BorrowedRegistry>(m_registry); }),
        m_form.get());
    // Hands the Options dialog and the picker to the form; the middle slot is left empty.
    m_form->setSecondaryWindows(m_config, nullptr, m_picker);
    m_form->show();
    m_picker->show();
    // Waiting here keeps the engine's answer, which refills the language box, from arriving in the
    // middle of a test.
    waitForEngineAnswer();
}

void TestLangForm::waitForEngineAnswer()
{
    // The window asks the engine for its languages at start and refills the language box
    // when it answers; a test sees the window once that has happened.
    QTRY_VERIFY(m_form->findChildren<QProcess*>().isEmpty());
}

void TestLangForm::cleanup()
{
    // Destroying the form writes config.txt, which the next init deletes again.
    m_form.reset();
}

void TestLangForm::click(const char* name)
{
    // Searches only inside the picker, so names such as LabDE and ImgSV refer to its flags and
    // names; a missing control fails the test with its object name as the message.
    QWidget* target = m_picker->findChild<QWidget*>(name);
    QVERIFY2(target, name);
    QTest::mouseClick(target, Qt::LeftButton);
}

void TestLangForm::choose(const QString& code)
{
    // Clicks the name label, which flagAndNameDoTheSame shows has the same effect as clicking the
    // flag.
    click(qPrintable("Lab" + code));
    // Lang becomes the code as written, in upper case, unlike the lowercase "en" of a fresh start.
    QCOMPARE(m_form->Lang, code);
    // The other windows hear of it through posted events, and lay themselves out anew.
    QCoreApplication::sendPostedEvents();
    // A second pass delivers the events posted while the first batch was being handled.
    QCoreApplication::sendPostedEvents();
}

QString TestLangForm::caption(const char* name) const
{
    // Looks for a button first and then a label of that name anywhere in the form. The "<missing>"
    // text makes a failed comparison name the absent control instead of showing an empty text.
    if (auto* button = m_form->findChild<QAbstractButton*>(name))
        return button->text();
    if (auto* label = m_form->findChild<QLabel*>(name))
        return label->text();
    return "<missing>";
}

void TestLangForm::flagAndNameDoTheSame_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("addFiles");
    // Each language appears once by its flag (ImgXX) and once by its name (LabXX) where both are
    // listed. The expected Add files caption proves that the form was retranslated, not only that
    // Lang changed.
    QTest::addRow("German flag") << "ImgDE"
                                 << "DE"
                                 << "Hinzufügen";
    QTest::addRow("German name") << "LabDE"
                                 << "DE"
                                 << "Hinzufügen";
    QTest::addRow("Dutch flag") << "ImgNO"
                                << "NO"
                                << "Toevoegen";
    QTest::addRow("Dutch name") << "LabNO"
                                << "NO"
                                << "Toevoegen";
    QTest::addRow("Polish name") << "LabPL"
                                 << "PL"
                                 << "Dodaj pliki";
    QTest::addRow("English flag") << "ImgEN"
                                  << "EN"
                                  << "Add files";
}

void TestLangForm::flagAndNameDoTheSame()
{
    QFETCH(QString, control);
    QFETCH(QString, code);
    QFETCH(QString, addFiles);
    click(qPrintable(control));
    QCOMPARE(m_form->Lang, code);
    QCOMPARE(caption("SpeedButton2"), addFiles);
    // Choosing a language leaves the picker open.
    QVERIFY(m_picker->isVisible());
}

void TestLangForm::toolbarLayoutFollowsLanguage()
{
    // The toolbar's layout is looked up by object name; its spacing and margins are what the
    // language switch changes.
    auto* layout = m_form->findChild<QHBoxLayout*>("toolbarLayout");
    QVERIFY(layout);
    // Returns the widths of the six toolbar buttons in a fixed order, so they can be compared as
    // one list.
    const auto widths = [this] {
        QList<int> w;
        for (const char* name : {"SpeedButton2", "SpeedButton3", "SpeedButton6", "SpeedButton4",
                                 "SpeedButton7", "SpeedButton8"})
            w << m_form->findChild<QToolButton*>(name)->width();
        return w;
    };
    // A fresh settings file gives "en", which takes the English layout.
    QCOMPARE(m_form->Lang, "en");
    // The English layout gives every button the same width of 90 and no spacing between buttons.
    QCOMPARE(widths(), QList<int>(6, 90));
    QCOMPARE(layout->spacing(), 0);

    click("LabDE");
    // German switches to a spaced layout, with exactly 42 between buttons and 21 on the left.
    QCOMPARE(layout->spacing(), 42);
    QCOMPARE(layout->contentsMargins().left(), 21);
    // Add files and Start are checked as samples: each is at its size hint and its text fits
    // inside it.
    for (const char* name : {"SpeedButton2", "SpeedButton7"}) {
        auto* b = m_form->findChild<QToolButton*>(name);
        QCOMPARE(b->width(), b->sizeHint().width());
        QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) <= b->width());
    }
    // At least one width differs from 90, so the German layout really left the fixed widths.
    QVERIFY(widths() != QList<int>(6, 90));

    // Switching back restores the fixed widths, the zero spacing and the English caption.
    click("LabEN");
    QCOMPARE(widths(), QList<int>(6, 90));
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(caption("SpeedButton2"), "Add files");
}

void TestLangForm::optionsShowsConfigInLanguage()
{
    // Swedish is chosen by its flag before the dialog is opened, so the dialog must be translated
    // when it is shown, not only when the language changes while it is open.
    click("ImgSV");
    QCOMPARE(m_form->Lang, "SV");
    QCOMPARE(caption("SpeedButton2"), "Lägg till");
    QVERIFY(!m_config->isVisible());
    // SpeedButton6 opens the Options dialog.
    m_form->findChild<QToolButton*>("SpeedButton6")->click();
    QVERIFY(m_config->isVisible());
    QCOMPARE(m_config->findChild<QPushButton*>("Button1")->text(), "Lägg till");
    // The dialog's title names what its button says.
    QCOMPARE(m_config->windowTitle(), caption("SpeedButton6"));
    QCOMPARE(m_config->windowTitle(), "Alternativ");
#ifdef Q_OS_WIN
    QCOMPARE(m_config->findChild<QLabel*>("Label1")->text(),
             "Lägg till alternativet i Utforskarens snabbmeny");
#else
    QCOMPARE(m_config->findChild<QLabel*>("Label1")->text(),
             "Lägg till programmet i filhanterarens snabbmeny");
#endif
    // After a switch back to English, the reopened dialog shows the English Add.
    click("LabEN");
    m_form->findChild<QToolButton*>("SpeedButton6")->click();
    QCOMPARE(m_config->findChild<QPushButton*>("Button1")->text(), "Add");
}

void TestLangForm::completedInLanguage()
{
    click("LabFR");
    // README.md from the source folder is queued as the file to transcribe.
    m_form->AddFile(QString::fromUtf8(KSG_SOURCE_DIR "/README.md"));
    // Tells the fake engine to answer with one cue, from 0 to 1000, reading Hi.
    qputenv("KSG_FAKE_SCRIPT", "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    QTemporaryDir out;
    // Output goes into a temporary folder, so the test leaves no subtitle file behind.
    m_form->findChild<QLineEdit*>("Edit1")->setText(out.path());
    m_form->findChild<QToolButton*>("SpeedButton7")->click();
    // The completed status reads in French.
    QTRY_COMPARE(m_form->queue()->status(0), "terminé");
    qunsetenv("KSG_FAKE_SCRIPT");
}

void TestLangForm::startsInSavedLanguage()
{
    m_form.reset(); // writes "en"
    QFile f(m_dir.filePath("config.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Three empty lines and then PL, so only the fourth line, the interface language, has a value.
    f.write("\r\n\r\n\r\nPL\r\n");
    f.close();
    m_form = std::make_unique<TForm1>(
        TForm1::Options{m_dir.filePath("config.txt"), {}, engineChoice(KSG_FAKE_ENGINE)});
    // This window has no picker attached. Waiting for the engine keeps its answer from racing the
    // checks.
    waitForEngineAnswer();
    QCOMPARE(m_form->Lang, "PL");
    QCOMPARE(caption("SpeedButton2"), "Dodaj pliki");
    // The Polish start uses the spaced toolbar layout, with the same spacing of 42 that the German
    // switch showed.
    QCOMPARE(m_form->findChild<QHBoxLayout*>("toolbarLayout")->spacing(), 42);
}

void TestLangForm::switchRelabelsRowsAndOpenWindows()
{
    // A batch done in German, the Options dialog open: a switch to Polish relabels both.
    click("LabDE");
    QTemporaryDir out;
    m_form->AddFile(QString::fromUtf8(KSG_SOURCE_DIR "/README.md"));
    m_form->findChild<QLineEdit*>("Edit1")->setText(out.path());
    qputenv("KSG_FAKE_SCRIPT", "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    m_form->findChild<QToolButton*>("SpeedButton7")->click();
    // Once the batch ends, the status is in German.
    QTRY_COMPARE(m_form->queue()->status(0), "abgeschlossen");
    qunsetenv("KSG_FAKE_SCRIPT");
    m_form->findChild<QToolButton*>("SpeedButton6")->click();
    QVERIFY(m_config->isVisible());
    // Button2 is the dialog's remove button, shown here in German.
    QCOMPARE(m_config->findChild<QPushButton*>("Button2")->text(), "Entfernen");

    click("LabPL");
    // The finished row's status is relabelled in the new language. It is checked both through the
    // queue's own accessor and through the model data the grid shows.
    QCOMPARE(m_form->queue()->status(0), "ukończono");
    const QModelIndex cell = m_form->queue()->index(0, QueueModel::StatusColumn);
    QCOMPARE(cell.data().toString(), "ukończono");
    // The open dialog and the picker's title follow through posted events, so these checks poll.
    QTRY_COMPARE(m_config->findChild<QPushButton*>("Button2")->text(), "Usuń");
    QTRY_COMPARE(m_picker->windowTitle(), "Język");
    // The output languages show in Polish; the settings keep the English item.
    auto* languages = m_form->findChild<QComboBox*>("ComboBox1");
    // Index 2 is expected to be German in this list. Its text is in Polish, while the settings
    // written when the window is destroyed must hold the English item.
    languages->setCurrentIndex(2);
    QCOMPARE(languages->currentText(), "Niemiecki");
    m_form.reset();
    QFile settings(m_dir.filePath("config.txt"));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QVERIFY2(settings.readAll().contains("\r\nGerman\r\n"), "English item in the settings");
}

void TestLangForm::pickerByKeyboard()
{
    m_picker->activateWindow();
    auto* english = m_picker->findChild<QLabel*>("LabEN");
    english->setFocus();
    // Focus moves only once the picker is the active window, so the test polls.
    QTRY_VERIFY(english->hasFocus());
    // Tab goes down the left column: English, German.
    QTest::keyClick(english, Qt::Key_Tab);
    auto* german = m_picker->findChild<QLabel*>("LabDE");
    QTRY_VERIFY(german->hasFocus());
    QTest::keyClick(german, Qt::Key_Return);
    // Return on a focused name picks that language.
    QCOMPARE(m_form->Lang, "DE");
    // On to Spanish, then Polish at the top of the right column, picked with Space.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // From DE, four Tabs pass FR, IT and ES and land on PL, the head of the right column.
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), "LabPL");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(m_form->Lang, "PL");
    // Picking leaves the picker open; Escape is what closes it.
    QVERIFY(m_picker->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!m_picker->isVisible());
    // Opened again from the window, the keys start from the language it speaks.
    m_form->findChild<QToolButton*>("SpeedButton3")->click();
    QTRY_VERIFY(m_picker->isVisible());
    QTRY_COMPARE(QApplication::focusWidget(), m_picker->findChild<QLabel*>("LabPL"));
}

void TestLangForm::flagsStandInTwoColumns()
{
    // The grid the arrow keys follow: English to Spanish down the left column, Polish to
    // Swedish beside them; each flag left of its name, on one line with it.
    const auto place = [this](const QString& name) {
        // Rectangles are in picker coordinates, so flags and labels can be compared whatever their
        // parent widgets.
        return placeIn(m_picker, m_picker->findChild<QLabel*>(name));
    };
    for (int row = 0; row < 5; ++row) {
        const QString left = Languages[row];
        const QString right = Languages[row + 5];
        // Row r pairs Languages[r] on the left with Languages[r + 5] on the right. Both names
        // share a top edge, and the right-hand flag starts beyond the right edge of the left-hand
        // name.
        QCOMPARE(place("Lab" + right).top(), place("Lab" + left).top());
        QVERIFY(place("Img" + right).left() > place("Lab" + left).right());
        // Each left-hand name lies wholly below the one above it.
        if (row > 0)
            QVERIFY(place("Lab" + left).top() > place("Lab" + Languages[row - 1]).bottom());
        for (const QString& code : {left, right}) {
            // Within a pair, the flag ends before the name begins, and their vertical centres are
            // equal.
            QVERIFY2(place("Img" + code).right() < place("Lab" + code).left(), qPrintable(code));
            QCOMPARE(place("Img" + code).center().y(), place("Lab" + code).center().y());
        }
    }
}

void TestLangForm::arrowKeysFollowTheGrid_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("to");

    QTest::addRow("Down the left column") << "EN" << int(Qt::Key_Down) << "DE";
    // Moving down past the foot of a column goes on at the head of the next column, and past SV it
    // wraps to EN; moving up reverses this. Left and right move within a row and stop at the
    // edges.
    QTest::addRow("Down from the foot of the left column to the head of the right")
        << "ES" << int(Qt::Key_Down) << "PL";
    QTest::addRow("Down from the last round to the first") << "SV" << int(Qt::Key_Down) << "EN";
    QTest::addRow("Up the right column") << "SV" << int(Qt::Key_Up) << "NO";
    QTest::addRow("Up from the head of the right column to the foot of the left")
        << "PL" << int(Qt::Key_Up) << "ES";
    QTest::addRow("Up from the first round to the last") << "EN" << int(Qt::Key_Up) << "SV";
    QTest::addRow("Right along the row") << "IT" << int(Qt::Key_Right) << "NO";
    QTest::addRow("Left along the row") << "CS" << int(Qt::Key_Left) << "DE";
    QTest::addRow("Left at the left edge stays") << "FR" << int(Qt::Key_Left) << "FR";
    QTest::addRow("Right at the right edge stays") << "SK" << int(Qt::Key_Right) << "SK";
}

void TestLangForm::arrowKeysFollowTheGrid()
{
    QFETCH(QString, from);
    QFETCH(int, key);
    QFETCH(QString, to);

    // Key events reach the focused label only in the active window, so the test waits for
    // activation before setting focus.
    m_picker->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_picker));
    auto* start = m_picker->findChild<QLabel*>("Lab" + from);
    start->setFocus();
    QTRY_VERIFY(start->hasFocus());
    QTest::keyClick(start, Qt::Key(key));
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), "Lab" + to);
    // Moving picks nothing; Return picks where the focus went.
    QCOMPARE(m_form->Lang, "en");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(m_form->Lang, to);
}

void TestLangForm::namesFitInEveryLanguage_data()
{
    addLanguageRows();
}

void TestLangForm::namesFitInEveryLanguage()
{
    QFETCH(QString, code);
    choose(code);
    // Every language other than English must rename the English entry, which shows that the names
    // are translated rather than fixed.
    if (code != "EN")
        QVERIFY(m_picker->findChild<QLabel*>("LabEN")->text() != "English");
    QVERIFY2(clippedTexts(m_picker).isEmpty(), qPrintable(clippedTexts(m_picker).join('\n')));
    // The name labels are the picker's LabXX children. Each text must fit the label's contents
    // rectangle, and each label must lie inside the picker.
    for (const QLabel* name : m_picker->findChildren<QLabel*>(QRegularExpression("^Lab"))) {
        QVERIFY2(name->fontMetrics().horizontalAdvance(name->text()) <=
                     name->contentsRect().width(),
                 qPrintable(name->text()));
        QVERIFY2(m_picker->rect().contains(placeIn(m_picker, name)), qPrintable(name->text()));
    }
}

void TestLangForm::aboutShowsEverythingInEveryLanguage_data()
{
    addLanguageRows();
}

void TestLangForm::aboutShowsEverythingInEveryLanguage()
{
    QFETCH(QString, code);
    // The About dialog is opened in English and the language is switched while it is shown, so the
    // dialog must relabel itself. Its English credits are kept for comparison.
    TAboutDlg about(m_form.get());
    about.show();
    QVERIFY(QTest::qWaitForWindowExposed(&about));
    auto* memo = about.findChild<QPlainTextEdit*>("Memo1");
    const QString english = memo->toPlainText();
    choose(code);
    if (code != "EN")
        QVERIFY(memo->toPlainText() != english);

    // The credits whole, with nothing to scroll.
    QCOMPARE(memo->verticalScrollBar()->maximum(), 0);
    QCOMPARE(memo->horizontalScrollBar()->maximum(), 0);
    // The bottom of the cursor placed after the last character must lie inside the viewport, so no
    // line is cut off at the bottom.
    QTextCursor end(memo->document());
    end.movePosition(QTextCursor::End);
    QVERIFY2(memo->cursorRect(end).bottom() < memo->viewport()->height(),
             qPrintable(QStringLiteral("last line ends at %1 of %2")
                            .arg(memo->cursorRect(end).bottom())
                            .arg(memo->viewport()->height())));
    QVERIFY(about.rect().contains(memo->geometry()));
    QVERIFY2(clippedTexts(&about).isEmpty(), qPrintable(clippedTexts(&about).join('\n')));
    // The dialog has a fixed size, with equal minimum and maximum, and is 544 wide in every
    // language.
    QCOMPARE(about.minimumSize(), about.maximumSize());
    QCOMPARE(about.width(), 544);

    // Title, disclaimer and credits follow each other with no gap between them.
    auto* title = about.findChild<QLabel*>("Label1");
    auto* disclaimer = about.findChild<QLabel*>("Label2");
    // There are at most 12 pixels between the bottom of the title and the top of the disclaimer.
    QVERIFY(disclaimer->geometry().top() - title->geometry().bottom() <= 12);
    // The disclaimer is less than one line taller than its text needs, so it leaves no blank line
    // below.
    QVERIFY(disclaimer->height() - disclaimer->heightForWidth(disclaimer->width()) <
            disclaimer->fontMetrics().lineSpacing());
    QVERIFY(memo->geometry().top() - disclaimer->geometry().bottom() <= 12);
    // One column of text: the credits start where the disclaimer does.
    const QPoint creditsStart =
        memo->viewport()->mapTo(&about, memo->cursorRect(QTextCursor(memo->document())).topLeft());
    // The credits must start within 2 pixels of the disclaimer's left edge.
    QVERIFY2(qAbs(creditsStart.x() - disclaimer->x()) <= 2,
             qPrintable(QStringLiteral("%1 and %2").arg(creditsStart.x()).arg(disclaimer->x())));
}

void TestLangForm::optionsFitInEveryLanguage_data()
{
    addLanguageRows();
}

void TestLangForm::optionsFitInEveryLanguage()
{
    QFETCH(QString, code);
    choose(code);
    m_form->findChild<QToolButton*>("SpeedButton6")->click();
    QVERIFY(m_config->isVisible());
    // The line below the buttons that reports the state of the context-menu entry.
    auto* state = m_config->findChild<QLabel*>("stateLabel");
    QVERIFY2(clippedTexts(m_config).isEmpty(), qPrintable(clippedTexts(m_config).join('\n')));
    // Each thing the line under the buttons can say: added, in the menu, removed.
    for (const char* button : {"Button1", "", "Button2"}) {
        if (*button) {
            m_config->findChild<QPushButton*>(button)->click();
        } else {
            m_config->hide();
            m_config->show();
        }
        QVERIFY2(clippedTexts(m_config).isEmpty(), qPrintable(clippedTexts(m_config).join('\n')));
    }
    // After the last step, the state line reads the removal message, translated through
    // TranslateText into the chosen language.
    QCOMPARE(state->text(), TranslateText("Removed from the context menu."));
}

QTEST_MAIN(TestLangForm)
#include "test_langform.moc"
