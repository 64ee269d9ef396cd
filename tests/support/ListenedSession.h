#pragma once
// A session for tests, with its dispatcher: a test listens through On(...), and the listeners stay
// in place while the session is destroyed, as with an owner that declares its listeners before
// its session (the engine then has to call none of them).
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/TQFtpClient.h"
#include "session/TSessionEvents.h"

namespace tarnwick::test {

namespace detail {
// The first base of ListenedSession, so that it goes after the session.
struct ListenersFirst {
    std::optional<TSessionEvents> Dispatcher;
    std::vector<TSubscription> Subscriptions;
};
} // namespace detail

class ListenedSession : private detail::ListenersFirst, public TQFtpClient {
public:
    explicit ListenedSession(MainThread& main) : TQFtpClient(main) { Dispatcher.emplace(*this); }

    template <typename Handler>
    void On(TQEventSlot<Handler> TQFtpClient::*slot, std::type_identity_t<Handler> handler) {
        Subscriptions.push_back(Dispatcher->Subscribe(slot, std::move(handler)));
    }
    TSessionEvents& Events() { return *Dispatcher; }
};

} // namespace tarnwick::test
