/*
 * Drives the overwrite question's countdown: the constructor and setters clamp the choice to 0..6
 * and restart the counter, and OnTick, called once a second, reports the button showing the count
 * or, at zero, the answer to press.
 */
#include "client/TOverwriteCountdown.h"

#include <algorithm>

namespace tarnwick {

TOverwriteCountdown::TOverwriteCountdown(int choice, int seconds)
    : choice_(std::clamp(choice, 0, 6)), seconds_(seconds > 0 ? seconds : 30), counter_(seconds_) {}

void TOverwriteCountdown::SetChoice(int choice) {
    choice_ = std::clamp(choice, 0, 6);
    counter_ = seconds_;
}

void TOverwriteCountdown::SetSeconds(int seconds) {
    if (seconds > 0)
        seconds_ = seconds;
    counter_ = seconds_;
}

// With seconds 3 and choice 2, ticks show 3, 2, 1 on answer 1 and the fourth presses it; the
// counter stays 0, so later ticks press again.
TOverwriteCountdown::Tick TOverwriteCountdown::OnTick() {
    Tick t;
    if (counter_ > 0) {
        if (choice_ > 0) {
            t.ButtonWithCount = choice_ - 1;
            t.Count = counter_;
        }
    } else if (choice_ == 0) {
        counter_ = 30;
    } else {
        t.Press = true;
        t.Answer = static_cast<TOverwriteAnswer>(choice_ - 1);
        return t;
    }
    --counter_;
    return t;
}

} // namespace tarnwick
