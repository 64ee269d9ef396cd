#pragma once
// The window's local commands: queue entries that begin with a digit are never sent to the server;
// the engine hands them to the owner at their turn in the queue. Their queued texts are a
// five-digit code followed by the argument ("00006", "00003" + local path, ...).
#include "session/TSessionEvents.h"

#include <functional>
#include <map>
#include <string>

namespace tarnwick {

enum class TLocalCommand : int {
    GoToSearchResult = 1, // + remote path: list and focus it
    OpenEditor = 2,       // + remote path "|" local path, after a successful download
    DeleteLocalFile = 3,  // + local path
    OpenLocalFile = 4,    // + local path, after a successful download
    ExpandCurrentDir = 6, // expand the current folder's node after connecting
    CreateEmptyFile = 7,  // + local path
};

// The queued text: the five-digit code and the argument.
std::string LocalCommandText(TLocalCommand command, const std::string& argument = {});
// The code and argument of a queued text; false when it is not one of the commands above.
bool ParseLocalCommand(const std::string& text, TLocalCommand& command, std::string& argument);

// One handler per local command. Attached to a session's dispatcher, it answers OnLocalCommand for
// the commands registered; a text with no handler is left as it is.
class TLocalCommandRegistry {
public:
    using Handler =
        std::function<void(TQFtpClient& session, bool previousSuccess, const std::string& argument)>;

    void Register(TLocalCommand command, Handler handler);
    void Unregister(TLocalCommand command);
    // Runs the handler of the text's command; false when there is none.
    bool Dispatch(TQFtpClient& session, bool previousSuccess, const std::string& text) const;
    [[nodiscard]] TSubscription Attach(TSessionEvents& events);

private:
    std::map<TLocalCommand, Handler> handlers_;
};

} // namespace tarnwick
