#pragma once
// What the session's queue asks of its panel. Every call comes on the user-interface thread.
#include <string>

namespace tarnwick {

class TQueueSurface {
public:
    virtual ~TQueueSurface() = default;
    virtual void SetQueueHeader(const std::string& text) = 0;
    virtual void QueueChanged() = 0; // the session's queue changed: the queue view follows
};

} // namespace tarnwick
