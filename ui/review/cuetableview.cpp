/*
 * A table of cues over a ReviewDocument, with one delegate that serves both the text column and
 * the number column. The view decides which cell an Enter or F2 opens. It reports the open
 * editor's text and cursor, finding the editor either as the cell's widget or by the object name
 * the delegate gives it. The delegate builds a multi-line editor and fills it only once. It writes
 * back only a changed text, and filters the editor's own keys to commit, break a line or revert.
 * Painting marks the words listed by DoubtfulWordsRole in the text column. It draws a bar in the
 * number column when ProblemsRole holds any text.
 */
#include "cuetableview.h"

#include "cuewords.h"
#include "reviewdocument.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

CueTableView::CueTableView(QWidget* parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("cueTable"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // With AnyKeyPressed, typing into a selected cell opens that cell's editor. This is how the
    // time columns are edited without Enter.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setWordWrap(true);
    setAlternatingRowColors(true);
    verticalHeader()->hide();
    // Rows as high as two lines of text: the common cue, and a fixed height keeps thousands
    // of rows cheap to lay out.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // For example, a line spacing of 16 pixels gives rows 16 * 2 + 6 = 38 pixels high.
    verticalHeader()->setDefaultSectionSize(fontMetrics().lineSpacing() * 2 + 6);
    horizontalHeader()->setStretchLastSection(true);
    // A single delegate is made, with the view as its parent. paint checks the column itself, so
    // it can serve both columns.
    auto* delegate = new CueTextDelegate(this);
    setItemDelegateForColumn(ReviewDocument::TextColumn, delegate);
    setItemDelegateForColumn(ReviewDocument::NumberColumn, delegate);
}

void CueTableView::setDocument(ReviewDocument* document)
{
    m_document = document;
    // The model goes in before fitColumns, because the header has no sections to size until the
    // model gives it columns.
    setModel(document);
    fitColumns();
}

void CueTableView::fitColumns()
{
    // Each column as wide as its widest value or its caption, whichever is wider.
    auto* header = horizontalHeader();
    const QFontMetrics metrics = fontMetrics();
    // Samples use the widest form of each column's values, so that the widths do not depend on
    // which cues are loaded.
    const QList<std::pair<int, QString>> widest = {
        {ReviewDocument::NumberColumn, QStringLiteral("00000")},
        {ReviewDocument::StartColumn, QStringLiteral("0:00:00.000")},
        {ReviewDocument::EndColumn, QStringLiteral("0:00:00.000")},
        {ReviewDocument::DurationColumn, QStringLiteral("000.000")},
        {ReviewDocument::SpeedColumn, QStringLiteral("000.000")}};
    // Each section is the sample's width plus 16, or the caption's size hint if that is wider. If
    // "0:00:00.000" measures 70 pixels, the section is 86 unless the caption needs more. A longer
    // translated caption can win this way, which is why the columns are fitted again on a change
    // of language.
    for (const auto& [column, sample] : widest)
        header->resizeSection(column, std::max(metrics.horizontalAdvance(sample) + 16,
                                               header->sectionSizeHint(column)));
}

int CueTableView::currentRow() const
{
    const QModelIndex index = currentIndex();
    // Callers test for the -1 of "no current cue" with row < 0.
    return index.isValid() ? index.row() : -1;
}

void CueTableView::selectRow(int row)
{
    // A missing document, a negative row or a row past the last cue is ignored without a message.
    // Callers that may pass cueCount() - 1 on an empty list rely on this.
    if (!m_document || row < 0 || row >= m_document->cueCount())
        return;
    // The column the user is in is kept, so that following playback or the waveform does not pull
    // them out of a time column. With no current cell, the text column is used.
    const int column =
        currentIndex().isValid() ? currentIndex().column() : int(ReviewDocument::TextColumn);
    const QModelIndex index = m_document->index(row, column);
    // With SelectRows and SingleSelection, making the cell current also selects its whole row and
    // nothing else.
    setCurrentIndex(index);
    scrollTo(index);
}

void CueTableView::editText()
{
    const int row = currentRow();
    if (!m_document || row < 0)
        return;
    // The text column is always used, whatever column was current. It is made current first so
    // that edit() opens on the cell the user sees as current.
    const QModelIndex index = m_document->index(row, ReviewDocument::TextColumn);
    setCurrentIndex(index);
    edit(index);
}

int CueTableView::editorCursor(QString* text) const
{
    const QModelIndex index = currentIndex();
    // This reads only while the view is in its editing state. The state alone does not say which
    // widget is the editor.
    if (!index.isValid() || state() != QAbstractItemView::EditingState)
        return -1;
    // When no index widget is set on the cell, the editor is found among the view's children by
    // the name createEditor gives it.
    auto* editor = qobject_cast<QPlainTextEdit*>(indexWidget(index));
    if (!editor)
        editor = findChild<QPlainTextEdit*>(QStringLiteral("cueTextEditor"));
    if (!editor)
        return -1;
    if (text)
        *text = editor->toPlainText();
    // The position counts characters of the same plain text that is returned, which is what a
    // split at the cursor needs.
    return editor->textCursor().position();
}

void CueTableView::keyPressEvent(QKeyEvent* event)
{
    // Enter edits the text, as F2 does; the time columns are edited by typing into them.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        state() != QAbstractItemView::EditingState && event->modifiers() == Qt::NoModifier) {
        const QModelIndex index = currentIndex();
        // On Start or End, Enter opens that time cell's own editor. On any other column (number,
        // duration, speed, text), it opens the text.
        if (index.isValid() && (index.column() == ReviewDocument::StartColumn ||
                                index.column() == ReviewDocument::EndColumn))
            edit(index);
        else
            editText();
        event->accept();
        return;
    }
    // On a time column, F2 falls through to the base class, whose EditKeyPressed trigger opens the
    // time cell's editor.
    if (event->key() == Qt::Key_F2 && state() != QAbstractItemView::EditingState) {
        const QModelIndex index = currentIndex();
        if (index.isValid() && index.column() != ReviewDocument::StartColumn &&
            index.column() != ReviewDocument::EndColumn) {
            editText();
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

QWidget* CueTextDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                       const QModelIndex&) const
{
    // The parent passed in by the view makes the editor one of the view's children, which is what
    // the findChild fallback in editorCursor depends on.
    auto* editor = new QPlainTextEdit(parent);
    editor->setObjectName(QStringLiteral("cueTextEditor"));
    editor->setAccessibleName(tr("Cue text"));
    // Tab moves the focus out instead of typing a tab into the cue.
    editor->setTabChangesFocus(true);
    editor->setFrameShape(QFrame::NoFrame);
    // The delegate filters its own editor's keys. createEditor is const, but installEventFilter
    // needs a non-const filter object.
    editor->installEventFilter(const_cast<CueTextDelegate*>(this));
    return editor;
}

void CueTextDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    auto* text = static_cast<QPlainTextEdit*>(editor);
    // Set once: a change of the cue while typing (playback moving on) must not reset the text.
    if (text->property("ksgFilled").toBool())
        return;
    text->setProperty("ksgFilled", true);
    text->setPlainText(index.data(Qt::EditRole).toString());
    // The cursor goes to the end, so typing carries on after the existing text.
    text->moveCursor(QTextCursor::End);
}

void CueTextDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                   const QModelIndex& index) const
{
    const QString text = static_cast<QPlainTextEdit*>(editor)->toPlainText();
    // An edit that changed nothing makes no setData call on the model.
    if (text != index.data(Qt::EditRole).toString())
        model->setData(index, text, Qt::EditRole);
}

void CueTextDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex&) const
{
    // At least three lines high, so that a line break typed stays in sight.
    QRect rect = option.rect;
    // For a 38-pixel row and a line spacing of 16, the height is max(38, 56) = 56. The editor then
    // reaches over part of the next row.
    rect.setHeight(std::max(rect.height(), option.fontMetrics.lineSpacing() * 3 + 8));
    editor->setGeometry(rect);
}

bool CueTextDelegate::eventFilter(QObject* watched, QEvent* event)
{
    auto* editor = qobject_cast<QPlainTextEdit*>(watched);
    if (editor && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift is tested before the plain case. The line break is inserted here, and
            // returning true keeps the editor's own handling from running.
            if (key->modifiers() & Qt::ShiftModifier) {
                editor->insertPlainText(QStringLiteral("\n"));
                return true;
            }
            // The keypad's Enter carries KeypadModifier, so it counts as plain here. Ctrl+Enter
            // and similar keys fall through to the base filter.
            if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
                // commitData comes first, so setModelData reads the editor before closeEditor
                // takes it away.
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                return true;
            }
        }
        if (key->key() == Qt::Key_Escape) {
            // No commitData is sent, so the typed text is dropped.
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            return true;
        }
    }
    // The base filter handles the remaining keys, Tab among them, and the loss of focus.
    return QStyledItemDelegate::eventFilter(watched, event);
}

void CueTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const auto* document = qobject_cast<const ReviewDocument*>(index.model());
    // Standard painting is used for another model, an empty list of doubtful words, or any column
    // but the text.
    const QList<int> doubtful = index.data(ReviewDocument::DoubtfulWordsRole).value<QList<int>>();
    if (!document || doubtful.isEmpty() || index.column() != ReviewDocument::TextColumn) {
        QStyledItemDelegate::paint(painter, opt, index);
    } else {
        // The words the engine was unsure of stand out from the rest of the text.
        const TDialog& cue = document->cue(index.row());
        // starts is indexed by word, and each entry is used as that word's first character in the
        // cue's text.
        const std::vector<qsizetype> starts = wordPositions(cue.Text, cue.words);
        const QString text = opt.text;
        // With its text cleared, the style draws the cell's background, selection and focus
        // without the text. The text is then laid out and drawn by the QTextDocument.
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        QTextDocument layout;
        layout.setDocumentMargin(0);
        layout.setDefaultFont(opt.font);
        layout.setPlainText(text);
        QTextCharFormat plain;
        // The base colour follows the selection, so the unmarked words stay readable on the
        // highlight.
        plain.setForeground(opt.palette.color(
            opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        QTextCursor all(&layout);
        all.select(QTextCursor::Document);
        all.mergeCharFormat(plain);
        QTextCharFormat marked;
        marked.setBackground(QColor(255, 214, 102));
        marked.setForeground(Qt::black);
        marked.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        marked.setUnderlineColor(QColor(200, 80, 0));
        for (int word : doubtful) {
            // Each index is checked against both starts and words, since the two lists can differ
            // in length. Out-of-range indexes are skipped.
            if (word < 0 || static_cast<size_t>(word) >= starts.size() || word >= cue.words.size())
                continue;
            QTextCursor cursor(&layout);
            cursor.setPosition(static_cast<int>(starts[word]));
            // The end is clamped to the text. For a 10-character text, a word at 7 with 5
            // characters is marked from 7 to 10.
            cursor.setPosition(static_cast<int>(std::min<qsizetype>(
                                   starts[word] + cue.words[word].text.size(), text.size())),
                               QTextCursor::KeepAnchor);
            cursor.mergeCharFormat(marked);
        }
        const QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
        layout.setTextWidth(room.width());
        painter->save();
        painter->setClipRect(room);
        // The text is centred vertically. A 16-high layout in a room 30 high starts 7 pixels down.
        // A layout taller than the room starts at its top and is cut by the clip.
        const double top = room.top() + std::max(0.0, (room.height() - layout.size().height()) / 2);
        painter->translate(room.left(), top);
        layout.drawContents(painter);
        painter->restore();
    }
    // A cue with a problem is marked by a bar beside its number, besides its tooltip.
    if (index.column() == ReviewDocument::NumberColumn &&
        !index.data(ReviewDocument::ProblemsRole).toStringList().isEmpty()) {
        painter->save();
        painter->fillRect(QRect(opt.rect.left(), opt.rect.top(), 4, opt.rect.height()),
                          QColor(220, 120, 0));
        painter->restore();
    }
}
