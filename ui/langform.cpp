#include "langform.h"

#include "ui_langform.h"

#include "pictures.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

TLangForm::TLangForm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TLangForm>())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    for (QLabel* label : findChildren<QLabel*>()) {
        const QString name = label->objectName();
        if (!name.startsWith(QStringLiteral("Img")) && !name.startsWith(QStringLiteral("Lab")))
            continue;
        if (name.startsWith(QStringLiteral("Lab"))) {
            QFont font = label->font();
            font.setPixelSize(16);
            label->setFont(font);
            // The names take the keyboard's focus, so that Tab goes from one language to
            // the next and Return or Space picks it.
            label->setFocusPolicy(Qt::StrongFocus);
        } else {
            // The Dutch entry keeps its code NO but shows the Dutch flag.
            const QString code = name.mid(3).toLower();
            const QString flag = code == QStringLiteral("no") ? QStringLiteral("nl") : code;
            label->setPixmap(picturePixmap(QStringLiteral("flags/") + flag, label->minimumSize(),
                                           devicePixelRatioF()));
        }
        label->installEventFilter(this);
    }
    // Down the left column, then down the right one, as the languages are read.
    for (const char* code : {"EN", "DE", "FR", "IT", "ES", "PL", "CS", "SK", "NO", "SV"}) {
        auto* label = findChild<QLabel*>(QStringLiteral("Lab") + QLatin1String(code));
        if (!m_names.isEmpty())
            setTabOrder(m_names.constLast(), label);
        m_names << label;
    }
    setStyleSheet(QStringLiteral("QLabel:focus { background: palette(highlight); "
                                 "color: palette(highlighted-text); }"));
}

void TLangForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        m_ui->retranslateUi(this);
    QDialog::changeEvent(event);
}

TLangForm::~TLangForm() = default;

bool TLangForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        LabENClick(watched);
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            LabENClick(watched);
            return true;
        }
        const int index = m_names.indexOf(watched);
        if (index >= 0 && (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up ||
                           key == Qt::Key_Down)) {
            m_names.at(arrowTarget(index, key))->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TLangForm::focusLanguage(const QString& code)
{
    if (auto* label = findChild<QLabel*>(QStringLiteral("Lab") + code.toUpper()))
        label->setFocus(Qt::OtherFocusReason);
}

int TLangForm::arrowTarget(int index, int key)
{
    const int count = 10;
    const int rows = count / 2;
    switch (key) {
    // Up and Down follow the reading order, from the foot of the left column to the head of
    // the right one and round from the last language to the first, as Tab does.
    case Qt::Key_Up:
        return (index + count - 1) % count;
    case Qt::Key_Down:
        return (index + 1) % count;
    // Left and Right cross to the other column in the same row, and stop at the edge.
    case Qt::Key_Left:
        return index >= rows ? index - rows : index;
    case Qt::Key_Right:
        return index < rows ? index + rows : index;
    default:
        return index;
    }
}

void TLangForm::LabENClick(QObject* Sender)
{
    const QString code = Sender->objectName().mid(3, 2);
    if (code.size() == 2)
        emit languageChosen(code);
}
