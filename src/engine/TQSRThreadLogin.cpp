// The control thread's login: USER and PASS (with one-time passwords), TLS on the control
// connection (AUTH and the handshake), the retry table that queues a failed command group again,
// and the login commands put back in front of the queue after a reconnect.
#include "common/StringUtils.h"
#include "engine/MainThread.h"
#include "engine/TQEngineState.h"
#include "engine/TQFtpSettings.h"
#include "engine/TQOtp.h"
#include "engine/TQSRThread.h"
#include "engine/TQSessionHost.h"
#include "engine/TQTlsContext.h"

namespace tarnwick {

namespace {
bool Is2xx(int code) {
    return code / 100 == 2;
}
bool Is1xx(int code) {
    return code / 100 == 1;
}
bool Is500or501(int code) {
    return code == 500 || code == 501;
}
} // namespace

// ---- Login ----

TQReplyAction TQSRThread::HandleLogin(int code) {
    // Both USER and PASS replies come here, and CurrentVerb picks the branch. Each path either
    // waits for a final reply, puts the next login command in front of the queue and finishes, or
    // gives up and leaves the reply loop.
    const bool isUser = CurrentVerb == "USER";
    // Shared failure exit. It zeroes RetryCounters[0] on the main thread, which is the slot
    // RetryCounterIndex gives to verbs outside its table, USER and PASS among them. It then closes
    // the control socket and reports the failed login.
    auto giveUp = [&] {
        Session.OnMain([&] { RetryCounters[0] = 0; });
        CloseSocket(*Control);
        State.Connected = false;
        Session.Log("< Connection has been closed.");
        LoginPending = false;
        Session.FireLogin(false);
        return TQReplyAction::LeaveLoop;
    };
    // A 230 can answer either USER alone (no password needed) or PASS, and in both cases it
    // completes the login.
    if (code == 230) {
        Success = true;
        LoginPending = false;
        Session.FireLogin(true);
        return TQReplyAction::Finish;
    }
    if (Is1xx(code))
        return TQReplyAction::Wait;
    if (isUser) {
        // A 331 asks for the password. A 500 or 501 to USER still goes on to PASS, but Success
        // stays false, so the USER command itself counts as failed.
        if (code == 331 || Is500or501(code)) {
            Success = code == 331;
            std::string pass;
            // In the one-time password modes, the seed and sequence come from the USER reply text.
            // The password is hashed with the chosen digest and sent as words.
            if (Cfg().OtpMode == TOtpMode::OtpMd4 || Cfg().OtpMode == TOtpMode::OtpMd5) {
                std::string seed;
                int sequence = 0;
                bool malformed = false;
                ParseOtpChallenge(ReplyText, seed, sequence, &malformed);
                // An unreadable challenge ends the login with no PASS sent.
                if (malformed) {
                    Session.Log("< The one-time password challenge cannot be read.");
                    return giveUp();
                }
                pass = "PASS " + OtpWords(OtpCompute(seed, Cfg().Password, sequence,
                                                     Cfg().OtpMode == TOtpMode::OtpMd4 ? TQOtpDigest::Md4
                                                                                       : TQOtpDigest::Md5));
            } else {
                pass = "PASS " + Cfg().Password;
            }
            // PASS goes in front of the queue, so it is the next command after this USER.
            InsertHeadText(pass);
            return TQReplyAction::Finish;
        }
        int attempts = 0;
        Session.OnMain([&] { attempts = UserAttempts; });
        // UserAttempts is read and changed only inside Session.OnMain. With RetryLimit 3, refusals
        // seen at attempts 0, 1 and 2 resend USER, and the fourth refusal gives up.
        if (attempts < Cfg().RetryLimit) {
            Session.OnMain([&] { ++UserAttempts; });
            InsertHeadText("USER " + Cfg().UserName);
            Pause(1000);
            Success = false;
            return TQReplyAction::Finish;
        }
        return giveUp();
    }
    // PASS. Every refusal, a 500 too, counts against the attempts so that it ends.
    int attempts = 0;
    Session.OnMain([&] { attempts = PassAttempts; });
    // PASS keeps its own counter against the same RetryLimit, separate from UserAttempts.
    if (attempts >= Cfg().RetryLimit)
        return giveUp();
    Session.OnMain([&] { ++PassAttempts; });
    Success = false;
    // A plain password can simply be sent again. In the one-time modes the password depends on the
    // challenge in the USER reply, so the login starts over from USER.
    if (code == 500 && Cfg().OtpMode == TOtpMode::Plain) {
        InsertHeadText("PASS " + Cfg().Password);
    } else {
        InsertHeadText("USER " + Cfg().UserName);
        Pause(1000);
    }
    return TQReplyAction::Finish;
}

// ---- TLS on the control connection ----

TQReplyAction TQSRThread::HandleAuth(int code) {
    // Replies to AUTH. A 2xx in the AUTH modes starts the handshake on the control connection. 500
    // or 501 may fall back to plain only when AllowPlainFallback is set, and every other final
    // reply closes the connection.
    if (Is1xx(code))
        return TQReplyAction::Wait;
    if (Is2xx(code)) {
        if ((ModeCopy == TSecurityMode::AuthSsl || ModeCopy == TSecurityMode::AuthTls) &&
            Reader.HasPartial()) {
            // Bytes that came after the AUTH reply, before any TLS, were not sent by the server we
            // will shake hands with (or not in answer to anything): taken later as replies to PBSZ
            // or PROT, they would let anyone on the way script the session.
            Session.Log("< Unexpected data after the server's AUTH reply; the connection is closed.");
            CloseSocket(*Control);
            State.Connected = false;
            LoginPending = false;
            Session.FireLogin(false);
            return TQReplyAction::LeaveLoop;
        }
        // ControlTls is set only after a handshake that succeeded. HandleProtectionReply reads it
        // to decide whether PROT P protects anything.
        if (ModeCopy == TSecurityMode::AuthSsl || ModeCopy == TSecurityMode::AuthTls) {
            if (!HandshakeControl()) {
                CloseSocket(*Control);
                State.Connected = false;
                return TQReplyAction::LeaveLoop;
            }
            ControlTls = true;
        }
        // In modes other than AuthSsl and AuthTls, a 2xx finishes with no handshake here.
        Success = true;
        return TQReplyAction::Finish;
    }
    if (Is500or501(code) && Cfg().AllowPlainFallback) {
        Session.Log("< The server has no TLS; going on unencrypted.");
        // Success is false, yet the loop goes on: the login continues over the unencrypted
        // connection.
        Success = false;
        return TQReplyAction::Finish;
    }
    // Only a 500 or 501 logs a reason. Other codes, 4xx for example, close the connection
    // silently.
    if (Is500or501(code))
        Session.Log("< The server refused TLS; the login is stopped (plain fallback is not allowed).");
    CloseSocket(*Control);
    State.Connected = false;
    LoginPending = false;
    Session.FireLogin(false);
    return TQReplyAction::LeaveLoop;
}

// Returns true only when the handshake completed and the verification result is valid. A null or
// invalid Tls context counts as a handshake failure, and StartTls is then never called.
bool TQSRThread::HandshakeControl() {
    const std::string name = ModeCopy == TSecurityMode::AuthTls ? "TLS" : "SSL";
    Session.Log("< " + name + " shaking hands with the server...");
    Session.FireTlsHandshakeStart();
    bool ok = Tls && Tls->IsValid() && Control->StartTls(*Tls, Cfg().Host);
    if (!ok) {
        Session.Log("< " + name + " Handshake failure...");
        Session.FireTlsHandshakeFailed();
        return false;
    }
    {
        // Verify is written under VerifyMutex and read back through VerifyCopy.
        std::lock_guard lock(VerifyMutex);
        Verify = Control->VerifyResult();
    }
    Session.Log("< " + name + " Shook hands with success...");
    const TQTlsVerifyResult verify = VerifyCopy();
    bool accept = verify.Valid();
    // The done event carries the accept decision before a rejected certificate makes this return
    // false.
    Session.FireTlsHandshakeDone(accept);
    if (!accept) {
        Session.Log("< The server's certificate was not accepted" +
                    (verify.Reason.empty() ? std::string(".") : ": " + verify.Reason));
        return false;
    }
    // The fingerprint is stored only for an accepted certificate.
    ControlFingerprint = Control->PeerFingerprint();
    return true;
}

// ---- Retry and re-login (on the main thread) ----

bool TQSRThread::RetryGroup() {
    // The verb, tag and data-flow flag are copied on this thread. All counter and history work
    // runs inside Session.OnMain. The result is true only if at least one entry was put back in
    // the queue.
    const std::string verb = CurrentVerb;
    const int64_t tag = State.LastCommandTag;
    const bool flowed = State.DataFlowed;
    bool queued = false;
    Session.OnMain([&] {
        int& counter = RetryCounters[RetryCounterIndex(verb)];
        // PORT and PASV have a fixed limit. The counter is tested before it is incremented, so
        // values 0 to 19 allow 20 retries, and at 20 it is reset and nothing is queued. Other
        // verbs get RetryLimit retries.
        if (verb == "PORT" || verb == "PASV") {
            if (counter > 19) {
                // Resetting the counter when the limit is reached means a later failure of the
                // same verb starts a fresh count.
                counter = 0;
                return;
            }
        } else if (counter >= Cfg().RetryLimit) {
            counter = 0;
            return;
        }
        ++counter;

        auto& h = State.History;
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
        // Login and abort commands are never requeued here.
        if (last == "PASS" || last == "USER" || last == "ABOR")
            return;
        // count is the number of trailing history entries that form the group. For example, with
        // history ending CWD, PWD, PASV, the last entry is PASV, PWD is at 2 and CWD is at 3, so
        // count is 3.
        int count = 1;
        if (last == "PASV" || last == "PORT") {
            if (begins(2, "PWD"))
                count = begins(3, "CWD") ? 3 : 2;
            else
                count = begins(2, "SIZE") ? 2 : 1;
        } else if (last == "PWD") {
            count = begins(2, "CWD") ? 2 : 1;
        } else if (last == "LIST") {
            // For history ending CWD, PWD, PASV, LIST, count is 4. A LIST with neither PWD at 3
            // nor PORT or PASV at 2 gets count 0, and nothing is queued.
            if (begins(3, "PWD"))
                count = begins(4, "CWD") ? 4 : 3;
            else
                count = begins(2, "PORT") || begins(2, "PASV") ? 2 : 0;
        } else if (last == "REST") {
            count = begins(3, "SIZE") ? 3 : (begins(2, "PORT") || begins(2, "PASV")) ? 2 : 1;
        } else if (last == "RETR" || last == "STOR") {
            // A transfer that already moved data goes on where it stopped.
            if (Cfg().ResumeOnRetry && flowed && !begins(2, "REST")) {
                // For history ending X, PASV, STOR, this gives X, PASV, REST 0, STOR. The SIZE
                // below then goes before PASV: X, SIZE, PASV, REST 0, STOR. SIZE at 4 then makes
                // count 4.
                h.insert(h.end() - 1, TQQueueEntry::Command("REST 0", tag));
                if (last == "STOR" && !begins(4, "SIZE") && at(3)) {
                    const TQQueueEntry& stor = h.back();
                    const std::string remote = stor.IsTransfer ? stor.Remote : CommandParams(stor.Text);
                    h.insert(h.end() - 3, TQQueueEntry::Command("SIZE " + remote, tag));
                }
                // The history is trimmed from its oldest end after these inserts.
                while (h.size() > TQEngineState::kHistoryLimit)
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
            // Every requeued entry takes the tag of the command that failed.
            e.Tag = tag;
            Session.InsertHead(e);
        }
        queued = count > 0;
    });
    return queued;
}

// Each command is put at the head, so the queue ends up in reverse order of insertion. In AuthTls
// mode the commands go out as AUTH TLS, PBSZ 0, USER, SYST, the optional CLNT, FEAT, OPTS and
// MODE, then TYPE, REST 0 and PROT P. A verb already in the queue is not added again.
void TQSRThread::Relogin() {
    Session.OnMain([&] {
        const auto& c = Cfg();
        auto insertUnlessQueued = [&](const std::string& text) {
            const auto& queue = Session.Queue();
            // Only the first word is compared, within the first 26 queue entries. For example, a
            // queued "REST 5000" keeps "REST 0" out, and any queued OPTS keeps "OPTS UTF8 ON" out.
            const size_t n = std::min<size_t>(queue.size(), 26);
            const std::string word = text.substr(0, text.find(' '));
            for (size_t i = 0; i < n; ++i)
                if (StartsWithNoCase(queue[i].Text, word))
                    return;
            Session.InsertHead(TQQueueEntry::Command(text));
        };
        const TSecurityMode mode = c.SecurityMode;
        if (IsTls(mode))
            insertUnlessQueued("PROT P");
        insertUnlessQueued("REST 0");
        insertUnlessQueued(c.TransferType == TTransferType::Ascii ? "TYPE A" : "TYPE I");
        if (c.UseModeZ)
            insertUnlessQueued("MODE Z");
        if (c.Utf8Mode == TUtf8Mode::Always)
            insertUnlessQueued("OPTS UTF8 ON");
        if (c.SendFeat)
            insertUnlessQueued("FEAT");
        if (c.SendClnt)
            insertUnlessQueued("CLNT Tarnwick");
        insertUnlessQueued("SYST");
        insertUnlessQueued("USER " + c.UserName);
        if (mode == TSecurityMode::AuthSsl) {
            insertUnlessQueued("PBSZ 0");
            insertUnlessQueued("AUTH SSL");
        } else if (mode == TSecurityMode::Implicit) {
            insertUnlessQueued("PBSZ 0");
        } else if (mode == TSecurityMode::AuthTls) {
            insertUnlessQueued("PBSZ 0");
            insertUnlessQueued("AUTH TLS");
        }
        // Both counters restart, so the new login gets the full RetryLimit again.
        UserAttempts = 0;
        PassAttempts = 0;
    });
}

// Verbs in the table map to 1 through 13, and every other verb shares index 0. RetryCounters
// therefore needs at least 14 slots.
int TQSRThread::RetryCounterIndex(const std::string& verb) {
    static const char* const kVerbs[] = {"CWD",  "PWD",  "PORT", "PASV", "RETR", "STOR", "LIST",
                                         "SIZE", "REST", "RNFR", "RNTO", "MLSD", "MDTM"};
    for (int i = 0; i < 13; ++i)
        if (verb == kVerbs[i])
            return i + 1;
    return 0;
}

} // namespace tarnwick
