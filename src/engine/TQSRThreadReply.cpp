// The control thread's reaction to replies: the dispatch table, the login, TLS on the control
// connection, and the retry and re-login steps.
#include <openssl/ssl.h>

#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "engine/TQOtp.h"
#include "engine/TQSRThread.h"
#include "engine/TQTlsContext.h"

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

// The path of a 257 reply: the quoted text, with doubled quotes standing for one.
bool ParseQuotedPath(const std::string& reply, std::string& path) {
    const auto open = reply.find('"');
    if (open == std::string::npos)
        return false;
    std::string out;
    for (size_t i = open + 1; i < reply.size(); ++i) {
        if (reply[i] == '"') {
            if (i + 1 < reply.size() && reply[i + 1] == '"') {
                out += '"';
                ++i;
                continue;
            }
            path = out;
            return true;
        }
        if (reply[i] == '\r' || reply[i] == '\n')
            return false;
        out += reply[i];
    }
    return false;
}

// The text after "ddd " on the first line of a reply.
std::string AfterCode(const std::string& reply) {
    std::string line = reply.substr(0, reply.find_first_of("\r\n"));
    return line.size() > 4 ? line.substr(4) : std::string();
}
} // namespace

std::string ParsePwdReply(const std::string& reply) {
    std::string path;
    return ParseQuotedPath(reply, path) ? path : std::string();
}

