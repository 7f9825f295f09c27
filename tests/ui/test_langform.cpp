#include "configdlg.h"
#include "contextmenu.h"
#include "langform.h"
#include "mainwindow.h"
#include "memoryregistry.h"
#include "queuemodel.h"

#include "testpaths.h"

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
    QCOMPARE(m_config->windowTitle(), "Konfiguration");
    QCOMPARE(m_config->findChild<QLabel*>("Label1")->text(),
             "Lägg till alternativet i Utforskarens snabbmeny");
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

QTEST_MAIN(TestLangForm)
#include "test_langform.moc"
