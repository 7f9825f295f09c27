#include "aboutdialog.h"
#include "ui_aboutdialog.h"

#include "pictures.h"

#include <QLayout>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

// The design's size: the dialog grows taller only when a language's texts need it.
constexpr QSize DesignSize(544, 432);
constexpr int TitlePixels = 21;
constexpr int TextPixels = 13;

void setPixelFont(QWidget* widget, int pixels)
{
    QFont font = widget->font();
    font.setPixelSize(pixels);
    widget->setFont(font);
}

// The height of memo's viewport that shows its whole text at viewportWidth: the lines laid
// out as the editor lays them out, its margins above and below, and the one pixel its scroll
// range keeps free under the text.
int textHeight(const QPlainTextEdit& memo, int viewportWidth)
{
    const QTextDocument* document = memo.document();
    const qreal margin = document->documentMargin();
    qreal height = 2 * margin;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), memo.font());
        layout.setTextOption(document->defaultTextOption());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLeadingIncluded(true);
            line.setLineWidth(viewportWidth - 2 * margin);
            height += line.height();
        }
        layout.endLayout();
    }
    return int(std::ceil(height)) + 1;
}

} // namespace

TAboutDlg::TAboutDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::AboutDlg>())
{
    m_ui->setupUi(this);

    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    m_ui->Image1->setPixmap(
        picturePixmap(QStringLiteral("appicon"), m_ui->Image1->size(), devicePixelRatioF()));

    setPixelFont(m_ui->Label1, TitlePixels);
    setPixelFont(m_ui->Label2, TextPixels);
    setPixelFont(m_ui->Memo1, TextPixels);
    // The credits start where the disclaimer does.
    m_ui->Memo1->document()->setDocumentMargin(0);
    fitTexts();
}

TAboutDlg::~TAboutDlg() = default;

void TAboutDlg::fitTexts()
{
    QPlainTextEdit* memo = m_ui->Memo1;
    const QMargins margins = m_ui->textLayout->contentsMargins();
    const int textWidth =
        DesignSize.width() - m_ui->Panel1->minimumWidth() - margins.left() - margins.right();
    // The title on one line: smaller where the system's font draws it wider than the design's,
    // and on two where even the smallest size is too wide.
    QFont titleFont = m_ui->Label1->font();
    bool fits = false;
    for (int pixels = TitlePixels; pixels > 12 && !fits; --pixels) {
        titleFont.setPixelSize(pixels);
        fits = QFontMetrics(titleFont).horizontalAdvance(m_ui->Label1->text()) <= textWidth;
    }
    m_ui->Label1->setFont(titleFont);
    m_ui->Label1->setWordWrap(!fits);
    memo->setFixedHeight(textHeight(*memo, textWidth - 2 * memo->frameWidth()) +
                         2 * memo->frameWidth());
    // The boxes keep the heights they measured for the texts before; they changed.
    for (QLayout* box : layout()->findChildren<QLayout*>())
        box->invalidate();
    layout()->invalidate();
    const int height =
        std::max(DesignSize.height(), layout()->totalHeightForWidth(DesignSize.width()));
    setFixedSize(DesignSize.width(), height);
    if (m_ui->Image2->height() != height || m_ui->Image2->pixmap().isNull()) {
        m_ui->Image2->resize(m_ui->Panel1->minimumWidth(), height);
        m_ui->Image2->setPixmap(
            picturePixmap(QStringLiteral("aboutside"), m_ui->Image2->size(), devicePixelRatioF()));
    }
}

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
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        fitTexts();
    }
    QDialog::changeEvent(event);
}