TQReplyAction TQSRThread::Dispatch(int code) {
    Success = false;
    const std::string& verb = CurrentVerb;
    if (code < 0 || code == 214)
        return TQReplyAction::Wait;
    if (code == 421 && verb != "USER" && verb != "PASS")
        return TQReplyAction::LeaveLoop;
    const bool dataVerb =
        verb == "ABOR" || verb == "LIST" || verb == "STOR" || verb == "RETR" || verb == "REST";
    if (!dataVerb && (code == 125 || code == 150 || code == 225 || code == 226 || code == 425 || code == 426))
        return TQReplyAction::Wait;

    auto finish = [&](bool ok) {
        Success = ok;
        return TQReplyAction::Finish;
    };
    auto retry = [&] {
        RetryGroup();
        Success = false;
        return TQReplyAction::Finish;
    };

    if (verb == "AUTH")
        return HandleAuth(code);
    if (verb == "USER" || verb == "PASS")
        return HandleLogin(code);
    if (verb == "PASV")
        return HandlePasvReply(code);
    if (verb == "PORT")
        return HandlePortReply(code);
    if (verb == "LIST")
        return HandleListReply(code);
    if (verb == "RETR")
        return HandleRetrReply(code);
    if (verb == "STOR")
        return HandleStorReply(code);
    if (verb == "REST")
        return HandleRestReply(code);
    if (verb == "ABOR")
        return HandleAborReply(code);
    if (verb == "TYPE")
        return finish(Is2xx(code));
    if (verb == "SYST") {
        if (Is2xx(code)) {
            std::string text = ReplyText.size() > 4 ? ReplyText.substr(4) : std::string();
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
                text.pop_back();
            Session.OnMain([&] { Session.SystemType = text; });
            return finish(true);
        }
        if (Is500or501(code))
            return retry();
        Session.OnMain([&] { Session.SystemType = "Unknow System"; });
        return finish(false);
    }
    if (verb == "MKD" || verb == "DELE" || verb == "RMD" || verb == "CWD" || verb == "RNTO") {
        const int expected = verb == "MKD" ? 257 : 250;
        if ((Is2xx(code) && code != expected) || Is3xx(code) || Is1xx(code))
            return TQReplyAction::Wait;
        if (Is2xx(code)) {
            if (verb == "CWD")
                Session.OnMain([&] { Session.CurrentDir = CurrentParams; });
            return finish(true);
        }
        if (Is500or501(code))
            return retry();
        return finish(false);
    }
    if (verb == "RNFR") {
        if (Is2xx(code) || Is1xx(code))
            return TQReplyAction::Wait;
        if (Is3xx(code))
            return finish(true);
        if (Is500or501(code))
            return retry();
        // The rename was refused: its RNTO must not go out on its own.
        Session.OnMain([&] {
            for (int i = 0; i < 2 && i < static_cast<int>(Session.Queue.size()); ++i) {
                if (!StartsWithNoCase(Session.Queue[i].Text, "RNTO"))
                    continue;
                if (i == 0) {
                    Session.RemoveHead(code);
                } else {
                    const std::string text = Session.Queue[i].Text;
                    Session.Fire(Session.OnQueueItemDeleted, i, text);
                    std::lock_guard lock(QueueLock());
                    Session.Queue.erase(Session.Queue.begin() + i);
                }
                break;
            }
        });
        return finish(false);
    }
    if (verb == "FEAT") {
        if (Is2xx(code)) {
            const std::string upper = ToUpperAscii(ReplyText);
            FeatListsUtf8 = upper.find("UTF8") != std::string::npos;
            FeatAnswered = true;
            Session.Charset.SetFeatHint(FeatListsUtf8);
            Session.SitePswdSupported = upper.find("SITE PSWD") != std::string::npos;
            Session.SiteChmodSupported = upper.find("CHMOD") != std::string::npos;
            std::vector<std::string> lines;
            size_t pos = 0;
            while (pos < ReplyText.size()) {
                const auto nl = ReplyText.find("\r\n", pos);
                lines.push_back(ReplyText.substr(pos, nl - pos));
                pos = nl == std::string::npos ? ReplyText.size() : nl + 2;
            }
            Session.OnMain([&] { Session.FeatureLines = lines; });
            if (Cfg().Utf8Mode == 1 && FeatListsUtf8)
                InsertHeadText("OPTS UTF8 ON");
            return finish(true);
        }
        if (Is1xx(code))
            return TQReplyAction::Wait;
        FeatAnswered = true;
        Session.ModeZActive = false;
        Session.RestSupported = false;
        Session.SitePswdSupported = false;
        Session.SiteChmodSupported = false;
        return finish(false);
    }
    if (verb == "OPTS" && EqualsNoCase(Trim(CurrentParams), "UTF8 ON")) {
        if (Is2xx(code)) {
            Session.Charset.Set(true);
            return finish(true);
        }
        if (Is1xx(code))
            return TQReplyAction::Wait;
        // A server that lists UTF8 in FEAT uses UTF-8 names even when it refuses the option.
        if (Cfg().Utf8Mode != 0 && FeatListsUtf8) {
            Session.Charset.Set(true);
            Session.Log("< The server lists UTF8 in FEAT: file names are exchanged in UTF-8.");
        } else if (Cfg().Utf8Mode == 2) {
            Session.Charset.Set(false);
        } // otherwise the server's bytes choose, as without the option
        return finish(false);
    }
    if (verb == "MODE" && EqualsNoCase(Trim(CurrentParams), "Z")) {
        if (Is1xx(code))
            return TQReplyAction::Wait;
        Session.ModeZActive = Is2xx(code);
        return finish(Is2xx(code));
    }
    if (verb == "PWD") {
        if ((Is2xx(code) && code != 257) || Is3xx(code) || Is1xx(code))
            return TQReplyAction::Wait;
        if (Is2xx(code)) {
            std::string path;
            if (!ParseQuotedPath(ReplyText, path))
                return finish(false);
            Session.OnMain([&] { Session.CurrentDir = path; });
            return finish(true);
        }
        if (Is500or501(code))
            return retry();
        return finish(false);
    }
    if (verb == "PBSZ" || verb == "PROT") {
        if (Is1xx(code))
            return TQReplyAction::Wait;
        const bool protP = verb == "PROT" && EqualsNoCase(Trim(CurrentParams), "P");
        if (Is2xx(code)) {
            if (verb == "PROT") {
                ProtPrivate = ControlTls && protP;
                ProtRefused = false;
            }
            return finish(true);
        }
        if (protP && ControlTls) {
            // Protected data was asked for and refused: data connections would go in clear.
            ProtPrivate = false;
            ProtRefused = !Cfg().AllowPlainFallback;
            Session.Log(ProtRefused
                            ? "< The server refused PROT P: listings and transfers are refused, since "
                              "their data would go unencrypted (plain fallback is not allowed)."
                            : "< The server refused PROT P: data connections go unencrypted (plain "
                              "fallback is allowed).");
        }
        if (Is500or501(code))
            return retry();
        return finish(false);
    }
    if (verb == "SITE" && StartsWithNoCase(Trim(CurrentParams), "PSWD")) {
        if (Is1xx(code) || Is3xx(code))
            return TQReplyAction::Wait;
        return finish(Is2xx(code));
    }
    if (verb == "MDTM") {
        if (Is1xx(code))
            return TQReplyAction::Wait;
        if (Is2xx(code)) {
            Session.RemoteFileTime =
                TQFtpClient::UtcToLocal(TQFtpClient::ParseMdtm(AfterCode(ReplyText).substr(0, 14)));
            return finish(true);
        }
        Session.RemoteFileTime = 0;
        if (code == 500)
            return retry();
        return finish(false);
    }
    if (verb == "SIZE") {
        if ((Is2xx(code) && code != 213) || Is3xx(code) || Is1xx(code))
            return TQReplyAction::Wait;
        if (Is2xx(code)) {
            int64_t size = 0;
            try {
                size = std::stoll(Trim(AfterCode(ReplyText)));
            } catch (...) {
                size = 0;
            }
            if (size < 0) // a size the server cannot have; never turn it into "REST -n"
                size = 0;
            Session.RemoteFileSize = size;
            Session.OnMain([&] {
                auto& q = Session.Queue;
                if (q.size() > 2 && StartsWithNoCase(q[2].Text, "STOR") &&
                    StartsWithNoCase(q[1].Text, "REST"))
                    Session.ReplaceEntry(1, TQQueueEntry::Command("REST " + std::to_string(size), q[1].Tag));
            });
            return finish(true);
        }
        Session.RemoteFileSize = 0;
        if (Is500or501(code) && Session.RestSupported)
            return retry();
        return finish(false);
    }
    // Any other verb.
    if (Is1xx(code))
        return TQReplyAction::Wait;
    return finish(Is2xx(code));
}

