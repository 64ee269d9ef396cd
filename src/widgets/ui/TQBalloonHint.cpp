/*
 * A single frameless tool-tip window shows a title, a text and a 16-pixel standard icon just below
 * a control. ShowAt fills the labels, sizes the frame, places it and starts a single-shot timer
 * whose timeout hides it. The constructor installs the frame as an application-wide event filter,
 * so a move, resize or deactivation of any top-level window other than the balloon hides it early.
 */
#include "widgets/ui/TQBalloonHint.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace tarnwick {

TQBalloonHint::TQBalloonHint(QWidget* parent) : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("balloonHint"));
    setStyleSheet(QStringLiteral("#balloonHint { background: #FFFFE1; border: 1px solid black; }"));
    icon_ = new QLabel(this);
    title_ = new QLabel(this);
    text_ = new QLabel(this);
    // Texts are shown as they stand, never as markup.
    title_->setTextFormat(Qt::PlainText);
    text_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    auto* head = new QHBoxLayout;
    head->addWidget(icon_);
    head->addWidget(title_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->addLayout(head);
    layout->addWidget(text_);
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &QWidget::hide);
    // Installed on the application, so the events of every object pass through eventFilter, not
    // only those of the parent window.
    qApp->installEventFilter(this);
    hide();
}

QString TQBalloonHint::Title() const {
    return title_->text();
}
QString TQBalloonHint::Text() const {
    return text_->text();
}

void TQBalloonHint::ShowAt(QWidget* control, const QString& title, const QString& text, int icon,
                           int timeoutMs) {
    title_->setText(title);
    text_->setText(text);
    // An icon value of 3 picks the critical icon; every other value picks the information icon.
    const QStyle::StandardPixmap pixmap =
        icon == 3 ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
    icon_->setPixmap(style()->standardIcon(pixmap).pixmap(16, 16));
    adjustSize();
    // With a null control the balloon keeps its previous position; otherwise its corner sits on
    // the control's bottom edge at a third of its width, e.g. x = 40 for a 120-pixel-wide control.
    if (control)
        move(control->mapToGlobal(QPoint(control->width() / 3, control->height())));
    show();
    raise();
    // Restarting the timer on each call gives a repeated hint its full time-out again.
    timer_->start(timeoutMs);
}

bool TQBalloonHint::eventFilter(QObject* watched, QEvent* event) {
    // The balloon's own events are skipped, so the move and resize of placing it never hide it.
    if (isVisible() && watched != this && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        const QEvent::Type type = event->type();
        if (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowDeactivate)
            hide();
    }
    // The filter only reacts; every event is still passed on.
    return QFrame::eventFilter(watched, event);
}

} // namespace tarnwick
