#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TLangForm;
}

// The language picker: ten flags with their names. A click on either switches the
// interface language at once; the picker stays open.
class TLangForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLangForm(QWidget* parent = nullptr);
    ~TLangForm() override;

    // The click handler of all twenty flags and names: the code is the control's name
    // without its "Img" or "Lab" prefix.
    void LabENClick(QObject* Sender);

signals:
    void languageChosen(const QString& code);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TLangForm> m_ui;
};
