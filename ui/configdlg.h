#pragma once

#include "contextmenu.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TConfigDlg;
}

// Adds the program to, or removes it from, the file manager's context menu of the seven
// media types. It keeps no state of its own.
class TConfigDlg : public QDialog
{
    Q_OBJECT

public:
    // menu: the integration to drive; the platform's own when null.
    explicit TConfigDlg(std::unique_ptr<ContextMenu> menu = {}, QWidget* parent = nullptr);
    ~TConfigDlg() override;

    void Button1Click(); // Add
    void Button2Click(); // Remove

protected:
    void changeEvent(QEvent* event) override;

signals:
    // A failure the user must hear about, for the standard error box.
    void failed(const QString& message);

private:
    // The texts that differ by platform, in the interface language.
    void retranslate();

    std::unique_ptr<Ui::TConfigDlg> m_ui;
    std::unique_ptr<ContextMenu> m_menu;
};
