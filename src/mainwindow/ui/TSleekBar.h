#pragma once
// The hover action bar of one remote view: when the mouse rests on a row, the row's actions are
// shown as a line of texts right of its name; a click runs the action on that row.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace tarnwick {

class RemoteTreeView;
class TMainWindowLogic;
struct TRemoteNode;

class TSleekBar final : public QWidget {
    Q_OBJECT
public:
    // available: whether an action can run at all (its command exists in this build).
    TSleekBar(TMainWindowLogic& logic, RemoteTreeView* view, std::function<bool(int action)> available);

    // Shows the bar for the row at once (the tests and the timer call this).
    void ShowForRow(TRemoteNode* node);
    void HideBar();
    TRemoteNode* Row() const { return row_; }
    QList<int> Actions() const { return actions_; }

signals:
    void actionClicked(TRemoteNode* row, int action);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int ActionAt(const QPoint& pos) const;

    TMainWindowLogic& logic_;
    RemoteTreeView* view_;
    std::function<bool(int)> available_;
    QTimer timer_;
    QPoint restPos_;
    TRemoteNode* row_ = nullptr;
    QList<int> actions_;
    QList<QRect> rects_;
    int hot_ = -1;
};

} // namespace tarnwick
