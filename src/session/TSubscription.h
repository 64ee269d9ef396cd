#pragma once
// A handle that ends a subscription when it goes away (or on Reset). Movable, not copyable. It
// may outlive what it subscribed to: ending it then does nothing.
#include <functional>
#include <memory>

namespace tarnwick {

class TSubscription {
public:
    TSubscription() = default;
    // end runs once, when the handle is reset or destroyed, as long as alive has not expired.
    TSubscription(std::weak_ptr<void> alive, std::function<void()> end)
        : alive_(std::move(alive)), end_(std::move(end)) {}
    ~TSubscription() { Reset(); }
    TSubscription(TSubscription&& other) noexcept = default;
    TSubscription& operator=(TSubscription&& other) noexcept {
        if (this != &other) {
            Reset();
            alive_ = std::move(other.alive_);
            end_ = std::move(other.end_);
        }
        return *this;
    }
    TSubscription(const TSubscription&) = delete;
    TSubscription& operator=(const TSubscription&) = delete;

    void Reset() {
        auto end = std::move(end_);
        end_ = nullptr;
        if (end && !alive_.expired())
            end();
        alive_.reset();
    }
    bool Active() const { return end_ && !alive_.expired(); }

private:
    std::weak_ptr<void> alive_;
    std::function<void()> end_;
};

} // namespace tarnwick
