#include "pathdelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

QString elidedPath(const QString& path, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(path) <= width)
        return path;
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString ellipsis(QChar(0x2026));
    const QString name = path.mid(slash + 1);
    const QString tail = slash >= 0 ? path.mid(slash) : name; // the name with its separator
    if (metrics.horizontalAdvance(ellipsis + tail) > width)
        return metrics.elidedText(name, Qt::ElideMiddle, width);
    // As much of the folders as fits before the name, from its end: the most characters
    // that fit, found by halving.
    const QString folders = path.left(slash);
    qsizetype keep = 0;
    qsizetype tooMany = folders.size() + 1;
    while (tooMany - keep > 1) {
        const qsizetype mid = (keep + tooMany) / 2;
        if (metrics.horizontalAdvance(ellipsis + folders.right(mid) + tail) <= width)
            keep = mid;
        else
            tooMany = mid;
    }
    // A character of two UTF-16 units is kept whole or not at all.
    if (keep > 0 && keep < folders.size() && folders.at(folders.size() - keep).isLowSurrogate())
        --keep;
    return ellipsis + folders.right(keep) + tail;
}

void PathDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // On one line: a path broken at a separator would push the name out of the cell.
    option->features &= ~QStyleOptionViewItem::WrapText;
    if (option->rect.width() <= 0)
        return; // measured for its size, not drawn
    const QStyle* style = option->widget ? option->widget->style() : QApplication::style();
    // The room the style leaves for the text: its text rectangle less the margin it keeps on
    // either side.
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, option, option->widget);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, option, option->widget) + 1;
    option->text = elidedPath(option->text, option->fontMetrics, textRect.width() - 2 * margin);
    option->textElideMode = Qt::ElideNone;
}
