// The session's event fan-out: many listeners in order, out-parameters passed along, subscriptions
// that end with their owners, slots set only while somebody listens, one dispatcher per event.
#include "engine/MainThread.h"
#include "session/TSessionEvents.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tarnwick::test {
namespace {

struct Fixture : ::testing::Test {
    MainLoop loop;
    TQFtpClient session{loop};
};

TEST_F(Fixture, EveryListenerHearsTheEventInOrder) {
    TSessionEvents events(session);
    std::vector<std::string> heard;
    auto a = events.Subscribe(&TQFtpClient::OnLog,
                              [&](TQFtpClient&, const std::string& line) { heard.push_back("a:" + line); });
    auto b = events.Subscribe(&TQFtpClient::OnLog,
                              [&](TQFtpClient&, const std::string& line) { heard.push_back("b:" + line); });
    ASSERT_TRUE(session.OnLog);
    session.OnLog(session, "x");
    EXPECT_EQ(heard, (std::vector<std::string>{"a:x", "b:x"}));

    a.Reset();
    session.OnLog(session, "y");
    EXPECT_EQ(heard.back(), "b:y");
    EXPECT_EQ(heard.size(), 3u);
    EXPECT_EQ(events.ListenerCount(&TQFtpClient::OnLog), 1u);
}

TEST_F(Fixture, OutParametersPassFromListenerToListener) {
    TSessionEvents events(session);
    auto first = events.Subscribe(&TQFtpClient::OnLocalCommand,
                                  [](TQFtpClient&, bool, std::string& text) { text += "+first"; });
    auto second = events.Subscribe(&TQFtpClient::OnLocalCommand,
                                   [](TQFtpClient&, bool, std::string& text) { text += "+second"; });
    std::string text = "00006";
    session.OnLocalCommand(session, true, text);
    EXPECT_EQ(text, "00006+first+second");

    bool accept = false;
    auto verdict = events.Subscribe(&TQFtpClient::OnTlsHandshakeDone, [](TQFtpClient&, bool& a) { a = !a; });
    session.OnTlsHandshakeDone(session, accept);
    EXPECT_TRUE(accept);
}

TEST_F(Fixture, SlotsAreEmptyWithoutListenersAndAfterTheDispatcherGoes) {
    std::optional<TSubscription> kept;
    {
        TSessionEvents events(session);
        EXPECT_FALSE(session.OnLocalCommand);
        {
            auto sub =
                events.Subscribe(&TQFtpClient::OnLocalCommand, [](TQFtpClient&, bool, std::string&) {});
            EXPECT_TRUE(session.OnLocalCommand);
        }
        EXPECT_FALSE(session.OnLocalCommand); // the engine's "nobody handles it" still holds
        kept = events.Subscribe(&TQFtpClient::OnDisconnect, [](TQFtpClient&) {});
        EXPECT_TRUE(session.OnDisconnect);
    }
    EXPECT_FALSE(session.OnDisconnect);
    EXPECT_FALSE(kept->Active());
    kept.reset(); // ending it after the dispatcher is gone does nothing
}

TEST_F(Fixture, ListenersMayLeaveOrJoinWhileAnEventIsDelivered) {
    TSessionEvents events(session);
    int lateCalls = 0, selfCalls = 0;
    TSubscription late, joined;
    TSubscription self = events.Subscribe(&TQFtpClient::OnConnecting, [&](TQFtpClient&) {
        ++selfCalls;
        self.Reset(); // ends itself
        late.Reset(); // and the one after it, which is then not called
        joined = events.Subscribe(&TQFtpClient::OnConnecting, [&](TQFtpClient&) { ++lateCalls; });
    });
    late = events.Subscribe(&TQFtpClient::OnConnecting, [&](TQFtpClient&) { ++lateCalls; });
    session.OnConnecting(session);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(lateCalls, 0); // the one that joined hears only later events
    session.OnConnecting(session);
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(lateCalls, 1);
}

// Only a dispatcher sets slots, so a second one on the same session cannot take over an event the
// first serves (its listeners would never hear it); other events it may serve.
TEST_F(Fixture, ASecondDispatcherCannotTakeAnEventTheFirstServes) {
    std::vector<std::string> heard;
    auto first = std::make_unique<TSessionEvents>(session);
    auto a = first->Subscribe(&TQFtpClient::OnLog,
                              [&](TQFtpClient&, const std::string& l) { heard.push_back(l); });
    TSessionEvents second(session);
    EXPECT_THROW((void)second.Subscribe(&TQFtpClient::OnLog, [](TQFtpClient&, const std::string&) {}),
                 std::logic_error);
    auto other =
        second.Subscribe(&TQFtpClient::OnConnecting, [&](TQFtpClient&) { heard.push_back("connecting"); });
    session.OnLog(session, "x");
    session.OnConnecting(session);
    EXPECT_EQ(heard, (std::vector<std::string>{"x", "connecting"}));

    first.reset(); // its slots are empty again: the second may serve the event now
    auto b = second.Subscribe(&TQFtpClient::OnLog,
                              [&](TQFtpClient&, const std::string& l) { heard.push_back("b:" + l); });
    session.OnLog(session, "y");
    EXPECT_EQ(heard.back(), "b:y");
}

// An owner need not order the two: subscriptions and the dispatcher may go after the session. A
// new session in the same place shows whether they still write to the slots of the one that went.
TEST(SessionEvents, TheDispatcherMayOutliveTheSession) {
    MainLoop loop;
    std::optional<TQFtpClient> session(std::in_place, loop);
    auto old = std::make_unique<TSessionEvents>(*session);
    auto kept = old->Subscribe(&TQFtpClient::OnLog, [](TQFtpClient&, const std::string&) {});
    auto ended = old->Subscribe(&TQFtpClient::OnDisconnect, [](TQFtpClient&) {});
    session.reset();

    session.emplace(loop);
    TSessionEvents events(*session);
    int heard = 0;
    auto log = events.Subscribe(&TQFtpClient::OnLog, [&](TQFtpClient&, const std::string&) { ++heard; });
    auto gone = events.Subscribe(&TQFtpClient::OnDisconnect, [&](TQFtpClient&) { ++heard; });
    ended.Reset();
    old.reset();
    kept.Reset();
    session->OnLog(*session, "x");
    session->OnDisconnect(*session);
    EXPECT_EQ(heard, 2);
}

} // namespace
} // namespace tarnwick::test
