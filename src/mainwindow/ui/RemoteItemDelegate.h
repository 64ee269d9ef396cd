#pragma once
// Draws what a plain item cannot: the static text after a name (day mark and status, red
// italics; blue for the root), the weekday after the date, the row marks and the transfer marks.
#include <QHash>
#include <QStyledItemDelegate>

class QTreeView;

namespace tarnwick {

class TMainWindowLogic;
struct TRemoteNode;

class RemoteItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    RemoteItemDelegate(TMainWindowLogic& logic, QTreeView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The display order changed (rows, expansion, sorting): row numbers are counted again.
    void InvalidateRows() { rowsValid_ = false; }

private:
    int RowNumber(const QModelIndex& index) const;
    // The highlight behind a matching name: the whole cell or the matching parts only.
    void PaintHighlight(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                        const TRemoteNode& node) const;

    TMainWindowLogic& logic_;
    QTreeView* view_;
    mutable QHash<const void*, int> rows_;
    mutable bool rowsValid_ = false;
    mutable int lastRow_ = 0;
};

} // namespace tarnwick
