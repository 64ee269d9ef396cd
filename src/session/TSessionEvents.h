#pragma once
// The event fan-out of one session. The engine has one slot per event; the dispatcher takes the
// slots over and hands every event to any number of listeners, in the order they subscribed:
//
//     subscriptions_.push_back(events.Subscribe(&TQFtpClient::OnLog, [this](TQFtpClient&, const std::string&
//     l) {...}));
//
// A subscription ends when its handle is destroyed, so a listener that goes away cannot be called
// afterwards. A slot is set only while it has listeners: where the engine treats an empty slot
// specially (a local command nobody handles, a certificate nobody is asked about), a dispatcher
// without listeners for that event changes nothing. Listeners see the out-parameters (accept,
// remove, execute, text) as the listeners before them left them.
//
// Main thread only, like the events themselves. The dispatcher must outlive the session's
// activity (destroy it after Reset), and empties every slot it set when destroyed.
#include "engine/TQFtpClient.h"
#include "session/TSubscription.h"

#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace tarnwick {

class TSessionEvents {
public:
    explicit TSessionEvents(TQFtpClient& session) : session_(session) {}
    ~TSessionEvents();
    TSessionEvents(const TSessionEvents&) = delete;
    TSessionEvents& operator=(const TSessionEvents&) = delete;

    TQFtpClient& Session() const { return session_; }

    template <typename... Args>
    [[nodiscard]] TSubscription
    Subscribe(std::function<void(TQFtpClient&, Args...)> TQFtpClient::*slot,
              std::type_identity_t<std::function<void(TQFtpClient&, Args...)>> handler);

    // How many listeners an event has (for tests and diagnostics).
    template <typename Slot> size_t ListenerCount(Slot TQFtpClient::*slot) const {
        auto it = lists_.find(&(session_.*slot));
        return it == lists_.end() ? 0 : it->second->Count();
    }

private:
    struct ListBase {
        virtual ~ListBase() = default;
        virtual size_t Count() const = 0;
        virtual void ClearSlot() = 0;
    };
    template <typename... Args> struct List;

    TQFtpClient& session_;
    std::map<const void*, std::unique_ptr<ListBase>> lists_; // by the slot's address
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // subscriptions end only while it lives
};

template <typename... Args> struct TSessionEvents::List final : ListBase {
    using Handler = std::function<void(TQFtpClient&, Args...)>;
    Handler* Slot = nullptr;
    std::vector<std::pair<uint64_t, std::shared_ptr<Handler>>> Handlers;
    uint64_t NextId = 1;
    int Firing = 0;

    size_t Count() const override { return Handlers.size(); }
    void ClearSlot() override { *Slot = nullptr; }

    void Fire(TQFtpClient& session, Args... args) {
        // A copy, so listeners may subscribe or end subscriptions while the event is delivered;
        // a listener whose subscription ended before its turn is not called.
        const auto snapshot = Handlers;
        ++Firing;
        struct Guard {
            int& n;
            ~Guard() { --n; }
        } guard{Firing};
        for (const auto& [id, handler] : snapshot) {
            if (!Contains(id))
                continue;
            (*handler)(session, args...);
        }
    }
    bool Contains(uint64_t id) const {
        for (const auto& h : Handlers)
            if (h.first == id)
                return true;
        return false;
    }
    void Remove(uint64_t id) {
        for (auto it = Handlers.begin(); it != Handlers.end(); ++it)
            if (it->first == id) {
                Handlers.erase(it);
                break;
            }
        // The slot's own function may be running right now: it stays, delivering to nobody, and is
        // emptied at the next change outside an event.
        if (Handlers.empty() && Firing == 0)
            *Slot = nullptr;
    }
};

template <typename... Args>
TSubscription
TSessionEvents::Subscribe(std::function<void(TQFtpClient&, Args...)> TQFtpClient::*slot,
                          std::type_identity_t<std::function<void(TQFtpClient&, Args...)>> handler) {
    using L = List<Args...>;
    auto& slotRef = session_.*slot;
    auto& base = lists_[&slotRef];
    if (!base) {
        auto list = std::make_unique<L>();
        list->Slot = &slotRef;
        base = std::move(list);
    }
    L* list = static_cast<L*>(base.get());
    const uint64_t id = list->NextId++;
    list->Handlers.emplace_back(id, std::make_shared<typename L::Handler>(std::move(handler)));
    if (!slotRef)
        slotRef = [list](TQFtpClient& s, Args... args) { list->Fire(s, std::forward<Args>(args)...); };
    return TSubscription(alive_, [list, id] { list->Remove(id); });
}

} // namespace tarnwick
