#pragma once

#include <QString>
#include <QStyledItemDelegate>

class QFontMetrics;

// A path shortened to width pixels so that its file name stays whole: the folders give way
// first, from the left ("…/talks/Lecture 3.mp4"); only a name too long by itself is cut,
// in its middle, keeping its extension.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width);

// Shows paths shortened as elidedPath does, on one line.
class PathDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The text as the cell shows it, for painting and measuring alike.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
