/*
 * Paints a bar from the four values SetValues stores: a white background, the position's fill, the
 * first segment over it, a border and the centred caption. Each SetValues call asks for one
 * repaint.
 */
#include "mainwindow/ui/TQProgressbar.h"

#include <QPainter>
#include <algorithm>

namespace tarnwick {

TQProgressbar::TQProgressbar(QWidget* parent) : QWidget(parent) {
    setMinimumWidth(120);
}

void TQProgressbar::SetValues(int64_t maximum, int64_t position, int64_t firstSegmentEnd,
                              const QString& caption) {
    maximum_ = maximum;
    position_ = position;
    firstSegmentEnd_ = firstSegmentEnd;
    caption_ = caption;
    update();
}

void TQProgressbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, QColor(0xFF, 0xFF, 0xFF));
    // With a maximum of zero or less, only the background, border and caption are drawn.
    if (maximum_ > 0) {
        // Fractions in double: 64-bit sizes would overflow an int multiplication.
        auto x = [&](int64_t v) {
            const double f = std::clamp(static_cast<double>(v) / static_cast<double>(maximum_), 0.0, 1.0);
            return static_cast<int>(f * r.width());
        };
        // Example: maximum 1000, first segment end 250 and position 500 on a 200-pixel rect give
        // first 50 and pos 100, so pixels 0 to 50 take the first segment's colour and 50 to 100
        // the position's.
        const int first = x(firstSegmentEnd_), pos = x(position_);
        p.fillRect(QRect(r.left(), r.top(), pos, r.height()), QColor(0x3C, 0x8C, 0xE6));
        if (first > 0)
            p.fillRect(QRect(r.left(), r.top(), std::min(first, pos), r.height()), QColor(0x9C, 0xC8, 0x5A));
    }
    p.setPen(QColor(0x80, 0x80, 0x80));
    p.drawRect(r);
    p.setPen(Qt::black);
    p.drawText(r, Qt::AlignCenter, caption_);
}

} // namespace tarnwick
