#pragma once
// The countdown of the overwrite question: once a second the button the choice box names shows the
// seconds left, and at zero that button is pressed (or, with "由用户自己选择", the count starts over).
#include <string>

#include "client/TOverwriteDecision.h"

namespace tarnwick {

class TOverwriteCountdown {
public:
    // choice: 0 "由用户自己选择", 1..6 the six buttons in answer order; seconds: the option Countdown.
    TOverwriteCountdown(int choice, int seconds);

    // The choice box changed, or Enter in the seconds box: the count starts again.
    void SetChoice(int choice);
    void SetSeconds(int seconds);
    int Choice() const { return choice_; }
    int Seconds() const { return seconds_; }
    int Counter() const { return counter_; }

    struct Tick {
        int ButtonWithCount = -1; // answer index whose caption shows " " + Count, -1 none
        int Count = 0;
        bool Press = false; // the chosen button answers now
        TOverwriteAnswer Answer = TOverwriteAnswer::Overwrite;
    };
    // One second passed.
    Tick OnTick();

private:
    int choice_;
    int seconds_;
    int counter_;
};

} // namespace tarnwick
