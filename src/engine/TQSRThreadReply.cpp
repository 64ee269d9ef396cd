// The control thread's reaction to replies: the dispatch table from verb to handler, and the
// handlers of the verbs that need no data connection. The login and AUTH are in
// TQSRThreadLogin.cpp, the data-connection verbs in TQSRThreadData.cpp.
#include <algorithm>
#include <iterator>
#include <string_view>

#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQEngineState.h"
#include "engine/TQFtpSettings.h"
#include "engine/TQReplyValues.h"
#include "engine/TQSRThread.h"
#include "engine/TQSessionHost.h"

namespace tarnwick {

namespace {
bool Is2xx(int code) {
    return code / 100 == 2;
}
bool Is3xx(int code) {
    return code / 100 == 3;
}
bool Is1xx(int code) {
    return code / 100 == 1;
}
bool Is500or501(int code) {
    return code == 500 || code == 501;
}

// The text after "ddd " on the first line of a reply.
std::string AfterCode(const std::string& reply) {
    // For "213 1024\r\n" this gives "1024". A first line of four characters or fewer gives an
    // empty string.
    std::string line = reply.substr(0, reply.find_first_of("\r\n"));
    return line.size() > 4 ? line.substr(4) : std::string();
}
} // namespace

// Success is cleared before each reply, so a handler that only waits leaves it false. Negative
// codes and 214 are waited past. A 421 leaves the loop, except during the login, where HandleLogin
// decides.
TQReplyAction TQSRThread::Dispatch(int code) {
    Success = false;
    const std::string& verb = CurrentVerb;
    if (code < 0 || code == 214)
        return TQReplyAction::Wait;
    if (code == 421 && verb != "USER" && verb != "PASS")
        return TQReplyAction::LeaveLoop;
    const bool dataVerb =
        verb == "ABOR" || verb == "LIST" || verb == "STOR" || verb == "RETR" || verb == "REST";
    // Replies about a data connection that arrive for a verb without one are waited past, not
    // treated as that verb's answer.
    if (!dataVerb && (code == 125 || code == 150 || code == 225 || code == 226 || code == 425 || code == 426))
        return TQReplyAction::Wait;
    return (this->*HandlerFor(verb))(code);
}

// The static_assert checks the order at compile time, and lower_bound searches it. "NOOP" lands on
// "OPTS", the verbs differ, and so it gets HandleOtherReply.
TQSRThread::ReplyHandler TQSRThread::HandlerFor(const std::string& verb) {
    struct Entry {
        std::string_view Verb;
        ReplyHandler Handler;
    };
    // Sorted by verb. A verb that is not here is answered by HandleOtherReply.
    static constexpr Entry kHandlers[] = {
        {"ABOR", &TQSRThread::HandleAborReply},       {"AUTH", &TQSRThread::HandleAuth},
        {"CWD", &TQSRThread::HandlePathReply},        {"DELE", &TQSRThread::HandlePathReply},
        {"FEAT", &TQSRThread::HandleFeatReply},       {"LIST", &TQSRThread::HandleListReply},
        {"MDTM", &TQSRThread::HandleMdtmReply},       {"MKD", &TQSRThread::HandlePathReply},
        {"MODE", &TQSRThread::HandleModeReply},       {"OPTS", &TQSRThread::HandleOptsReply},
        {"PASS", &TQSRThread::HandleLogin},           {"PASV", &TQSRThread::HandlePasvReply},
        {"PBSZ", &TQSRThread::HandleProtectionReply}, {"PORT", &TQSRThread::HandlePortReply},
        {"PROT", &TQSRThread::HandleProtectionReply}, {"PWD", &TQSRThread::HandlePwdReply},
        {"REST", &TQSRThread::HandleRestReply},       {"RETR", &TQSRThread::HandleRetrReply},
        {"RMD", &TQSRThread::HandlePathReply},        {"RNFR", &TQSRThread::HandleRnfrReply},
        {"RNTO", &TQSRThread::HandlePathReply},       {"SITE", &TQSRThread::HandleSiteReply},
        {"SIZE", &TQSRThread::HandleSizeReply},       {"STOR", &TQSRThread::HandleStorReply},
        {"SYST", &TQSRThread::HandleSystReply},       {"TYPE", &TQSRThread::HandleTypeReply},
        {"USER", &TQSRThread::HandleLogin},
    };
    static_assert(std::is_sorted(std::begin(kHandlers), std::end(kHandlers),
                                 [](const Entry& a, const Entry& b) { return a.Verb < b.Verb; }));
    const auto it = std::lower_bound(std::begin(kHandlers), std::end(kHandlers), std::string_view(verb),
                                     [](const Entry& e, std::string_view v) { return e.Verb < v; });
    return it != std::end(kHandlers) && it->Verb == verb ? it->Handler : &TQSRThread::HandleOtherReply;
}

TQReplyAction TQSRThread::Finished(bool ok) {
    Success = ok;
    return TQReplyAction::Finish;
}

// The result of RetryGroup is not used. The reply always finishes as a failure, whether or not
// anything was requeued.
TQReplyAction TQSRThread::Retried() {
    RetryGroup();
    Success = false;
    return TQReplyAction::Finish;
}

TQReplyAction TQSRThread::HandleOtherReply(int code) {
    if (Is1xx(code))
        return TQReplyAction::Wait;
    return Finished(Is2xx(code));
}

TQReplyAction TQSRThread::HandleTypeReply(int code) {
    return Finished(Is2xx(code));
}

TQReplyAction TQSRThread::HandleSystReply(int code) {
    if (Is2xx(code)) {
        // The code and trailing CR and LF are removed from the whole reply. The inner lines of a
        // multi-line reply stay in the text.
        std::string text = ReplyText.size() > 4 ? ReplyText.substr(4) : std::string();
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        Session.OnMain([&] { State.SystemType = text; });
        return Finished(true);
    }
    // SYST is not in the retry table, so its retries use the shared counter 0 and a group of one
    // entry.
    if (Is500or501(code))
        return Retried();
    Session.OnMain([&] { State.SystemType = "Unknow System"; });
    return Finished(false);
}

// Serves CWD, DELE, MKD, RMD and RNTO. MKD expects 257 and the others 250, and any other 2xx, 3xx
// or 1xx is waited past. CWD stores CurrentParams as sent, not a path reported by the server.
TQReplyAction TQSRThread::HandlePathReply(int code) {
    const int expected = CurrentVerb == "MKD" ? 257 : 250;
    if ((Is2xx(code) && code != expected) || Is3xx(code) || Is1xx(code))
        return TQReplyAction::Wait;
    if (Is2xx(code)) {
        if (CurrentVerb == "CWD")
            Session.OnMain([&] { State.CurrentDir = CurrentParams; });
        return Finished(true);
    }
    if (Is500or501(code))
        return Retried();
    return Finished(false);
}

// RNFR succeeds on a 3xx, so a 2xx here is waited past.
TQReplyAction TQSRThread::HandleRnfrReply(int code) {
    if (Is2xx(code) || Is1xx(code))
        return TQReplyAction::Wait;
    if (Is3xx(code))
        return Finished(true);
    if (Is500or501(code))
        return Retried();
    // The rename was refused: its RNTO must not go out on its own.
    Session.OnMain([&] {
        const auto& queue = Session.Queue();
        // Only the first two queue entries are searched. An RNTO at the head is removed with the
        // reply code, and one at index 1 is erased.
        for (int i = 0; i < 2 && i < static_cast<int>(queue.size()); ++i) {
            if (!StartsWithNoCase(queue[i].Text, "RNTO"))
                continue;
            if (i == 0)
                Session.RemoveHead(code);
            else
                Session.EraseEntry(i);
            break;
        }
    });
    return Finished(false);
}

TQReplyAction TQSRThread::HandleFeatReply(int code) {
    if (Is2xx(code)) {
        // The search runs over the whole uppercased reply, so "CHMOD" anywhere in it, a SITE line
        // for instance, counts.
        const std::string upper = ToUpperAscii(ReplyText);
        FeatListsUtf8 = upper.find("UTF8") != std::string::npos;
        FeatAnswered = true;
        State.Charset.SetFeatHint(FeatListsUtf8);
        State.SitePswdSupported = upper.find("SITE PSWD") != std::string::npos;
        State.SiteChmodSupported = upper.find("CHMOD") != std::string::npos;
        std::vector<std::string> lines;
        size_t pos = 0;
        // Splits on CRLF, and a final CRLF adds no empty line. "211-Features\r\n UTF8\r\n211
        // End\r\n" gives three lines.
        while (pos < ReplyText.size()) {
            const auto nl = ReplyText.find("\r\n", pos);
            lines.push_back(ReplyText.substr(pos, nl - pos));
            pos = nl == std::string::npos ? ReplyText.size() : nl + 2;
        }
        Session.OnMain([&] { State.FeatureLines = lines; });
        if (Cfg().Utf8Mode == TUtf8Mode::IfFeat && FeatListsUtf8)
            InsertHeadText("OPTS UTF8 ON");
        return Finished(true);
    }
    if (Is1xx(code))
        return TQReplyAction::Wait;
    // A refused FEAT also clears ModeZActive and RestSupported, not only the extension flags.
    FeatAnswered = true;
    State.ModeZActive = false;
    State.RestSupported = false;
    State.SitePswdSupported = false;
    State.SiteChmodSupported = false;
    return Finished(false);
}

TQReplyAction TQSRThread::HandleOptsReply(int code) {
    // Only "UTF8 ON" gets this handling, and any other OPTS is answered as an ordinary reply.
    if (!EqualsNoCase(Trim(CurrentParams), "UTF8 ON"))
        return HandleOtherReply(code);
    if (Is2xx(code)) {
        State.Charset.Set(true);
        return Finished(true);
    }
    if (Is1xx(code))
        return TQReplyAction::Wait;
    // A server that lists UTF8 in FEAT uses UTF-8 names even when it refuses the option.
    if (Cfg().Utf8Mode != TUtf8Mode::Never && FeatListsUtf8) {
        State.Charset.Set(true);
        Session.Log("< The server lists UTF8 in FEAT: file names are exchanged in UTF-8.");
    } else if (Cfg().Utf8Mode == TUtf8Mode::Always) {
        State.Charset.Set(false);
    } // otherwise the server's bytes choose, as without the option
    return Finished(false);
}

TQReplyAction TQSRThread::HandleModeReply(int code) {
    if (!EqualsNoCase(Trim(CurrentParams), "Z"))
        return HandleOtherReply(code);
    if (Is1xx(code))
        return TQReplyAction::Wait;
    State.ModeZActive = Is2xx(code);
    return Finished(Is2xx(code));
}

TQReplyAction TQSRThread::HandlePwdReply(int code) {
    if ((Is2xx(code) && code != 257) || Is3xx(code) || Is1xx(code))
        return TQReplyAction::Wait;
    if (Is2xx(code)) {
        std::string path;
        // A 257 without a readable quoted path fails and leaves CurrentDir unchanged.
        if (!ParseQuotedPath(ReplyText, path))
            return Finished(false);
        Session.OnMain([&] { State.CurrentDir = path; });
        return Finished(true);
    }
    if (Is500or501(code))
        return Retried();
    return Finished(false);
}

// Serves PBSZ and PROT. ProtPrivate becomes true only for an accepted PROT P over TLS. An accepted
// PROT C sets it false.
TQReplyAction TQSRThread::HandleProtectionReply(int code) {
    if (Is1xx(code))
        return TQReplyAction::Wait;
    const bool prot = CurrentVerb == "PROT";
    const bool protP = prot && EqualsNoCase(Trim(CurrentParams), "P");
    if (Is2xx(code)) {
        if (prot) {
            ProtPrivate = ControlTls && protP;
            ProtRefused = false;
        }
        return Finished(true);
    }
    if (protP && ControlTls) {
        // Protected data was asked for and refused: data connections would go in clear.
        ProtPrivate = false;
        ProtRefused = !Cfg().AllowPlainFallback;
        Session.Log(ProtRefused ? "< The server refused PROT P: listings and transfers are refused, since "
                                  "their data would go unencrypted (plain fallback is not allowed)."
                                : "< The server refused PROT P: data connections go unencrypted (plain "
                                  "fallback is allowed).");
    }
    if (Is500or501(code))
        return Retried();
    return Finished(false);
}

TQReplyAction TQSRThread::HandleSiteReply(int code) {
    // Only SITE PSWD waits through 3xx replies. Other SITE commands get the ordinary handling.
    if (!StartsWithNoCase(Trim(CurrentParams), "PSWD"))
        return HandleOtherReply(code);
    if (Is1xx(code) || Is3xx(code))
        return TQReplyAction::Wait;
    return Finished(Is2xx(code));
}

TQReplyAction TQSRThread::HandleMdtmReply(int code) {
    if (Is1xx(code))
        return TQReplyAction::Wait;
    if (Is2xx(code)) {
        // The first 14 characters after the code are parsed as a UTC time and then converted to
        // local time.
        State.RemoteFileTime = UtcToLocalTime(ParseMdtmTime(AfterCode(ReplyText).substr(0, 14)));
        return Finished(true);
    }
    State.RemoteFileTime = 0;
    // Only 500 is retried, while 501 simply fails. Either way the stored time is 0.
    if (code == 500)
        return Retried();
    return Finished(false);
}

TQReplyAction TQSRThread::HandleSizeReply(int code) {
    if ((Is2xx(code) && code != 213) || Is3xx(code) || Is1xx(code))
        return TQReplyAction::Wait;
    if (Is2xx(code)) {
        int64_t size = 0;
        try {
            // Text that does not parse, or a negative number, leaves the size at 0.
            size = std::stoll(Trim(AfterCode(ReplyText)));
        } catch (...) {
            size = 0;
        }
        if (size < 0) // a size the server cannot have; never turn it into "REST -n"
            size = 0;
        State.RemoteFileSize = size;
        Session.OnMain([&] {
            const auto& q = Session.Queue();
            // When the queue holds REST at 1 and STOR at 2, the REST is rewritten with the
            // reported size and keeps its tag. The upload then resumes from the server's length.
            if (q.size() > 2 && StartsWithNoCase(q[2].Text, "STOR") && StartsWithNoCase(q[1].Text, "REST"))
                Session.ReplaceEntry(1, TQQueueEntry::Command("REST " + std::to_string(size), q[1].Tag));
        });
        return Finished(true);
    }
    State.RemoteFileSize = 0;
    // A refused SIZE is retried only when RestSupported is set.
    if (Is500or501(code) && State.RestSupported)
        return Retried();
    return Finished(false);
}

} // namespace tarnwick
