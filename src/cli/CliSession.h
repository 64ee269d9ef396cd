#pragma once
// tarnwick-cli's connected session: an FTP session driven by a plain main loop. Commands queue
// their work on Session() and wait with Run(); the log is kept (and printed with -v).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Modes.h"
#include "session/TSubscription.h"

namespace tarnwick {
class MainLoop;
class TQFtpClient;
class TSessionEvents;
} // namespace tarnwick

namespace tarnwick::cli {

// ftp://[user[:password]@]host[:port][/path], with user, password and path percent-decoded.
struct CliUrl {
    std::string User;
    std::string Password;
    bool HasUser = false;
    bool HasPassword = false;
    std::string Host;
    uint16_t Port = 21;
    std::string Path;
    TSecurityMode SecurityMode = TSecurityMode::None; // Implicit for "ftps://", AuthTls for "ftpes://"
};
// The length of a leading "ftp://", "ftps://" or "ftpes://" (any case), 0 for anything else.
size_t CliUrlSchemeLength(const std::string& text);
// False with a one-line reason for a malformed URL, a port outside 1-65535, or a CR, LF or NUL
// anywhere after decoding.
bool ParseCliUrl(const std::string& text, CliUrl& url, std::string& error);
// %XX decoding; false for a malformed escape.
bool PercentDecode(const std::string& text, std::string& out);

// What one command ended with.
struct CliCommandResult {
    std::string Verb;
    int Code = 0;
    bool Ok = false;
    std::string Reply; // the server's reply lines, without the "< " marks
    int64_t Tag = 0;   // the tag the command was queued with
};

class CliSession {
public:
    CliSession();
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    TQFtpClient& Session() { return *Client; }
    // The session's dispatcher: every command that listens to the session subscribes here.
    TSessionEvents& Events() { return *events_; }
    MainLoop& Loop() { return *LoopPtr; }

    bool Verbose = false;              // print the session log on stderr
    bool Resume = false;               // --resume: transfers continue partial files
    bool AcceptAnyCertificate = false; // --insecure
    std::string InitialPath;           // the URL's path ("" when none)
    std::string LoginDir;              // the server's folder right after login
    // The stored site (Site) or favourite (Favorite) connected to; -1 and Url for a typed URL.
    int32_t StoredId = -1;
    TSiteType StoredType = TSiteType::Url;

    // Connects and logs in. False with Error set ("connection failed: ...", "login refused: ...",
    // "certificate rejected: ...").
    bool Open();
    // Queues work through queue(), then waits until the session is idle again. True when every
    // command finished in the meantime succeeded; Results() holds them, Error the first failure.
    // Commands that end while none of Open, Run and Close waits (a tree transfer's, which judges
    // them itself) are not collected.
    bool Run(const std::function<void(TQFtpClient&)>& queue);
    const std::vector<CliCommandResult>& Results() const { return RunResults; }
    // The failure text of a command ("550 No such file.") for error lines.
    static std::string ReplySummary(const CliCommandResult& result);
    void Close(); // QUIT and end the control thread

    std::string Error;
    std::vector<std::string> LogLines;
    bool Disconnected() const { return DisconnectedFlag; }

private:
    std::unique_ptr<MainLoop> LoopPtr;
    std::unique_ptr<TQFtpClient> Client;
    std::unique_ptr<TSessionEvents> events_;
    std::vector<TSubscription> listening_;
    // The results of the commands that end while Open, Run or Close waits.
    [[nodiscard]] TSubscription CollectResults();
    std::vector<CliCommandResult> RunResults;
    std::string CurrentReply;
    int LoginState = -1; // -1 pending, 0 refused, 1 in
    bool DisconnectedFlag = false;
    bool CertificateRefused = false;
    std::string CertificateReason;
    std::string LastServerLine;
};

} // namespace tarnwick::cli
