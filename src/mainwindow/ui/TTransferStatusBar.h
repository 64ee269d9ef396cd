#pragma once
// The status bar: the help line (panel 0), the MODE Z and encryption icons (1, 2), the progress
// bar and the transfer panels (4-7), with the speed and animation timers of the transfer
// display. It is the transfer feature's widgets.
#include <QObject>
#include <QString>

#include "mainwindow/transfer/TTransferSurface.h"

class QLabel;
class QStatusBar;
class QTimer;

namespace tarnwick {

class TQProgressbar;

class TTransferStatusBar final : public QObject, public TTransferSurface {
    Q_OBJECT
public:
    // Fills bar; banner is panel 0's idle text.
    TTransferStatusBar(QStatusBar* bar, const QString& banner);

    QLabel* Panel(int index) const; // nullptr outside 0-7 and for 3
    TQProgressbar* Progress() const { return progress_; }
    void ShowIcon(int panel, bool shown); // 1 MODE Z, 2 encrypted
    void ShowHelp(const QString& text);   // panel 0; empty: the banner

    // TTransferSurface
    void SetStatusPanel(int panel, const std::string& text) override;
    void SetProgress(int64_t maximum, int64_t position, int64_t firstSegment,
                     const std::string& caption) override;
    void SetWindowTitle(const std::string& title) override;
    void SetSpeedTimer(bool on) override;
    void SetAnimationTimer(bool on) override;
    void ClearTransferResultsIfHidden() override;

signals:
    void titleChanged(const QString& title);
    void speedTick();
    void animationTick();

private:
    QString banner_;
    QLabel* panels_[8] = {};
    TQProgressbar* progress_ = nullptr;
    QTimer* speedTimer_ = nullptr;
    QTimer* animationTimer_ = nullptr;
};

} // namespace tarnwick