// ---- Login ----

TQReplyAction TQSRThread::HandleLogin(int code) {
    const bool isUser = CurrentVerb == "USER";
    auto giveUp = [&] {
        Session.OnMain([&] { Session.RetryCounters[0] = 0; });
        CloseSocket(*Control);
        Session.Connected = false;
        Session.Log("< Connection has been closed.");
        LoginPending = false;
        Session.Fire(Session.OnLogin, false);
        return TQReplyAction::LeaveLoop;
    };
    if (code == 230) {
        Success = true;
        LoginPending = false;
        Session.Fire(Session.OnLogin, true);
        return TQReplyAction::Finish;
    }
    if (Is1xx(code))
        return TQReplyAction::Wait;
    if (isUser) {
        if (code == 331 || Is500or501(code)) {
            Success = code == 331;
            std::string pass;
            if (Cfg().OtpMode == 1 || Cfg().OtpMode == 2) {
                std::string seed;
                int sequence = 0;
                bool malformed = false;
                ParseOtpChallenge(ReplyText, seed, sequence, &malformed);
                if (malformed) {
                    Session.Log("< The one-time password challenge cannot be read.");
                    return giveUp();
                }
                pass =
                    "PASS " + OtpWords(OtpCompute(seed, Cfg().Password, sequence,
                                                  Cfg().OtpMode == 1 ? TQOtpDigest::Md4 : TQOtpDigest::Md5));
            } else {
                pass = "PASS " + Cfg().Password;
            }
            InsertHeadText(pass);
            return TQReplyAction::Finish;
        }
        int attempts = 0;
        Session.OnMain([&] { attempts = Session.UserAttempts; });
        if (attempts < Cfg().RetryLimit) {
            Session.OnMain([&] { ++Session.UserAttempts; });
            InsertHeadText("USER " + Cfg().UserName);
            Pause(1000);
            Success = false;
            return TQReplyAction::Finish;
        }
        return giveUp();
    }
    // PASS. Every refusal, a 500 too, counts against the attempts so that it ends.
    int attempts = 0;
    Session.OnMain([&] { attempts = Session.PassAttempts; });
    if (attempts >= Cfg().RetryLimit)
        return giveUp();
    Session.OnMain([&] { ++Session.PassAttempts; });
    Success = false;
    if (code == 500 && Cfg().OtpMode == 0) {
        InsertHeadText("PASS " + Cfg().Password);
    } else {
        InsertHeadText("USER " + Cfg().UserName);
        Pause(1000);
    }
    return TQReplyAction::Finish;
}

