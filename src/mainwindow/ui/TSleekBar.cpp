/*
 * Draws a strip of clickable action labels beside the name of the remote view's row the mouse
 * rests on. An event filter on the view's viewport watches the mouse; once it stays still long
 * enough, a single-shot timer shows the bar for the row under the last position. ShowForRow picks
 * the row's actions, lays them out in rects_ and places the bar, and a left click on one emits
 * actionClicked with the row and the action. Moving off the row, scrolling, or inserting,
 * removing, resetting or relayouting the model's rows hides it, as does leaving both the rows and
 * the bar.
 */
#include "mainwindow/ui/TSleekBar.h"

#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include "mainwindow/TMainWindowLogic.h"
#include "mainwindow/remote/SleekMenu.h"
#include "mainwindow/ui/RemoteTreeModel.h"
#include "mainwindow/ui/RemoteTreeView.h"

namespace tarnwick {

namespace {
// Space before the first label and after each one. With labels 30 and 40 wide, the rects start at
// x 10 and 50 and the bar is 100 wide.
constexpr int kMargin = 10;
}

// A child of the viewport, so its geometry is in the same coordinates as indexAt and visualRect.
TSleekBar::TSleekBar(TMainWindowLogic& logic, RemoteTreeView* view, std::function<bool(int)> available)
    : QWidget(view->viewport()), logic_(logic), view_(view), available_(std::move(available)) {
    setObjectName(view->objectName() + QStringLiteral("SleekBar"));
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    hide();
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        const QModelIndex index = view_->indexAt(restPos_);
        ShowForRow(index.isValid() ? RemoteTreeModel::NodeOf(index) : nullptr);
    });
    // Without tracking, the viewport sends moves only while a button is down.
    view->viewport()->setMouseTracking(true);
    view->viewport()->installEventFilter(this);
    // Rows move under a still mouse: the bar goes with any scroll or change of the rows.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &TSleekBar::HideBar);
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TSleekBar::HideBar);
    for (auto signal : {&QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsInserted})
        connect(view->model(), signal, this, &TSleekBar::HideBar);
    connect(view->model(), &QAbstractItemModel::modelAboutToBeReset, this, &TSleekBar::HideBar);
    connect(view->model(), &QAbstractItemModel::layoutAboutToBeChanged, this, &TSleekBar::HideBar);
}

bool TSleekBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove: {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            const QModelIndex index = view_->indexAt(pos);
            // Moving off the shown row hides the bar right away.
            if (isVisible() && (!index.isValid() || RemoteTreeModel::NodeOf(index) != row_))
                HideBar();
            // With the menu switched off or a button held, a pending show is cancelled.
            if (!logic_.Options().IsEnableSleekMenu ||
                static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton) {
                timer_.stop();
                break;
            }
            restPos_ = pos;
            // Each move restarts the timer, so it fires only once the mouse has stayed still for
            // the delay (at least 1 ms).
            if (!isVisible())
                timer_.start(std::max(1, logic_.Options().ShowSleekMenuWhenStay));
            break;
        }
        case QEvent::Leave:
            // Leaving the rows for the bar itself keeps it.
            timer_.stop();
            // The bar's geometry and the mapped cursor are both in viewport coordinates.
            if (!geometry().contains(view_->viewport()->mapFromGlobal(QCursor::pos())))
                HideBar();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::Wheel:
            timer_.stop();
            break;
        default:
            break;
        }
    }
    // The event is always passed on; the filter never consumes it.
    return QWidget::eventFilter(watched, event);
}

void TSleekBar::ShowForRow(TRemoteNode* node) {
    // Any earlier bar goes first; each early return below leaves it hidden.
    HideBar();
    if (!node || !logic_.Options().IsEnableSleekMenu)
        return;
    const QModelIndex index = view_->Model()->IndexOf(node, 0);
    if (!index.isValid())
        return;
    actions_.clear();
    // An empty available_ keeps every action.
    for (int a : SleekActionsFor(node->Attr, view_->ViewId() == kFileList, SleekSwitches(logic_.Options())))
        if (!available_ || available_(a))
            actions_ << a;
    if (actions_.isEmpty())
        return;
    // row_ is set only once there is something to show.
    row_ = node;
    // Right of the name's text, inside the row.
    const QRect cell = view_->visualRect(index);
    const QFontMetrics fm = view_->fontMetrics();
    // The name starts after the icon and the item's text margins.
    QStyle* st = view_->style();
    const int icon = view_->iconSize().isValid() ? view_->iconSize().width()
                                                 : st->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view_);
    const int textMargin = st->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
    // An estimate of where the name's text ends. With cell left 0, icon 16, margins 2 and text 60
    // wide, this is 0 + 16 + 4 + 6 + 60 = 86.
    const int nameRight = cell.left() + icon + 4 + 2 * textMargin +
                          fm.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    rects_.clear();
    int x = kMargin;
    for (int a : actions_) {
        const int w = fm.horizontalAdvance(QString::fromUtf8(SleekActionText(a)));
        rects_ << QRect(x, 0, w, cell.height());
        x += w + kMargin;
    }
    // The bar starts where the name ends but is pulled left to fit, never past 0. With a viewport
    // 400 wide, a bar 100 wide and a name ending at 350, it starts at 300.
    setGeometry(std::min(nameRight, std::max(0, view_->viewport()->width() - x)), cell.top(), x,
                cell.height());
    hot_ = -1;
    show();
    raise();
}

// Clearing row_ here is why a click copies the row before calling this.
void TSleekBar::HideBar() {
    timer_.stop();
    row_ = nullptr;
    hot_ = -1;
    hide();
}

// rects_ and actions_ are parallel; the result indexes both, and -1 means none.
int TSleekBar::ActionAt(const QPoint& pos) const {
    for (int i = 0; i < rects_.size(); ++i)
        if (rects_[i].contains(pos))
            return i;
    return -1;
}

void TSleekBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The row shows faintly through the base colour at alpha 235 of 255.
    QColor back = palette().color(QPalette::Base);
    back.setAlpha(235);
    painter.fillRect(rect(), back);
    for (int i = 0; i < actions_.size(); ++i) {
        QFont font = view_->font();
        font.setUnderline(i == hot_);
        painter.setFont(font);
        // The hot label is underlined and drawn in its own colour.
        painter.setPen(i == hot_ ? QColor(0xCC, 0x33, 0x00) : QColor(0x00, 0x66, 0xCC));
        painter.drawText(rects_[i], Qt::AlignLeft | Qt::AlignVCenter,
                         QString::fromUtf8(SleekActionText(actions_[i])));
    }
}

void TSleekBar::mouseMoveEvent(QMouseEvent* event) {
    const int hot = ActionAt(event->position().toPoint());
    setCursor(hot >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Repaints only when the hot label changes.
    if (hot != hot_) {
        hot_ = hot;
        update();
    }
}

void TSleekBar::mousePressEvent(QMouseEvent* event) {
    const int i = ActionAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || i < 0 || !row_)
        return;
    // Row and action are taken before HideBar clears row_ and hides the bar.
    TRemoteNode* row = row_;
    const int action = actions_[i];
    HideBar();
    emit actionClicked(row, action);
}

void TSleekBar::leaveEvent(QEvent*) {
    // Leaving the bar back into the rows keeps it and only clears the highlight.
    if (!view_->viewport()->rect().contains(view_->viewport()->mapFromGlobal(QCursor::pos())))
        HideBar();
    else if (hot_ >= 0) {
        hot_ = -1;
        update();
    }
}

} // namespace tarnwick
