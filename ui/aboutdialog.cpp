#include "aboutdialog.h"
#include "ui_aboutdialog.h"

#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>

namespace {

// Renders an SVG at the label's size and the screen's pixel density, so the picture
// stays sharp instead of being scaled up from the file's nominal size.
QPixmap svgPixmap(const QString& path, QSize size, qreal dpr)
{
    QPixmap pixmap(size * dpr);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(dpr);
    return pixmap;
}

void setPixelFont(QWidget* widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

} // namespace

// Resources compiled into a static library are only linked in when referenced.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

TAboutDlg::TAboutDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AboutDlg>())
{
    initResources();
    m_ui->setupUi(this);

    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(544, 432);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    const qreal dpr = devicePixelRatioF();
    m_ui->Image2->setPixmap(
        svgPixmap(QStringLiteral(":/resources/aboutside.svg"), m_ui->Image2->size(), dpr));
    m_ui->Image1->setPixmap(
        svgPixmap(QStringLiteral(":/resources/appicon.svg"), m_ui->Image1->size(), dpr));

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
