#include "langform.h"

#include "ui_langform.h"

#include "interfacelanguages.h"
#include "pictures.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

#include <span>

TLangForm::TLangForm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TLangForm>())
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // A flag and a name for each language, down the left column, then down the right one,
    // as the languages are read.
    const std::span<const InterfaceLanguage> languages = interfaceLanguages();
    const int rows = (int(languages.size()) + 1) / 2;
    for (int i = 0; i < int(languages.size()); ++i) {
        const QString code = QLatin1String(languages[i].code);
        auto* panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("Panel") + code);
        auto* layout = new QHBoxLayout(panel);
        layout->setSpacing(15);
        layout->setContentsMargins(8, 0, 4, 0);

        auto* flag = new QLabel(panel);
        flag->setObjectName(QStringLiteral("Img") + code);
        flag->setMinimumSize(57, 35);
        flag->setMaximumSize(57, 35);
        flag->setScaledContents(true);
        flag->setCursor(Qt::PointingHandCursor);
        flag->setPixmap(picturePixmap(QStringLiteral("flags/") + QLatin1String(languages[i].flag),
                                      flag->minimumSize(), devicePixelRatioF()));
        layout->addWidget(flag);

        auto* name = new QLabel(panel);
        name->setObjectName(QStringLiteral("Lab") + code);
        name->setMinimumSize(96, 35);
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        name->setCursor(Qt::PointingHandCursor);
        QFont font = name->font();
        font.setPixelSize(16);
        name->setFont(font);
        // The names take the keyboard's focus, so that Tab goes from one language to the
        // next and Return or Space picks it.
        name->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(name);

        m_ui->flagGrid->addWidget(panel, i % rows, i / rows);
        flag->installEventFilter(this);
        name->installEventFilter(this);
        if (!m_names.isEmpty())
            setTabOrder(m_names.constLast(), name);
        m_names << name;
    }
    retranslateNames();
    setStyleSheet(QStringLiteral("QLabel:focus { background: palette(highlight); "
                                 "color: palette(highlighted-text); }"));
}

void TLangForm::retranslateNames()
{
    const std::span<const InterfaceLanguage> languages = interfaceLanguages();
    for (int i = 0; i < m_names.size(); ++i)
        m_names.at(i)->setText(QCoreApplication::translate("TLangForm", languages[i].name));
}

void TLangForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        retranslateNames();
    }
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
    const int count = int(interfaceLanguages().size());
    const int rows = (count + 1) / 2;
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
        return index < rows && index + rows < count ? index + rows : index;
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
