/*
 * Builds the status bar's widgets and implements TTransferSurface on them, so the transfer display
 * writes text, progress and the title through this object. The labels sit in a fixed array of
 * eight, indexed by the surface's panel numbers. Slot 3 stays null, and the progress bar takes its
 * place in the bar's order. The two timers do nothing but re-emit their timeouts as the speedTick
 * and animationTick signals.
 */
#include "mainwindow/ui/TTransferStatusBar.h"

#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>

#include "mainwindow/ui/TQProgressbar.h"

namespace tarnwick {

namespace {

QLabel* PlainLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText); // server texts are never markup
    return label;
}

} // namespace

// Parented to the status bar, so it is deleted with the bar.
TTransferStatusBar::TTransferStatusBar(QStatusBar* bar, const QString& banner)
    : QObject(bar), banner_(banner) {
    bar->setObjectName(QStringLiteral("statusBar"));
    panels_[0] = PlainLabel(bar, QStringLiteral("statusPanel0"));
    panels_[0]->setMinimumWidth(150);
    panels_[0]->setText(banner_);
    // Stretch 1 gives the help panel the bar's free width. Permanent widgets are placed on the
    // right in the order they are added: Z, shield, progress, then panels 4 to 7.
    bar->addWidget(panels_[0], 1);
    panels_[1] = PlainLabel(bar, QStringLiteral("statusModeZ"));
    panels_[1]->setText(QStringLiteral("Z"));
    panels_[1]->setToolTip(QStringLiteral("站点已启用压缩传输"));
    panels_[2] = PlainLabel(bar, QStringLiteral("statusTls"));
    panels_[2]->setPixmap(bar->style()->standardIcon(QStyle::SP_VistaShield).pixmap(16, 16));
    panels_[2]->setToolTip(QStringLiteral("站点已启用加密传输"));
    // Both icons start hidden and appear only through ShowIcon.
    for (int i : {1, 2}) {
        panels_[i]->setFixedWidth(20);
        bar->addPermanentWidget(panels_[i]);
        panels_[i]->hide();
    }
    progress_ = new TQProgressbar(bar);
    progress_->setObjectName(QStringLiteral("progressBar"));
    progress_->setFixedWidth(120);
    bar->addPermanentWidget(progress_);
    static const char* const kIdle[] = {"大小", "速度", "已用时间", "剩余时间"};
    static const int kWidths[] = {150, 100, 120, 120};
    // i - 4 maps panels 4-7 onto the two tables; e.g. panel 6 gets the third idle caption and a
    // minimum width of 120. Only panels 4 and 5 are right-aligned.
    for (int i = 4; i <= 7; ++i) {
        panels_[i] = PlainLabel(bar, QStringLiteral("statusPanel%1").arg(i));
        panels_[i]->setText(QString::fromUtf8(kIdle[i - 4]));
        panels_[i]->setMinimumWidth(kWidths[i - 4]);
        if (i <= 5)
            panels_[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        bar->addPermanentWidget(panels_[i]);
    }

    // The timers belong to this object and run only when the surface turns them on.
    speedTimer_ = new QTimer(this);
    speedTimer_->setInterval(1000);
    connect(speedTimer_, &QTimer::timeout, this, &TTransferStatusBar::speedTick);
    animationTimer_ = new QTimer(this);
    animationTimer_->setInterval(200);
    connect(animationTimer_, &QTimer::timeout, this, &TTransferStatusBar::animationTick);
}

QLabel* TTransferStatusBar::Panel(int index) const {
    // SetStatusPanel goes through here, so an index outside the array is ignored there instead of
    // being read.
    return index >= 0 && index < 8 ? panels_[index] : nullptr;
}

void TTransferStatusBar::ShowIcon(int panel, bool shown) {
    // Any other panel number is ignored.
    if (panel == 1 || panel == 2)
        panels_[panel]->setVisible(shown);
}

void TTransferStatusBar::ShowHelp(const QString& text) {
    panels_[0]->setText(text.isEmpty() ? banner_ : text);
}

void TTransferStatusBar::SetStatusPanel(int panel, const std::string& text) {
    if (QLabel* label = Panel(panel))
        label->setText(QString::fromStdString(text));
}

void TTransferStatusBar::SetProgress(int64_t maximum, int64_t position, int64_t firstSegment,
                                     const std::string& caption) {
    progress_->SetValues(maximum, position, firstSegment, QString::fromStdString(caption));
}

void TTransferStatusBar::SetWindowTitle(const std::string& title) {
    emit titleChanged(QString::fromStdString(title));
}

void TTransferStatusBar::SetSpeedTimer(bool on) {
    // start() on a running QTimer restarts it, so turning the speed timer on again delays its next
    // tick by a full second.
    on ? speedTimer_->start() : speedTimer_->stop();
}

void TTransferStatusBar::SetAnimationTimer(bool on) {
    // Unlike the speed timer, a running animation timer is left alone, so repeated on calls keep
    // its 200 ms rhythm.
    if (on && !animationTimer_->isActive())
        animationTimer_->start();
    else if (!on)
        animationTimer_->stop();
}

void TTransferStatusBar::ClearTransferResultsIfHidden() {}

} // namespace tarnwick
