#pragma once
// The window's own messages: fn runs later on the user-interface thread, after the current
// event has returned (an in-process queued call that no other program can send).
#include <functional>

namespace tarnwick {

class TWindowMessages {
public:
    virtual ~TWindowMessages() = default;
    virtual void Post(std::function<void()> fn) = 0;
};

} // namespace tarnwick
