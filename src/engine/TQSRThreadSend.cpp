// The control thread's sending: the queue's head read and shown to OnBeforeCommand in one
// main-thread step, local commands of the owner, texts refused before they reach the wire, the
// FEAT asked before a name goes out, and the command line itself (secrets masked in the log).
#include "common/Charset.h"
#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQEngineState.h"
#include "engine/TQFtpSettings.h"
#include "engine/TQSRThread.h"
#include "engine/TQSessionHost.h"

namespace tarnwick {

namespace {
bool HasLineBreakOrNul(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

} // namespace

void TQSRThread::FailEntry(const std::string& reason) {
    if (!reason.empty())
        Session.Log("< " + reason);
    Success = false;
    const std::string verb = CurrentVerb, params = CurrentParams;
    const int64_t tag = Current.Tag;
    Session.OnMain([&] {
        Session.RemoveHead(0);
        MarkReady();
        Session.FireCommandDone(verb, tag, 0, false, params);
    });
    State.LastCommandTag = 0;
}

std::string TQSRThread::MaskForLog(const std::string& text) const {
    const std::string verb = CommandVerb(text);
    if (verb == "PASS" && Cfg().OtpMode == TOtpMode::Plain)
        return "PASS *********";
    if (verb == "SITE" && StartsWithNoCase(Trim(CommandParams(text)), "PSWD"))
        return "SITE PSWD <***> <***>";
    return text;
}

bool TQSRThread::SendLine(const std::string& text, const std::string& logText) {
    const std::string wire = State.Charset.Encode(text) + "\r\n";
    // The reply may echo these bytes (a 550 naming the path): it cannot tell the server's encoding.
    AmbiguousSend = !State.Charset.Decided() && !IsAsciiText(text);
    size_t sent = 0;
    while (sent < wire.size()) {
        const int n = Control->Send(wire.data() + sent, static_cast<int>(wire.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    if (sent == wire.size()) {
        Session.Log("> " + (logText.empty() ? MaskForLog(text) : logText));
        State.CommandBytes += wire.size();
        return true;
    }
    const int code = Control->LastError();
    Session.Log(Format("> Send data failure.Winsock error %d", code));
    if (code != kErrTimedOut) {
        State.Connected = false;
        Session.Log("< Connection has been closed.");
    }
    return false;
}

bool TQSRThread::SendHead() {
    TQQueueEntry head;
    bool has = false;
    // An ordinary FTP command is read and shown to OnBeforeCommand in the same main-thread step
    // (with whatever was deferred before it); local commands and refused texts go step by step.
    bool asked = false, remove = true, execute = true, same = false;
    Session.OnMain([&] {
        const auto& queue = Session.Queue();
        if (queue.empty())
            return;
        head = queue.front();
        has = true;
        const char first = head.Text.empty() ? '0' : head.Text[0];
        if ((first >= '0' && first <= '9') || HasLineBreakOrNul(head.Text) || HasLineBreakOrNul(head.Remote))
            return;
        asked = true;
        const std::string verb = CommandVerb(head.Text), params = CommandParams(head.Text);
        State.LastCommandTag = head.Tag;
        Session.FireBeforeCommand(verb, remove, execute, head.Tag, params);
        if (!execute) {
            if (remove) {
                State.AddHistory(head);
                Session.RemoveHead(0);
                if (queue.empty()) {
                    MarkReady();
                    Session.FireCommandDone(verb, head.Tag, 0, true, params);
                }
            }
            return;
        }
        // The handler may have put something in front of this entry (a resume, say): start over.
        same = !queue.empty() && queue.front().Text == head.Text && queue.front().Tag == head.Tag;
    });
    FinishDeferred = false;
    if (!has)
        return true;
    // Whatever happens below changes the queue, except a head that a handler holds back (neither
    // executed nor removed): CommandLoop then looks again at once rather than waiting idle.
    HeadConsumed = true;
    State.LastCommandTag = head.Tag;
    if (asked) {
        Current = head;
        CurrentVerb = CommandVerb(head.Text);
        if (CurrentVerb == "USER")
            LoginPending = true;
        CurrentParams = CommandParams(head.Text);
        if (!execute || !same) {
            HeadConsumed = execute || remove;
            return true;
        }
        return SendCurrent(head);
    }
    const std::string queuedText = head.Text;
    if (head.Text.empty()) {
        Session.OnMain([&] { Session.RemoveHead(0); });
        return true;
    }

    // A local command of the owner.
    if (head.Text[0] >= '0' && head.Text[0] <= '9') {
        // Without a handler the entry is still never sent: it just leaves the queue.
        std::string text = head.Text;
        Session.FireLocalCommand(Success, text);
        if (text.empty() || (text[0] >= '0' && text[0] <= '9')) {
            Session.OnMain([&] {
                Session.RemoveHead(0);
                MarkReady();
                Session.FireCommandDone(text, int64_t(0), 0, true, std::string());
            });
            return true;
        }
        head = TQQueueEntry::Command(text, head.Tag); // the handler turned it into an FTP command
    }

    Current = head;
    CurrentVerb = CommandVerb(head.Text);
    if (CurrentVerb == "USER")
        LoginPending = true;
    CurrentParams = CommandParams(head.Text);

    // Line breaks or NULs inside a command would smuggle further commands to the server.
    if (HasLineBreakOrNul(head.Text) || HasLineBreakOrNul(head.Remote)) {
        if (CurrentVerb == "USER" || CurrentVerb == "PASS") {
            Session.Log("< The user name or password contains a line break or NUL; login stopped.");
            Session.OnMain([&] { Session.RemoveHead(0); });
            CloseSocket(*Control);
            State.Connected = false;
            LoginPending = false;
            Session.FireLogin(false);
            return false;
        }
        FailEntry("Command refused: it contains a line break or NUL.");
        return true;
    }

    Session.FireBeforeCommand(CurrentVerb, remove, execute, head.Tag, CurrentParams);
    if (!execute) {
        if (remove) {
            // One main-thread step, so that the owner never sees an idle session before the event.
            Session.OnMain([&] {
                State.AddHistory(head);
                Session.RemoveHead(0);
                if (Session.Queue().empty()) {
                    MarkReady();
                    Session.FireCommandDone(CurrentVerb, head.Tag, 0, true, CurrentParams);
                }
            });
        }
        HeadConsumed = remove;
        return true;
    }
    // The handler may have put something in front of this entry (a resume, say): start over.
    Session.OnMain([&] {
        const auto& queue = Session.Queue();
        same = !queue.empty() && queue.front().Text == queuedText && queue.front().Tag == head.Tag;
    });
    if (!same)
        return true;
    return SendCurrent(head);
}

bool TQSRThread::SendCurrent(const TQQueueEntry& head) {
    std::string wire = head.Text;
    if ((CurrentVerb == "RETR" || CurrentVerb == "STOR") && head.IsTransfer)
        wire = CurrentVerb + " " + head.Remote;
    static const char* const kDataVerbs[] = {"PASV", "PORT", "LIST", "RETR", "STOR", "REST"};
    for (const char* v : kDataVerbs) {
        if (CurrentVerb == v) {
            if (!PrepareDataCommand(wire)) {
                FailEntry(std::string());
                return true;
            }
            break;
        }
    }

    if (!State.Charset.Decided() && !FeatAnswered && CurrentVerb != "USER" && CurrentVerb != "PASS" &&
        CurrentVerb != "RNTO") {
        // FEAT between RNFR and RNTO would end the rename: a new name that needs it asks before RNFR.
        bool names = !IsAsciiText(wire);
        if (!names && CurrentVerb == "RNFR")
            Session.OnMain([&] {
                const auto& queue = Session.Queue();
                names = queue.size() > 1 && StartsWithNoCase(queue[1].Text, "RNTO") &&
                        !IsAsciiText(queue[1].Text);
            });
        if (names)
            AskFeatForNames();
    }
    const bool ok = SendLine(wire);
    if (CurrentVerb == "PORT" || CurrentVerb == "PASV")
        LastDataCommand = CurrentVerb;
    if (ok) {
        Serial = Serial + 1;
        RestartCommandTimer();
        Reported = false;
        TransferFailedFired = false;
    }
    Session.Defer([session = &Session, verb = CurrentVerb, tag = Current.Tag, code = LastReplyCode, ok,
                   params = CurrentParams] { session->FireCommandSent(verb, tag, code, ok, params); });
    if (!ok)
        return false;
    MarkBusy();
    // The history and the queue's head change on the main thread without a wait: the next read of
    // the queue (or any other hand-over) runs after it.
    const TQQueueEntry historyEntry =
        CurrentVerb == "PORT" ? TQQueueEntry::Command("PORT", Current.Tag) : Current;
    const bool listDir =
        CurrentVerb == "LIST" && !CurrentParams.empty() && CurrentParams != "-al" && CurrentParams != "-R";
    Session.Defer([this, historyEntry, code = LastReplyCode, listDir, dir = CurrentParams] {
        // A thread that was stopped and replaced meanwhile no longer owns the queue.
        if (!Session.IsControlThread(*this))
            return;
        State.AddHistory(historyEntry);
        Session.RemoveHead(code);
        if (listDir)
            State.CurrentDir = dir;
    });
    return true;
}

void TQSRThread::AskFeatForNames() {
    // A name is about to go out before the server's bytes have shown its encoding: a server that
    // lists UTF8 in FEAT uses UTF-8 names (RFC 2640). Asked outside the queue, once per connection.
    const int savedCode = LastReplyCode;
    const std::string savedText = ReplyText;
    std::string reply;
    const int code = SendCommandAndWait("FEAT", reply);
    FeatAnswered = true;
    if (code >= 200 && code < 300)
        State.Charset.SetFeatHint(ToUpperAscii(reply).find("UTF8") != std::string::npos);
    LastReplyCode = savedCode;
    ReplyText = savedText;
}

} // namespace tarnwick
