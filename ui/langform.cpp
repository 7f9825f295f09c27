#include "langform.h"

#include "ui_langform.h"

#include <QLabel>
#include <QMouseEvent>

TLangForm::TLangForm(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::TLangForm>())
{
    Q_INIT_RESOURCE(resources);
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
