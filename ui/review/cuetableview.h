#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

class ReviewDocument;

// The cue list: one row a cue, the text column edited in place. F2 or Enter edits the text of
// the current cue; in the editor Enter ends the edit, Shift+Enter breaks the line and Esc
// leaves the text as it was. Rows with a problem are marked.
class CueTableView final : public QTableView
{
    Q_OBJECT

public:
    explicit CueTableView(QWidget* parent = nullptr);
    void setDocument(ReviewDocument* document);
    // Sizes the columns to their values and captions (again after a change of language).
    void fitColumns();
    // The current cue's row, -1 when none.
    int currentRow() const;
    // Makes row current and selected, and brings it into sight.
    void selectRow(int row);
    // Whether an editor is open in the list.
    bool isEditing() const { return state() == QAbstractItemView::EditingState; }
    // Opens the text editor on the current cue.
    void editText();
    // The open text editor's cursor position and text, or -1 when no editor is open.
    int editorCursor(QString* text = nullptr) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    ReviewDocument* m_document = nullptr;
};

// The text column's editor (several lines, Enter ends the edit, Shift+Enter breaks the line)
// and its drawing, with the doubtful words marked; the number column's mark of a problem.
class CueTextDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
