/*
 * Paints the remote views' extra marks over the default item painting. The row-mark column gets
 * its 1-based row number, a focus arrow and a bookmark flag; matching names get a keyword
 * highlight behind them; and after the normal text comes the static text or weekday in italics,
 * with a sliding arrow for transfers. Row numbers come from a cache keyed by each node's internal
 * pointer, which is built by walking the view and kept until InvalidateRows is called.
 */
#include "mainwindow/ui/RemoteItemDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QTreeView>

#include "client/RemoteDisplay.h"
#include "client/TFileSelectCondition.h"
#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/remote/RowBookmarks.h"
#include "mainwindow/ui/RemoteTreeModel.h"

namespace tarnwick {

RemoteItemDelegate::RemoteItemDelegate(TMainWindowLogic& logic, QTreeView* view)
    : QStyledItemDelegate(view), logic_(logic), view_(view) {}

int RemoteItemDelegate::RowNumber(const QModelIndex& index) const {
    // Walks the visible rows top to bottom with indexBelow, so the children of collapsed folders
    // get no number, and an index missing from the walk gets 0. The walk runs once per
    // invalidation, not once per painted cell.
    if (!rowsValid_) {
        rows_.clear();
        int number = 0;
        const QAbstractItemModel* model = view_->model();
        for (QModelIndex i = model ? model->index(0, 0) : QModelIndex(); i.isValid();
             i = view_->indexBelow(i))
            rows_.insert(i.internalPointer(), ++number);
        lastRow_ = number;
        rowsValid_ = true;
    }
    return rows_.value(index.internalPointer(), 0);
}

QSize RemoteItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The model gives static text only in the name column and a weekday only in the date column,
    // so at most one of the two adds width here.
    const QString extra = index.data(RemoteTreeModel::StaticTextRole).toString() +
                          index.data(RemoteTreeModel::WeekdayRole).toString();
    if (!extra.isEmpty())
        size.rwidth() += option.fontMetrics.horizontalAdvance(extra) + 8;
    return size;
}

void RemoteItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const TRemoteNode* node = RemoteTreeModel::NodeOf(index);
    if (index.column() == kColRowMark && node) {
        painter->fillRect(option.rect, QColor(0xF4, 0xF4, 0xF4));
        const int number = RowNumber(index);
        // Focus is compared by node pointer, so the mark shows on the focused row whichever of its
        // columns holds the current index.
        const bool focused = view_->currentIndex().isValid() &&
                             view_->currentIndex().internalPointer() == index.internalPointer();
        QString text = QString::fromStdString(RowMarkText(number, focused, logic_.Options().RowMarkSpace));
        if (focused)
            text = QStringLiteral("▶") + text;
        // save and restore keep the changed pen and font from leaking into later cells drawn with
        // the same painter.
        painter->save();
        painter->setPen(QColor(0x99, 0x99, 0xCC));
        painter->drawText(option.rect, Qt::AlignCenter, text);
        // A row bookmark: its number in a small flag in the right 16 pixels of the cell.
        if (const int mark = RowBookmarkOf(node->Attr); mark >= 0) {
            const QRect flag(option.rect.right() - 15, option.rect.top() + 1, 15, option.rect.height() - 2);
            painter->fillRect(flag, QColor(0xFF, 0x99, 0x33));
            painter->setPen(Qt::white);
            QFont font = option.font;
            font.setBold(true);
            painter->setFont(font);
            painter->drawText(flag, Qt::AlignCenter, QString::number(mark));
        }
        painter->restore();
        return;
    }
    // The highlight is drawn before the default painting, so the item's text lands on top of it.
    if (index.column() == kColName && node && logic_.Options().IsEnableHighLight)
        PaintHighlight(painter, option, index, *node);
    QStyledItemDelegate::paint(painter, option, index);
    const QString extra = index.column() == kColName ? index.data(RemoteTreeModel::StaticTextRole).toString()
                                                     : index.data(RemoteTreeModel::WeekdayRole).toString();
    // A cell with no extra text skips the second pass, except for a transferring name, which still
    // needs its arrow.
    if (extra.isEmpty() && !(index.column() == kColName && node &&
                             (node->Attr.Flags & (kFileFlagDownloading | kFileFlagUploading))))
        return;

    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const int textWidth = opt.fontMetrics.horizontalAdvance(opt.text);
    QRect extraRect = textRect;
    // The extra text starts 4 pixels after the item text, clamped to the text rectangle's right
    // edge so that the rectangle never turns negative.
    extraRect.setLeft(std::min(textRect.right(), textRect.left() + textWidth + 4));

    painter->save();
    QFont font = opt.font;
    font.setItalic(true);
    painter->setFont(font);
    if (index.column() == kColName) {
        const bool isRoot = node && node->Attr.Name == "/" && !index.parent().isValid();
        painter->setPen(isRoot ? QColor(Qt::blue) : QColor(Qt::red));
        // A transferring file or a folder with a transfer inside gets an arrow before its static
        // text; the animation phase slides it while the transfer runs.
        if (node && (node->Attr.Flags & (kFileFlagDownloading | kFileFlagUploading))) {
            const bool down = node->Attr.Flags & kFileFlagDownloading;
            const int phase = node->IsFolder()
                                  ? 0
                                  : logic_.Transfer().AnimationPhase() % std::max(1, opt.rect.height() / 2);
            QRect arrow = extraRect;
            arrow.translate(0, down ? phase - 2 : 2 - phase);
            painter->drawText(arrow, Qt::AlignLeft | Qt::AlignVCenter,
                              down ? QStringLiteral("↓") : QStringLiteral("↑"));
            // The static text then moves right, past the arrow and a space.
            extraRect.setLeft(extraRect.left() + opt.fontMetrics.horizontalAdvance(QStringLiteral("↓ ")));
        }
    } else {
        painter->setPen(QColor(0x99, 0x33, 0x00));
    }
    painter->drawText(extraRect, Qt::AlignLeft | Qt::AlignVCenter,
                      opt.fontMetrics.elidedText(extra, Qt::ElideRight, std::max(0, extraRect.width())));
    painter->restore();
}

void RemoteItemDelegate::PaintHighlight(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index, const TRemoteNode& node) const {
    const TWindowOptions& o = logic_.Options();
    // The root row is never highlighted.
    if (node.Attr.Name == "/" && !index.parent().isValid())
        return;
    const TFileSelectCondition condition = HighlightCondition(o);
    if (!MatchFileCondition(node.Attr, condition, true))
        return;
    const int c = o.HighLightColor; // 0x00BBGGRR
    // Example: 0x0033CCFF gives red 0xFF, green 0xCC and blue 0x33.
    const QColor colour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    // A match without a keyword has no parts to mark, so it falls back to filling the whole cell.
    if (o.HighLightOption == 0 || condition.Key.empty()) {
        painter->fillRect(option.rect, colour);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    // Approximates where the style starts drawing the text: the text rectangle's left edge plus
    // the focus-frame margin and one pixel.
    const int left = textRect.left() + style->pixelMetric(QStyle::PM_FocusFrameHMargin, &opt, widget) + 1;
    const std::string& name = node.Attr.Name;
    for (const auto& [start, length] : KeywordRanges(name, condition.Key)) {
        // Each range is taken as a byte range of the UTF-8 name. The decoded text before it gives
        // its x offset, and the decoded part gives its width.
        const QString before = QString::fromUtf8(name.data(), static_cast<qsizetype>(start));
        const QString part = QString::fromUtf8(name.data() + start, static_cast<qsizetype>(length));
        const int x = left + opt.fontMetrics.horizontalAdvance(before);
        painter->fillRect(QRect(x, option.rect.top() + 1, opt.fontMetrics.horizontalAdvance(part),
                                option.rect.height() - 2),
                          colour);
    }
}

} // namespace tarnwick