// ---- TLS on the control connection ----

TQReplyAction TQSRThread::HandleAuth(int code) {
    if (Is1xx(code))
        return TQReplyAction::Wait;
    if (Is2xx(code)) {
        if ((ModeCopy == 1 || ModeCopy == 3) && Reader.HasPartial()) {
            // Bytes that came after the AUTH reply, before any TLS, were not sent by the server we
            // will shake hands with (or not in answer to anything): taken later as replies to PBSZ
            // or PROT, they would let anyone on the way script the session.
            Session.Log("< Unexpected data after the server's AUTH reply; the connection is closed.");
            CloseSocket(*Control);
            Session.Connected = false;
            LoginPending = false;
            Session.Fire(Session.OnLogin, false);
            return TQReplyAction::LeaveLoop;
        }
        if (ModeCopy == 1 || ModeCopy == 3) {
            if (!HandshakeControl()) {
                CloseSocket(*Control);
                Session.Connected = false;
                return TQReplyAction::LeaveLoop;
            }
            ControlTls = true;
        }
        Success = true;
        return TQReplyAction::Finish;
    }
    if (Is500or501(code) && Cfg().AllowPlainFallback) {
        Session.Log("< The server has no TLS; going on unencrypted.");
        Success = false;
        return TQReplyAction::Finish;
    }
    if (Is500or501(code))
        Session.Log("< The server refused TLS; the login is stopped (plain fallback is not allowed).");
    CloseSocket(*Control);
    Session.Connected = false;
    LoginPending = false;
    Session.Fire(Session.OnLogin, false);
    return TQReplyAction::LeaveLoop;
}

bool TQSRThread::HandshakeControl() {
    const std::string name = ModeCopy == 3 ? "TLS" : "SSL";
    Session.Log("< " + name + " shaking hands with the server...");
    Session.Fire(Session.OnTlsHandshakeStart);
    bool ok = Tls && Tls->IsValid() && Control->StartTls(*Tls, Cfg().Host);
    if (!ok) {
        Session.Log("< " + name + " Handshake failure...");
        Session.Fire(Session.OnTlsHandshakeFailed);
        return false;
    }
    {
        std::lock_guard lock(VerifyMutex);
        Verify = Control->VerifyResult();
    }
    Session.Log("< " + name + " Shook hands with success...");
    const TQTlsVerifyResult verify = VerifyCopy();
    bool accept = verify.Valid();
    Session.Fire(Session.OnTlsHandshakeDone, accept);
    if (!accept) {
        Session.Log("< The server's certificate was not accepted" +
                    (verify.Reason.empty() ? std::string(".") : ": " + verify.Reason));
        return false;
    }
    ControlFingerprint = Control->PeerFingerprint();
    return true;
}

// ---- Retry and re-login (on the main thread) ----

