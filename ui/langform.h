#pragma once

#include <QDialog>
#include <QList>

#include <memory>

class QLabel;

namespace Ui {
class TLangForm;
}

// The language picker: the flag and the name of each interface language (interfacelanguages.h)
// in two columns. A click on either switches the interface language at once; the picker
// stays open. The arrow keys move between the
// names as they stand in the grid, Return or Space picks the focused one.
class TLangForm : public QDialog
{
    Q_OBJECT

public:
    explicit TLangForm(QWidget* parent = nullptr);
    ~TLangForm() override;

    // The click handler of every flag and name: the code is the control's name without its
    // "Img" or "Lab" prefix.
    void LabENClick(QObject* Sender);
    // Puts the keyboard's focus on the name of a language code ("en" counts as "EN").
    void focusLanguage(const QString& code);

signals:
    void languageChosen(const QString& code);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The name that an arrow key moves to from the name at index; index itself at an edge.
    static int arrowTarget(int index, int key);
    // Each name in the interface language.
    void retranslateNames();

    std::unique_ptr<Ui::TLangForm> m_ui;
    QList<QLabel*> m_names; // in reading order: down the left column, then the right one
};
