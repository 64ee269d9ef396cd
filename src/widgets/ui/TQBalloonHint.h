#pragma once
// A balloon hint that points at a control: title, text, an icon, a black border, hidden after
// a time-out (3000 ms by default) and whenever a window moves, resizes or loses activation.
#include <QFrame>
#include <QPointer>

class QLabel;
class QTimer;

namespace tarnwick {

class TQBalloonHint final : public QFrame {
    Q_OBJECT
public:
    explicit TQBalloonHint(QWidget* parent);
    void ShowAt(QWidget* control, const QString& title, const QString& text, int icon, int timeoutMs = 3000);
    QString Title() const;
    QString Text() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* title_;
    QLabel* text_;
    QLabel* icon_;
    QTimer* timer_;
};

} // namespace tarnwick
