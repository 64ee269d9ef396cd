// The control thread's answer to each verb's replies, driven through a fake host: whether a reply
// finishes the command (and how), leaves it waiting or gives the connection up, and what it changes
// on the way (state, queue).
#include "engine/TQFtpSettings.h"
#include "engine/TQSRThread.h"

#include <gtest/gtest.h>

#include <functional>

#include "FakeSessionHost.h"

using namespace tarnwick;

namespace {
constexpr TQReplyAction kWait = TQReplyAction::Wait;
constexpr TQReplyAction kFinish = TQReplyAction::Finish;
constexpr TQReplyAction kLeave = TQReplyAction::LeaveLoop;

struct Dispatched {
    TQReplyAction Action;
    bool Success;
};

// Sends nothing: the thread is told that command went out and reply came back.
Dispatched Answer(TQSRThread& t, const std::string& command, const std::string& reply) {
    t.Current = TQQueueEntry::Command(command);
    t.CurrentVerb = CommandVerb(command);
    t.CurrentParams = CommandParams(command);
    t.ReplyText = reply + "\r\n";
    t.LastReplyCode = std::stoi(reply.substr(0, 3));
    const TQReplyAction action = t.Dispatch(t.LastReplyCode);
    return {action, t.Success};
}
} // namespace

TEST(ReplyDispatch, EachVerbTakesItsReplies) {
    using Check = std::function<void(const test::FakeSessionHost&)>;
    struct Case {
        const char* command;
        const char* reply;
        TQReplyAction action;
        bool success;
        Check check;
    };
    const Case cases[] = {
        // Codes that wait for every verb, or end the connection.
        {"NOOP", "214 Help follows", kWait, false, nullptr},
        {"MKD /a", "226 Transfer complete", kWait, false, nullptr}, // a data reply, not MKD's
        {"NOOP", "421 Closing", kLeave, false, nullptr},
        // Verbs without a handler of their own.
        {"NOOP", "200 OK", kFinish, true, nullptr},
        {"NOOP", "120 Soon", kWait, false, nullptr},
        {"NOOP", "502 No", kFinish, false, nullptr},
        {"TYPE I", "200 Type set", kFinish, true, nullptr},
        {"TYPE I", "120 Soon", kFinish, false, nullptr}, // TYPE takes the first reply, whatever it is
        {"SYST", "215 UNIX Type: L8", kFinish, true,
         [](const test::FakeSessionHost& h) { EXPECT_EQ(h.State.SystemType, "UNIX Type: L8"); }},
        {"SYST", "502 No", kFinish, false,
         [](const test::FakeSessionHost& h) { EXPECT_EQ(h.State.SystemType, "Unknow System"); }},
        // Path commands: MKD expects 257, the others 250.
        {"MKD /a", "250 Done", kWait, false, nullptr},
        {"MKD /a", "257 \"/a\" created", kFinish, true, nullptr},
        {"RMD /a", "257 \"/a\"", kWait, false, nullptr},
        {"DELE /a", "250 Deleted", kFinish, true, nullptr},
        {"RNTO /b", "550 No", kFinish, false, nullptr},
        {"CWD /pub", "250 Changed", kFinish, true,
         [](const test::FakeSessionHost& h) { EXPECT_EQ(h.State.CurrentDir, "/pub"); }},
        {"CWD /pub", "350 Odd", kWait, false, nullptr},
        {"RNFR /a", "350 Ready", kFinish, true, nullptr},
        {"RNFR /a", "250 Odd", kWait, false, nullptr},
        {"PWD", "257 \"/a \"\"b\"\"\" is current", kFinish, true,
         [](const test::FakeSessionHost& h) { EXPECT_EQ(h.State.CurrentDir, "/a \"b\""); }},
        {"PWD", "257 no quoted path", kFinish, false, nullptr},
        {"PWD", "250 Odd", kWait, false, nullptr},
        // Verbs whose parameters choose the handler.
        {"OPTS UTF8 ON", "200 Always in UTF8", kFinish, true,
         [](const test::FakeSessionHost& h) { EXPECT_TRUE(h.State.Charset.Utf8()); }},
        {"OPTS MLST type;", "200 OK", kFinish, true,
         [](const test::FakeSessionHost& h) { EXPECT_FALSE(h.State.Charset.Decided()); }},
        {"MODE Z", "200 Mode Z", kFinish, true,
         [](const test::FakeSessionHost& h) { EXPECT_TRUE(h.State.ModeZActive); }},
        {"MODE S", "120 Soon", kWait, false,
         [](const test::FakeSessionHost& h) { EXPECT_FALSE(h.State.ModeZActive); }},
        {"SITE PSWD a b", "350 Go on", kWait, false, nullptr},
        {"SITE PSWD a b", "230 Changed", kFinish, true, nullptr},
        {"SITE CHMOD 644 f", "350 Odd", kFinish, false, nullptr},
        // Values read from replies.
        {"MDTM /f", "213 20240115120000", kFinish, true,
         [](const test::FakeSessionHost& h) { EXPECT_NE(h.State.RemoteFileTime.load(), 0); }},
        {"MDTM /f", "550 No", kFinish, false,
         [](const test::FakeSessionHost& h) { EXPECT_EQ(h.State.RemoteFileTime.load(), 0); }},
        {"SIZE /f", "213 4096", kFinish, true,
         [](const test::FakeSessionHost& h) { EXPECT_EQ(h.State.RemoteFileSize, 4096); }},
        {"SIZE /f", "213 -5", kFinish, true,
         [](const test::FakeSessionHost& h) { EXPECT_EQ(h.State.RemoteFileSize, 0); }},
        {"SIZE /f", "211 Odd", kWait, false, nullptr},
        {"FEAT", "211-Features:\r\n UTF8\r\n SITE PSWD\r\n SITE CHMOD\r\n211 End", kFinish, true,
         [](const test::FakeSessionHost& h) {
             EXPECT_TRUE(h.State.SitePswdSupported);
             EXPECT_TRUE(h.State.SiteChmodSupported);
             EXPECT_TRUE(h.State.Charset.FeatHint());
             EXPECT_EQ(h.State.FeatureLines.size(), 5u);
         }},
        {"FEAT", "502 No", kFinish, false,
         [](const test::FakeSessionHost& h) { EXPECT_FALSE(h.State.SitePswdSupported); }},
        {"PBSZ 0", "200 OK", kFinish, true, nullptr},
        {"PROT P", "120 Soon", kWait, false, nullptr},
        {"PROT P", "534 No", kFinish, false, nullptr},
        // Data-connection verbs take their own preliminary and final replies.
        {"REST 100", "350 Restarting", kFinish, true,
         [](const test::FakeSessionHost& h) { EXPECT_TRUE(h.State.RestSupported); }},
        {"REST 100", "502 No", kFinish, false,
         [](const test::FakeSessionHost& h) { EXPECT_FALSE(h.State.RestSupported); }},
        {"ABOR", "350 Odd", kWait, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " <- " + c.reply);
        test::FakeSessionHost host;
        TQSRThread t(host, TQFtpSettings(), 5000);
        const Dispatched d = Answer(t, c.command, c.reply);
        EXPECT_EQ(d.Action, c.action);
        if (d.Action == kFinish) {
            EXPECT_EQ(d.Success, c.success);
        }
        if (c.check)
            c.check(host);
    }
}

// A refused RNFR takes its RNTO out of the queue (at the head or right behind it), so that the new
// name never goes out on its own; anything else stays.
TEST(ReplyDispatch, RefusedRenameDropsItsRnto) {
    struct Case {
        std::vector<std::string> queue;
        std::vector<std::string> left;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {{"RNTO /b", "NOOP"}, {"NOOP"}, {"QueueHeadRemoved RNTO /b 550"}},
        {{"NOOP", "RNTO /b"}, {"NOOP"}, {"QueueItemDeleted 1 RNTO /b"}},
        {{"NOOP", "PWD", "RNTO /b"}, {"NOOP", "PWD", "RNTO /b"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.queue.back());
        test::FakeSessionHost host;
        for (const auto& text : c.queue)
            host.Entries.push_back(TQQueueEntry::Command(text));
        TQSRThread t(host, TQFtpSettings(), 5000);
        const Dispatched d = Answer(t, "RNFR /a", "550 No such file");
        EXPECT_EQ(d.Action, kFinish);
        EXPECT_FALSE(d.Success);
        std::vector<std::string> left;
        for (const auto& e : host.Entries)
            left.push_back(e.Text);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(host.Events, c.events);
    }
}
