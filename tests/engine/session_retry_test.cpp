/*
 * Checks TQSRThread::RetryGroup against a FakeSessionHost. From the commands already sent
 * (History), the verb that failed and whether data moved, it queues the group of commands to send
 * again, tagged with the last command tag, ahead of whatever was pending. A second test shows
 * retry counters capping how often this happens.
 */
#include "engine/TQFtpSettings.h"
#include "engine/TQSRThread.h"

#include <gtest/gtest.h>

#include "FakeSessionHost.h"

using namespace tarnwick;

namespace {
// RETR and STOR texts become transfer entries holding the verb, the remote name and a local path
// made of "/l" plus that name; other texts become plain commands.
TQQueueEntry E(const std::string& text) {
    if (text.rfind("RETR ", 0) == 0 || text.rfind("STOR ", 0) == 0)
        return TQQueueEntry::Transfer(text.substr(0, 4), text.substr(5), "/l" + text.substr(5), -1, 0);
    return TQQueueEntry::Command(text);
}
} // namespace

// The group of commands that is queued again when the last one failed.
TEST(SessionRetry, GroupTable) {
    struct Case {
        std::vector<std::string> history; // oldest first
        bool flowed;
        std::vector<std::string> queued;
    };
    const Case cases[] = {
        {{"NOOP", "CWD /a", "PWD", "PASV"}, false, {"CWD /a", "PWD", "PASV"}},
        {{"NOOP", "PWD", "PASV"}, false, {"PWD", "PASV"}},
        {{"SIZE /f", "PORT"}, false, {"SIZE /f", "PORT"}},
        {{"TYPE I", "PASV"}, false, {"PASV"}},
        {{"CWD /a", "PWD"}, false, {"CWD /a", "PWD"}},
        {{"TYPE I", "PWD"}, false, {"PWD"}},
        {{"CWD /a", "PWD", "PASV", "LIST -al"}, false, {"CWD /a", "PWD", "PASV", "LIST -al"}},
        {{"PWD", "PASV", "LIST"}, false, {"PWD", "PASV", "LIST"}},
        {{"TYPE I", "PASV", "LIST /a"}, false, {"PASV", "LIST /a"}},
        {{"TYPE I", "SYST", "LIST /a"}, false, {}},
        {{"SIZE /f", "PASV", "REST 10"}, false, {"SIZE /f", "PASV", "REST 10"}},
        {{"TYPE I", "PASV", "REST 10"}, false, {"PASV", "REST 10"}},
        {{"TYPE I", "REST 10"}, false, {"REST 10"}},
        {{"MDTM /f", "SIZE /f", "PASV", "REST 0", "RETR /f"},
         false,
         {"MDTM /f", "SIZE /f", "PASV", "REST 0", "RETR /f"}},
        {{"SIZE /f", "PASV", "RETR /f"}, false, {"SIZE /f", "PASV", "RETR /f"}},
        {{"TYPE I", "PASV", "RETR /f"}, false, {"PASV", "RETR /f"}},
        // A transfer that already moved data resumes.
        {{"TYPE I", "PASV", "RETR /f"}, true, {"PASV", "REST 0", "RETR /f"}},
        {{"TYPE I", "PASV", "STOR /f"}, true, {"SIZE /f", "PASV", "REST 0", "STOR /f"}},
        {{"SIZE /f", "PASV", "REST 0", "STOR /f"}, true, {"SIZE /f", "PASV", "REST 0", "STOR /f"}},
        {{"RNFR /a", "RNTO /b"}, false, {"RNFR /a", "RNTO /b"}},
        {{"NOOP", "RNTO /b"}, false, {}},
        {{"SYST", "USER bob"}, false, {}},
        {{"USER bob", "PASS x"}, false, {}},
        {{"PASV", "ABOR"}, false, {}},
        {{"TYPE I", "MKD /x"}, false, {"MKD /x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.history.back());
        test::FakeSessionHost s;
        TQSRThread t(s, TQFtpSettings(), 5000);
        for (const auto& h : c.history)
            s.State.History.push_back(E(h));
        // "NEXT" stands for the work already pending; it must stay last, which shows the group
        // goes in front of it.
        s.Entries.push_back(TQQueueEntry::Command("NEXT"));
        s.State.LastCommandTag = 77;
        s.State.DataFlowed = c.flowed;
        // CurrentVerb is taken from the newest history entry, the one that failed.
        t.CurrentVerb = CommandVerb(c.history.back());
        t.RetryGroup();
        std::vector<std::string> queued;
        for (size_t i = 0; i + 1 < s.Entries.size(); ++i) {
            // Transfer texts are cut at the first '|' so that only the verb and the remote name
            // are compared.
            queued.push_back(s.Entries[i].Text.substr(0, s.Entries[i].Text.find('|')));
            EXPECT_EQ(s.Entries[i].Tag, 77);
        }
        EXPECT_EQ(queued, c.queued);
        EXPECT_EQ(s.Entries.back().Text, "NEXT");
        // Transfer entries come back whole.
        for (const auto& e : s.Entries) {
            if (e.Text.rfind("RETR", 0) == 0 || e.Text.rfind("STOR", 0) == 0) {
                EXPECT_TRUE(e.IsTransfer && e.Local == "/l/f");
            }
        }
    }
}

TEST(SessionRetry, CountersBoundTheRetries) {
    test::FakeSessionHost s;
    TQSRThread t(s, TQFtpSettings(), 5000);
    s.State.History.push_back(E("MKD /x"));
    t.CurrentVerb = "MKD";
    int queued = 0;
    for (int i = 0; i < 12; ++i) {
        const size_t before = s.Entries.size();
        // For MKD the first five calls queue one entry each. The sixth queues nothing and resets
        // the counter, calls seven to eleven queue again, and the twelfth does not, giving 10.
        t.RetryGroup();
        queued += static_cast<int>(s.Entries.size() - before);
    }
    // 5 retries, then the counter starts again at 0: 5 + 5 of 12 calls queue something.
    EXPECT_EQ(queued, 10);

    test::FakeSessionHost p;
    TQSRThread tp(p, TQFtpSettings(), 5000);
    p.State.History.push_back(E("PASV"));
    tp.CurrentVerb = "PASV";
    // PASV has a separate, larger bound: 21 calls queue 20 entries, one per call until the last.
    for (int i = 0; i < 21; ++i)
        tp.RetryGroup();
    EXPECT_EQ(p.Entries.size(), 20u);
}
