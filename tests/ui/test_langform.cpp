#include "configdlg.h"
#include "contextmenu.h"
#include "langform.h"
#include "mainwindow.h"
#include "memoryregistry.h"
#include "queuemodel.h"

#include "testpaths.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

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

private:
    void click(const char* name);
    QString caption(const char* name) const;

    QTemporaryDir m_dir;
    std::unique_ptr<TForm1> m_form;
    TLangForm* m_picker = nullptr;
    QDialog* m_config = nullptr;
};

void TestLangForm::initTestCase()
{
    // The shipped translation files are found in lang/ of the working directory.
    QVERIFY(QDir::setCurrent(KSG_BINARY_DIR));
    QVERIFY(QFileInfo::exists("lang/DE.txt"));
}

void TestLangForm::init()
{
    QFile::remove(m_dir.filePath("config.txt"));
    m_form = std::make_unique<TForm1>(
        TForm1::Options{KSG_FAKE_ENGINE, m_dir.filePath("config.txt"), {}});
    m_picker = new TLangForm(m_form.get());
    m_config = new TConfigDlg(std::make_unique<RegistryContextMenu>(
                                  L"/k", [] { return std::make_unique<MemoryRegistry>(); }),
                              m_form.get());
    m_form->setSecondaryWindows(m_config, nullptr, m_picker);
    m_form->show();
    m_picker->show();
}

void TestLangForm::cleanup()
{
    m_form.reset();
}

void TestLangForm::click(const char* name)
{
    QWidget* target = m_picker->findChild<QWidget*>(name);
    QVERIFY2(target, name);
    QTest::mouseClick(target, Qt::LeftButton);
}

QString TestLangForm::caption(const char* name) const
{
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
    QVERIFY(m_picker->isVisible());
}

void TestLangForm::toolbarLayoutFollowsLanguage()
{
    auto* layout = m_form->findChild<QHBoxLayout*>("toolbarLayout");
    QVERIFY(layout);
    const auto widths = [this] {
        QList<int> w;
        for (const char* name : {"SpeedButton2", "SpeedButton3", "SpeedButton6", "SpeedButton4",
                                 "SpeedButton7", "SpeedButton8"})
            w << m_form->findChild<QToolButton*>(name)->width();
        return w;
    };
    // A fresh settings file gives "en", which takes the English layout.
    QCOMPARE(m_form->Lang, "en");
    QCOMPARE(widths(), QList<int>(6, 90));
    QCOMPARE(layout->spacing(), 0);

    click("LabDE");
    QCOMPARE(layout->spacing(), 42);
    QCOMPARE(layout->contentsMargins().left(), 21);
    for (const char* name : {"SpeedButton2", "SpeedButton7"}) {
        auto* b = m_form->findChild<QToolButton*>(name);
        QCOMPARE(b->width(), b->sizeHint().width());
        QVERIFY(b->fontMetrics().horizontalAdvance(b->text()) <= b->width());
    }
    QVERIFY(widths() != QList<int>(6, 90));

    click("LabEN");
    QCOMPARE(widths(), QList<int>(6, 90));
    QCOMPARE(layout->spacing(), 0);
    QCOMPARE(caption("SpeedButton2"), "Add files");
}

void TestLangForm::optionsShowsConfigInLanguage()
{
    click("ImgSV");
    QCOMPARE(m_form->Lang, "SV");
    QCOMPARE(caption("SpeedButton2"), "Lägg till");
    QVERIFY(!m_config->isVisible());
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
    click("LabEN");
    m_form->findChild<QToolButton*>("SpeedButton6")->click();
    QCOMPARE(m_config->findChild<QPushButton*>("Button1")->text(), "Add");
}

void TestLangForm::completedInLanguage()
{
    click("LabFR");
    m_form->AddFile(QString::fromUtf8(KSG_SOURCE_DIR "/README.md"));
    qputenv("KSG_FAKE_SCRIPT", "result start\\tend\\ttext\\n0\\t1000\\tHi\\n");
    QTemporaryDir out;
    m_form->findChild<QLineEdit*>("Edit1")->setText(out.path());
    m_form->findChild<QToolButton*>("SpeedButton7")->click();
    QTRY_COMPARE(m_form->queue()->status(0), "terminé");
    qunsetenv("KSG_FAKE_SCRIPT");
}

void TestLangForm::startsInSavedLanguage()
{
    m_form.reset(); // writes "en"
    QFile f(m_dir.filePath("config.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("\r\n\r\n\r\nPL\r\n");
    f.close();
    m_form = std::make_unique<TForm1>(
        TForm1::Options{KSG_FAKE_ENGINE, m_dir.filePath("config.txt"), {}});
    QCOMPARE(m_form->Lang, "PL");
    QCOMPARE(caption("SpeedButton2"), "Dodaj pliki");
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
    QTRY_COMPARE(m_form->queue()->status(0), "abgeschlossen");
    qunsetenv("KSG_FAKE_SCRIPT");
    m_form->findChild<QToolButton*>("SpeedButton6")->click();
    QVERIFY(m_config->isVisible());
    QCOMPARE(m_config->findChild<QPushButton*>("Button2")->text(), "Entfernen");

    click("LabPL");
    QCOMPARE(m_form->queue()->status(0), "ukończono");
    const QModelIndex cell = m_form->queue()->index(0, QueueModel::StatusColumn);
    QCOMPARE(cell.data().toString(), "ukończono");
    QTRY_COMPARE(m_config->findChild<QPushButton*>("Button2")->text(), "Usuń");
    QTRY_COMPARE(m_picker->windowTitle(), "Język");
    // The output languages show in Polish; the settings keep the English item.
    auto* languages = m_form->findChild<QComboBox*>("ComboBox1");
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
    QTRY_VERIFY(english->hasFocus());
    // Tab goes down the left column: English, German.
    QTest::keyClick(english, Qt::Key_Tab);
    auto* german = m_picker->findChild<QLabel*>("LabDE");
    QTRY_VERIFY(german->hasFocus());
    QTest::keyClick(german, Qt::Key_Return);
    QCOMPARE(m_form->Lang, "DE");
    // On to Spanish, then Polish at the top of the right column, picked with Space.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget()->objectName(), "LabPL");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(m_form->Lang, "PL");
    QVERIFY(m_picker->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!m_picker->isVisible());
}

QTEST_MAIN(TestLangForm)
#include "test_langform.moc"
