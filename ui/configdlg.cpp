#include "configdlg.h"

#include "ui_configdlg.h"

#include "contextmenu.h"

TConfigDlg::TConfigDlg(std::unique_ptr<ContextMenu> menu, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TConfigDlg>()),
      m_menu(menu ? std::move(menu) : createContextMenu())
{
    m_ui->setupUi(this);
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
