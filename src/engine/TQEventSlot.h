#pragma once
// One event slot of a session. The engine fires it (TQFtpClient::Fire) and skips it while it is
// empty; only the session's event fan-out (TSessionEvents) can fill or empty it.
//
// Why a passkey: the slots stay members of the session, where the engine's threads read them
// (Session.Fire(Session.OnLogin, ok)), so the engine fires every event as before and needs no
// friend of the dispatcher or of the listeners. Setting a slot takes a Key, and only
// TSessionEvents can make one: a listener cannot replace another listener's handler, it
// subscribes beside it.
#include <functional>
#include <utility>

namespace tarnwick {

class TSessionEvents;

template <typename Handler> class TQEventSlot {
public:
    class Key {
        friend class TSessionEvents;
        Key() {} // user-provided, so that no brace initialisation gets past it
    };

    TQEventSlot() = default;
    TQEventSlot(const TQEventSlot&) = delete;
    TQEventSlot& operator=(const TQEventSlot&) = delete;

    explicit operator bool() const noexcept { return static_cast<bool>(handler_); }
    // Calls the handler; the slot must not be empty. The engine calls it through
    // TQFtpClient::Fire; a test or a demonstration may fire an event by hand.
    template <typename... Args> void operator()(Args&&... args) const {
        handler_(std::forward<Args>(args)...);
    }

    void Set(Key, Handler handler) { handler_ = std::move(handler); }

private:
    Handler handler_;
};

} // namespace tarnwick
