#pragma once

#include "contextmenu.h"
#include "shaping.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TConfigDlg;
}

// Adds the program to, or removes it from, the file manager's context menu of the seven
// media types, telling whether the entry is there and what a click did; and shows the
// subtitle layout: the window owns the layout, the dialog shows it and tells each change.
class TConfigDlg : public QDialog
{
    Q_OBJECT

public:
    // menu: the integration to drive; the platform's own when null.
    explicit TConfigDlg(std::unique_ptr<ContextMenu> menu = {}, QWidget* parent = nullptr);
    ~TConfigDlg() override;

    void Button1Click(); // Add
    void Button2Click(); // Remove

    // Shows the layout without telling it back.
    void setSubtitleLayout(const ShapingRules& rules);
    ShapingRules subtitleLayout() const;

    // Shows the engine chosen (empty: the built-in one) without telling it back.
    void setEnginePath(const QString& path);
    QString enginePath() const { return m_enginePath; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

signals:
    // A failure the user must hear about, for the standard error box.
    void failed(const QString& message);
    // The user changed the subtitle layout.
    void subtitleLayoutChanged(const ShapingRules& rules);
    // The user chose another engine; empty for the built-in one.
    void enginePathChanged(const QString& path);

private:
    // What the line below the buttons says: where the entry stands, or what a click did.
    enum class MenuNote
    {
        State,
        Added,
        Removed
    };

    // The texts that differ by platform, in the interface language.
    void retranslate();
    // Asks the integration whether the entry is there; a change of it drops the note.
    void refreshMenuState();
    // The buttons and the line below them, from the state and the note.
    void showMenuState();
    // Asks for the engine program and tells the choice.
    void chooseEngine();
    // The engine's line and buttons, from the path chosen.
    void showEngine();
    // As tall as its texts need at its width.
    void fitHeight();

    std::unique_ptr<Ui::TConfigDlg> m_ui;
    std::unique_ptr<ContextMenu> m_menu;
    bool m_installed = false;
    MenuNote m_note = MenuNote::State;
    ShapingRules m_layout;
    bool m_showing = false; // while the controls are set from the window
    QString m_enginePath;
};
