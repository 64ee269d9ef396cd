/*
 * Encodes local commands as texts with a five-digit prefix and routes them to registered handlers.
 * LocalCommandText writes the code, and ParseLocalCommand reads it back and accepts only the six
 * defined codes. The registry's Dispatch parses a text and runs its handler, and Attach subscribes
 * Dispatch to the session's OnLocalCommand event.
 */
#include "session/TLocalCommands.h"

#include <cstdio>

namespace tarnwick {

std::string LocalCommandText(TLocalCommand command, const std::string& argument) {
    char code[8];
    // "%05d" zero-pads the code, so ExpandCurrentDir (6) gives "00006"; the buffer of 8 holds the
    // five digits and the terminator.
    std::snprintf(code, sizeof code, "%05d", static_cast<int>(command));
    return code + argument;
}

bool ParseLocalCommand(const std::string& text, TLocalCommand& command, std::string& argument) {
    if (text.size() < 5)
        return false;
    int value = 0;
    // For example, "00003/tmp/a" gives the value 3 and the argument "/tmp/a".
    for (size_t i = 0; i < 5; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    // Codes 0, 5 and anything above 7 are rejected even though they are five digits.
    switch (value) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
    case 7:
        command = static_cast<TLocalCommand>(value);
        argument = text.substr(5);
        return true;
    default:
        return false;
    }
}

void TLocalCommandRegistry::Register(TLocalCommand command, Handler handler) {
    handlers_[command] = std::move(handler);
}

void TLocalCommandRegistry::Unregister(TLocalCommand command) {
    handlers_.erase(command);
}

bool TLocalCommandRegistry::Dispatch(TQFtpClient& session, bool previousSuccess,
                                     const std::string& text) const {
    TLocalCommand command;
    std::string argument;
    if (!ParseLocalCommand(text, command, argument))
        return false;
    const auto it = handlers_.find(command);
    // A handler that was registered but is empty counts as none.
    if (it == handlers_.end() || !it->second)
        return false;
    it->second(session, previousSuccess, argument);
    return true;
}

TSubscription TLocalCommandRegistry::Attach(TSessionEvents& events) {
    // The lambda captures this, so the registry must outlive the returned subscription.
    return events.Subscribe(&TQFtpClient::OnLocalCommand,
                            [this](TQFtpClient& s, bool ok, std::string& text) { Dispatch(s, ok, text); });
}

} // namespace tarnwick
