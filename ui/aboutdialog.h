#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class AboutDlg;
}

// The About box: program name, warranty disclaimer and third-party credits, all of it shown
// without scrolling. Fixed size, white, centred on the screen each time it is shown.
class TAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TAboutDlg(QWidget* parent = nullptr);
    ~TAboutDlg() override;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Makes the credits as tall as their text, and the dialog taller than its design where
    // the texts of the language need it.
    void fitTexts();

    std::unique_ptr<Ui::AboutDlg> m_ui;
};
