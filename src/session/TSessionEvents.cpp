#include "session/TSessionEvents.h"

namespace tarnwick {

TSessionEvents::~TSessionEvents() {
    // Subscriptions that outlive the dispatcher end as no-ops from here on.
    alive_.reset();
    for (auto& [slot, list] : lists_)
        list->ClearSlot();
}

} // namespace tarnwick
