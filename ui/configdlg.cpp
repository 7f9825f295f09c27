#include "configdlg.h"

#include "ui_configdlg.h"

#include "contextmenu.h"

#include <QEvent>

TConfigDlg::TConfigDlg(std::unique_ptr<ContextMenu> menu, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TConfigDlg>()),
      m_menu(menu ? std::move(menu) : createContextMenu())
{
    m_ui->setupUi(this);
    retranslate();
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedSize(size());
    connect(m_ui->Button1, &QPushButton::clicked, this, &TConfigDlg::Button1Click);
    connect(m_ui->Button2, &QPushButton::clicked, this, &TConfigDlg::Button2Click);
}

TConfigDlg::~TConfigDlg() = default;

void TConfigDlg::Button1Click()
{
    const ShellResult result = m_menu->add();
    if (!result.ok)
        emit failed(QString::fromStdWString(result.error));
}

void TConfigDlg::Button2Click()
{
    const ShellResult result = m_menu->remove();
    if (!result.ok)
        emit failed(QString::fromStdWString(result.error));
}

void TConfigDlg::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        m_ui->retranslateUi(this);
        retranslate();
    }
    QDialog::changeEvent(event);
}

void TConfigDlg::retranslate()
{
#ifndef Q_OS_WIN
    // The design speaks of Explorer and administrators; on Linux the entry goes into the file
    // managers' menus, for this user alone.
    m_ui->Label1->setText(tr("Add this program to the file manager's context menu"));
    m_ui->Label2->setText(tr("The entry is made for you alone: no administrator rights are "
                             "needed."));
#endif
}
