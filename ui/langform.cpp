#include "langform.h"

#include "ui_langform.h"

#include "pictures.h"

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
        } else {
            // The Dutch entry keeps its code NO but shows the Dutch flag.
            const QString code = name.mid(3).toLower();
            const QString flag = code == QStringLiteral("no") ? QStringLiteral("nl") : code;
            label->setPixmap(
                picturePixmap(QStringLiteral("flags/") + flag, label->size(), devicePixelRatioF()));
        }
        label->installEventFilter(this);
    }
}

TLangForm::~TLangForm() = default;

bool TLangForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        LabENClick(watched);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TLangForm::LabENClick(QObject* Sender)
{
    const QString code = Sender->objectName().mid(3, 2);
    if (code.size() == 2)
        emit languageChosen(code);
}
