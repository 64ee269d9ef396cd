/*
 * Parses the command-line FTP URLs and drives one FTP session synchronously from the main thread.
 * The constructor wires the client's log, login, disconnect and TLS events into the session's
 * fields. Open, Run and Close each queue work on the client, then spin the main loop until the
 * client is idle, logged in or disconnected. Server reply lines build up in CurrentReply between a
 * command being sent and finishing. A subscription held only during those three calls turns each
 * finished command into a CliCommandResult. Open must succeed before Run is useful, and Close ends
 * with Reset whether or not QUIT got through.
 */
#include "cli/CliSession.h"

#include <cstdio>
#include <string_view>

#include "cli/CliOutput.h"
#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "engine/TQSocket.h"
#include "session/TSessionEvents.h"

namespace tarnwick::cli {

namespace {

// True when s holds a CR, LF or NUL. The explicit length 3 is needed so the NUL is part of the
// search set instead of ending the literal.
bool HasControl(const std::string& s) {
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}
} // namespace

// Copies every byte except '%' as is and turns each %XX into one byte, so "a%41" gives "aA". out
// is cleared first, so after a failure it holds only the part decoded so far.
bool PercentDecode(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two more characters after it. In "a%4" (size 3) the '%' sits at i=1, and 1+2
        // >= 3 fails.
        if (i + 2 >= text.size())
            return false;
        const int hi = HexDigitValue(text[i + 1]), lo = HexDigitValue(text[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        // For example, "%2F" gives 2*16+15 = 47, which is '/'.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

size_t CliUrlSchemeLength(const std::string& text) {
    for (const char* scheme : {"ftp://", "ftps://", "ftpes://"})
        if (StartsWithNoCase(text, scheme))
            return std::string_view(scheme).size();
    return 0;
}

bool ParseCliUrl(const std::string& text, CliUrl& url, std::string& error) {
    url = CliUrl();
    const size_t schemeLength = CliUrlSchemeLength(text);
    if (schemeLength == 0) {
        error = "bad URL: it must begin with ftp://, ftps:// or ftpes://";
        return false;
    }
    if (schemeLength == 7) {
        url.SecurityMode = TSecurityMode::Implicit;
        url.Port = 990;
    } else if (schemeLength == 8) {
        url.SecurityMode = TSecurityMode::AuthTls;
    }
    std::string rest = text.substr(schemeLength);
    const auto slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    const std::string rawPath = slash == std::string::npos ? std::string() : rest.substr(slash);
    // The last '@' ends the user info, so an unescaped '@' stays in the password: "u:p@x@host"
    // gives user "u", password "p@x" and host "host".
    const auto at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string info = authority.substr(0, at);
        authority = authority.substr(at + 1);
        // Only the first colon splits the user from the password, so the password may itself
        // contain ':'.
        const auto colon = info.find(':');
        url.HasUser = true;
        if (!PercentDecode(info.substr(0, colon), url.User)) {
            error = "bad URL: malformed %-escape in the user name";
            return false;
        }
        if (colon != std::string::npos) {
            url.HasPassword = true;
            if (!PercentDecode(info.substr(colon + 1), url.Password)) {
                error = "bad URL: malformed %-escape in the password";
                return false;
            }
        }
    }
    // The last colon starts the port. "host:" with nothing after it keeps the default port (21, or
    // 990 for ftps).
    const auto colon = authority.rfind(':');
    url.Host = authority.substr(0, colon);
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if (!port.empty()) {
            // At most five digits keeps std::stol far from overflow. "99999" passes this test and
            // then fails the range check; "0" fails that check too.
            if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
                error = "bad URL: the port must be a number from 1 to 65535";
                return false;
            }
            const long n = std::stol(port);
            if (n < 1 || n > 65535) {
                error = "bad URL: the port must be a number from 1 to 65535";
                return false;
            }
            url.Port = static_cast<uint16_t>(n);
        }
    }
    if (url.Host.empty()) {
        error = "bad URL: no host";
        return false;
    }
    if (!PercentDecode(rawPath, url.Path)) {
        error = "bad URL: malformed %-escape in the path";
        return false;
    }
    // This runs on the decoded values, because "%0D%0A" in the raw text only becomes CR LF after
    // decoding. Such bytes would otherwise reach commands on the control connection.
    if (HasControl(url.User) || HasControl(url.Password) || HasControl(url.Path) || HasControl(url.Host)) {
        error = "bad URL: it contains a line break or NUL";
        return false;
    }
    return true;
}

// The header declares LoopPtr, Client and events_ in that order, so each is built before the next
// one takes a reference to it.
CliSession::CliSession()
    : LoopPtr(std::make_unique<MainLoop>()), Client(std::make_unique<TQFtpClient>(*LoopPtr)),
      events_(std::make_unique<TSessionEvents>(*Client)) {
    using S = TQFtpClient;
    auto& events = *events_;
    // A log text may hold several lines. Each is kept and echoed with -v, and lines starting "< "
    // count as server reply lines. The loop runs while pos <= size, so a text ending in '\n' also
    // adds an empty last line.
    listening_.push_back(events.Subscribe(&S::OnLog, [this](S&, const std::string& text) {
        size_t pos = 0;
        while (pos <= text.size()) {
            const auto nl = text.find('\n', pos);
            const std::string line = text.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
            LogLines.push_back(line);
            if (Verbose)
                PrintLines(stderr, line); // server text: escaped on a terminal
            if (line.rfind("< ", 0) == 0) {
                LastServerLine = line.substr(2);
                CurrentReply += (CurrentReply.empty() ? "" : "\n") + line.substr(2);
            }
            if (nl == std::string::npos)
                break;
            pos = nl + 1;
        }
    }));
    // Clearing on every sent command means CurrentReply holds only the reply to the command now in
    // progress.
    listening_.push_back(
        events.Subscribe(&S::OnCommandSent, [this](S&, const std::string&, int64_t, int, bool,
                                                   const std::string&) { CurrentReply.clear(); }));
    // LoginState leaves -1 only here; Open's wait condition watches it.
    listening_.push_back(events.Subscribe(&S::OnLogin, [this](S&, bool ok) { LoginState = ok ? 1 : 0; }));
    listening_.push_back(events.Subscribe(&S::OnDisconnect, [this](S&) { DisconnectedFlag = true; }));
    // With --insecure a rejected certificate is accepted instead. Otherwise the reason is kept, so
    // Open reports "certificate rejected" rather than the last server line.
    listening_.push_back(events.Subscribe(&S::OnTlsHandshakeDone, [this](S& c, bool& accept) {
        if (!accept && AcceptAnyCertificate) {
            accept = true;
            return;
        }
        if (!accept) {
            CertificateRefused = true;
            CertificateReason = c.TlsVerifyResult().Reason;
        }
    }));
}

CliSession::~CliSession() {
    // The dispatcher refers to the session: it goes first.
    listening_.clear();
    // The loop is released last because the client was constructed with a reference to it.
    events_.reset();
    Client.reset();
    LoopPtr.reset();
}

// Each finished command becomes a result carrying the reply lines gathered since it was sent.
// CurrentReply is then cleared for the next command. The subscription collects only while the
// caller keeps it, which is why Open, Run and Close hold it in a local.
TSubscription CliSession::CollectResults() {
    return events_->Subscribe(
        &TQFtpClient::OnCommandDone,
        [this](TQFtpClient&, const std::string& verb, int64_t tag, int code, bool ok, const std::string&) {
            RunResults.push_back({verb, code, ok, CurrentReply, tag});
            CurrentReply.clear();
        });
}

bool CliSession::Open() {
    // Subscribes before connecting, so the results of the login commands land in RunResults.
    const TSubscription collecting = CollectResults();
    RunResults.clear();
    Client->Connect(false);
    // Waits for one of three ends: logged in with nothing left queued, login refused, or the
    // connection dropped.
    Loop().RunUntil(
        [&] { return (LoginState == 1 && Client->IsIdle()) || LoginState == 0 || DisconnectedFlag; });
    if (LoginState == 1 && !DisconnectedFlag)
        return true;
    // Tested first, so a rejected certificate's reason wins over the last server line.
    if (CertificateRefused)
        Error = "certificate rejected: " +
                (CertificateReason.empty() ? std::string("verification failed") : CertificateReason);
    else if (LoginState == 0 || LoginState == 1)
        Error = "login refused: " + LastServerLine;
    else
        Error = "connection failed: " + LastServerLine;
    return false;
}

bool CliSession::Run(const std::function<void(TQFtpClient&)>& queue) {
    const TSubscription collecting = CollectResults();
    RunResults.clear();
    // A session that already dropped reports at once, without queuing anything.
    if (DisconnectedFlag) {
        Error = "connection lost";
        return false;
    }
    queue(*Client);
    // queue() only adds commands; their replies are processed here until the client has nothing
    // left or the link drops.
    Loop().RunUntil([&] { return Client->IsIdle() || DisconnectedFlag; });
    // The first failure in the order the commands finished becomes Error.
    for (const auto& r : RunResults) {
        if (!r.Ok) {
            Error = ReplySummary(r);
            return false;
        }
    }
    // Every collected result succeeded, but the link dropped with commands still queued, so part
    // of the work never ran.
    if (DisconnectedFlag && !Client->Queue().empty()) {
        Error = "connection lost: " + LastServerLine;
        return false;
    }
    return true;
}

// Keeps the last line, which is the final status of a multi-line reply: "211-Features\n211 End"
// gives "211 End". With no reply text it falls back to the code, or "not sent" when the code is 0
// or less.
std::string CliSession::ReplySummary(const CliCommandResult& result) {
    std::string reply = result.Reply;
    const auto nl = reply.rfind('\n');
    if (nl != std::string::npos)
        reply = reply.substr(nl + 1);
    if (reply.empty())
        reply = result.Code > 0 ? std::to_string(result.Code) : std::string("not sent");
    return reply;
}

void CliSession::Close() {
    const TSubscription collecting = CollectResults();
    // QUIT is sent only on a live control thread. The 5 second limit keeps a silent server from
    // delaying the exit.
    if (!DisconnectedFlag && Client->HasControlThread()) {
        Client->AddCommand("QUIT", 0);
        Loop().RunUntil([&] { return Client->IsIdle() || DisconnectedFlag; }, std::chrono::seconds(5));
    }
    // Reset runs whether QUIT was answered, timed out or never sent.
    Client->Reset();
}

} // namespace tarnwick::cli