bool TQSRThread::RetryGroup() {
    const std::string verb = CurrentVerb;
    const int64_t tag = Session.LastCommandTag;
    const bool flowed = Session.DataFlowed;
    bool queued = false;
    Session.OnMain([&] {
        int& counter = Session.RetryCounters[TQFtpClient::RetryCounterIndex(verb)];
        if (verb == "PORT" || verb == "PASV") {
            if (counter > 19) {
                counter = 0;
                return;
            }
        } else if (counter >= Cfg().RetryLimit) {
            counter = 0;
            return;
        }
        ++counter;

        auto& h = Session.History;
        if (h.empty())
            return;
        const auto at = [&](int back) -> const TQQueueEntry* { // H-back
            return back <= static_cast<int>(h.size()) ? &h[h.size() - back] : nullptr;
        };
        const auto begins = [&](int back, const char* prefix) {
            const TQQueueEntry* e = at(back);
            return e && StartsWithNoCase(e->Text, prefix);
        };
        const std::string last = ToUpperAscii(h.back().Text.substr(0, 4));
        if (last == "PASS" || last == "USER" || last == "ABOR")
            return;
        int count = 1;
        if (last == "PASV" || last == "PORT") {
            if (begins(2, "PWD"))
                count = begins(3, "CWD") ? 3 : 2;
            else
                count = begins(2, "SIZE") ? 2 : 1;
        } else if (last == "PWD") {
            count = begins(2, "CWD") ? 2 : 1;
        } else if (last == "LIST") {
            if (begins(3, "PWD"))
                count = begins(4, "CWD") ? 4 : 3;
            else
                count = begins(2, "PORT") || begins(2, "PASV") ? 2 : 0;
        } else if (last == "REST") {
            count = begins(3, "SIZE") ? 3 : (begins(2, "PORT") || begins(2, "PASV")) ? 2 : 1;
        } else if (last == "RETR" || last == "STOR") {
            // A transfer that already moved data goes on where it stopped.
            if (Cfg().ResumeOnRetry && flowed && !begins(2, "REST")) {
                h.insert(h.end() - 1, TQQueueEntry::Command("REST 0", tag));
                if (last == "STOR" && !begins(4, "SIZE") && at(3)) {
                    const TQQueueEntry& stor = h.back();
                    const std::string remote = stor.IsTransfer ? stor.Remote : CommandParams(stor.Text);
                    h.insert(h.end() - 3, TQQueueEntry::Command("SIZE " + remote, tag));
                }
                while (h.size() > TQFtpClient::kHistoryLimit)
                    h.pop_front();
            }
            if (begins(5, "MDTM"))
                count = 5;
            else if (begins(4, "MDTM") || begins(4, "SIZE"))
                count = 4;
            else if (begins(3, "SIZE") || begins(2, "REST"))
                count = 3;
            else
                count = 2;
        } else if (last == "RNTO") {
            count = begins(2, "RNFR") ? 2 : 0;
        }
        count = std::min<int>(count, static_cast<int>(h.size()));
        for (int i = 0; i < count; ++i) { // oldest of the group first, each at the head: insert backwards
            TQQueueEntry e = h[h.size() - 1 - i];
            e.Tag = tag;
            Session.InsertHead(e);
        }
        queued = count > 0;
    });
    return queued;
}

void TQSRThread::Relogin() {
    Session.OnMain([&] {
        const auto& c = Cfg();
        auto insertUnlessQueued = [&](const std::string& text) {
            const size_t n = std::min<size_t>(Session.Queue.size(), 26);
            const std::string word = text.substr(0, text.find(' '));
            for (size_t i = 0; i < n; ++i)
                if (StartsWithNoCase(Session.Queue[i].Text, word))
                    return;
            Session.InsertHead(TQQueueEntry::Command(text));
        };
        const uint8_t mode = c.SecurityMode;
        if (mode >= 1 && mode <= 3)
            insertUnlessQueued("PROT P");
        insertUnlessQueued("REST 0");
        insertUnlessQueued(c.TransferType == 1 ? "TYPE A" : "TYPE I");
        if (c.UseModeZ)
            insertUnlessQueued("MODE Z");
        if (c.Utf8Mode == 2)
            insertUnlessQueued("OPTS UTF8 ON");
        if (c.SendFeat)
            insertUnlessQueued("FEAT");
        if (c.SendClnt)
            insertUnlessQueued("CLNT Tarnwick");
        insertUnlessQueued("SYST");
        insertUnlessQueued("USER " + c.UserName);
        if (mode == 1) {
            insertUnlessQueued("PBSZ 0");
            insertUnlessQueued("AUTH SSL");
        } else if (mode == 2) {
            insertUnlessQueued("PBSZ 0");
        } else if (mode == 3) {
            insertUnlessQueued("PBSZ 0");
            insertUnlessQueued("AUTH TLS");
        }
        Session.UserAttempts = 0;
        Session.PassAttempts = 0;
    });
}

} // namespace tarnwick
