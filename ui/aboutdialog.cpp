#include "aboutdialog.h"
#include "ui_aboutdialog.h"

#include "pictures.h"

#include <QScreen>

namespace {

void setPixelFont(QWidget* widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

} // namespace

TAboutDlg::TAboutDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AboutDlg>())
{
    m_ui->setupUi(this);

    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(544, 432);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    const qreal dpr = devicePixelRatioF();
    m_ui->Image2->setPixmap(picturePixmap(QStringLiteral("aboutside"), m_ui->Image2->size(), dpr));
    m_ui->Image1->setPixmap(picturePixmap(QStringLiteral("appicon"), m_ui->Image1->size(), dpr));

    setPixelFont(m_ui->Label1, 21);
    setPixelFont(m_ui->Label2, 12);
    setPixelFont(m_ui->Memo1, 12);
}

TAboutDlg::~TAboutDlg() = default;

void TAboutDlg::showEvent(QShowEvent* event)
{
    if (const QScreen* s = screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void TAboutDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QDialog::changeEvent(event);
}
