#pragma once
// The event fan-out of one session, and the only way to listen to it. The engine has one slot per
// event; the dispatcher fills a slot while the event has listeners and hands every event to all
// of them, in the order they subscribed:
//
//     subscriptions_.push_back(events.Subscribe(&TQFtpClient::OnLog, [this](TQFtpClient&, const std::string&
//     l) {...}));
//
// Nothing else can set a slot (see TQEventSlot), so a session has one dispatcher, shared by all
// its listeners; a second dispatcher that subscribes to an event the first serves raises
// std::logic_error.
//
// A subscription ends when its handle is destroyed, so a listener that goes away cannot be called
// afterwards. A slot is set only while it has listeners: where the engine treats an empty slot
// specially (a local command nobody handles, a certificate nobody is asked about), a dispatcher
// without listeners for that event changes nothing. Listeners see the out-parameters (accept,
// remove, execute, text) as the listeners before them left them.
//
// Main thread only, like the events themselves. The dispatcher must outlive the session's
// activity (destroy it after Reset), and empties every slot it set when destroyed; it may also
// outlive the session itself (the slots that went with the session are left alone), so an owner
// need not order the two.
#include "engine/TQFtpClient.h"
#include "session/TSubscription.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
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

    template <typename Handler>
    [[nodiscard]] TSubscription Subscribe(TQEventSlot<Handler> TQFtpClient::*slot,
                                          std::type_identity_t<Handler> handler);

    // How many listeners an event has (for tests and diagnostics).
    template <typename Handler> size_t ListenerCount(TQEventSlot<Handler> TQFtpClient::*slot) const {
        auto it = lists_.find(&(session_.*slot));
        return it == lists_.end() ? 0 : it->second->Count();
    }

private:
    struct ListBase {
        virtual ~ListBase() = default;
        virtual size_t Count() const = 0;
        virtual void ClearSlot() = 0;
    };
    template <typename Handler> struct List;

    template <typename Handler> static void SetSlot(TQEventSlot<Handler>& slot, Handler handler) {
        slot.Set(typename TQEventSlot<Handler>::Key(), std::move(handler));
    }

    TQFtpClient& session_;
    std::map<const void*, std::unique_ptr<ListBase>> lists_; // by the slot's address
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // subscriptions end only while it lives
};

template <typename Handler> struct TSessionEvents::List final : ListBase {
    TQEventSlot<Handler>* Slot = nullptr;
    // Held by the fan-out while it sits in the slot: it expires when the slot is emptied or goes
    // with its session, after which the slot is not touched again.
    std::weak_ptr<void> Lease;
    std::vector<std::pair<uint64_t, std::shared_ptr<Handler>>> Handlers;
    uint64_t NextId = 1;
    int Firing = 0;

    size_t Count() const override { return Handlers.size(); }
    void ClearSlot() override {
        if (!Lease.expired())
            SetSlot(*Slot, Handler());
    }
    void Fill() {
        if (!Lease.expired())
            return;
        // Only a dispatcher sets slots: one that is set and not by this one belongs to another.
        if (*Slot)
            throw std::logic_error("the session's events are served by another dispatcher");
        auto lease = std::make_shared<char>(0);
        Lease = lease;
        SetSlot(*Slot, Handler([this, lease](TQFtpClient& s, auto&&... args) {
            (void)lease; // only held
            Fire(s, args...);
        }));
    }

    template <typename... Args> void Fire(TQFtpClient& session, Args&... args) {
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
            ClearSlot();
    }
};

template <typename Handler>
TSubscription TSessionEvents::Subscribe(TQEventSlot<Handler> TQFtpClient::*slot,
                                        std::type_identity_t<Handler> handler) {
    using L = List<Handler>;
    auto& slotRef = session_.*slot;
    auto& base = lists_[&slotRef];
    if (!base) {
        auto list = std::make_unique<L>();
        list->Slot = &slotRef;
        base = std::move(list);
    }
    L* list = static_cast<L*>(base.get());
    list->Fill();
    const uint64_t id = list->NextId++;
    list->Handlers.emplace_back(id, std::make_shared<Handler>(std::move(handler)));
    return TSubscription(alive_, [list, id] { list->Remove(id); });
}

} // namespace tarnwick
