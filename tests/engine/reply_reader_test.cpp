/*
 * Checks TQReplyReader, which takes raw control-connection bytes through Feed with a time stamp
 * and hands back whole replies through Take. The tests cover how lines group into single and
 * multi-line replies, how an incomplete reply waits, the deadline on a reply that never ends,
 * overflow on a huge reply, and decoding of a legacy code page.
 */
#include "engine/TQReplyReader.h"

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {
// Calls Take(true) until it yields nothing, so every complete reply buffered so far comes back in
// arrival order and any partial reply stays inside the reader.
std::vector<TQReply> Drain(TQReplyReader& r) {
    std::vector<TQReply> out;
    while (auto reply = r.Take(true))
        out.push_back(*reply);
    return out;
}
} // namespace

TEST(ReplyReader, SingleAndMultiLineReplies) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks; // fed one after the other
        std::vector<int> codes;          // replies expected after all chunks
        size_t firstLines;
    };
    // A multi-line reply ends only on a line with its own code followed by a blank. In "unpadded
    // banner" the 500 and 220 lines stay inside the 230 reply, which ends at "230 OK" with 4 lines
    // and leaves 331 as a second reply. Lines before any reply, as in "garbage before a reply",
    // join the next reply.
    const Case cases[] = {
        {"single", {"220 ready\r\n"}, {220}, 1},
        {"bare code", {"200\r\n"}, {200}, 1},
        {"lf only", {"250 ok\n"}, {250}, 1},
        {"multi-line", {"211-Features:\r\n MDTM\r\n UTF8\r\n211 End\r\n"}, {211}, 4},
        // Banner lines that begin with digits and a blank do not end the reply.
        {"unpadded banner",
         {"230-Welcome\r\n500 users max\r\n220 ready\r\n230 OK\r\n331 next\r\n"},
         {230, 331},
         4},
        {"split reads", {"220-first", " line\r\n22", "0 last\r", "\n"}, {220}, 2},
        {"two in one read", {"331 Password?\r\n230 Logged in.\r\n"}, {331, 230}, 1},
        {"garbage before a reply", {"hello there\r\n250 ok\r\n"}, {250}, 2},
        {"other code inside multi-line", {"150-a\r\n226 b\r\n150 c\r\n"}, {150}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TQReplyReader r;
        for (const auto& chunk : c.chunks)
            r.Feed(chunk, 0);
        const auto replies = Drain(r);
        ASSERT_EQ(replies.size(), c.codes.size());
        for (size_t i = 0; i < replies.size(); ++i)
            EXPECT_EQ(replies[i].Code, c.codes[i]);
        EXPECT_EQ(replies[0].Lines.size(), c.firstLines);
        EXPECT_FALSE(r.HasPartial());
    }
}

TEST(ReplyReader, IncompleteReplyWaitsAndKeepsItsBytes) {
    TQReplyReader r;
    r.Feed("220-still coming\r\n", 0);
    EXPECT_FALSE(r.Take(true));
    EXPECT_EQ(r.PeekCode(), -1);
    r.Feed("220 done\r\n", 5);
    const auto reply = r.Take(true);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Text(), "220-still coming\r\n220 done\r\n");
}

TEST(ReplyReader, TricklingWithoutFinalLineHitsTheDeadline) {
    TQReplyReader r;
    r.Feed("220-a", 1000);
    for (int t = 1; t <= 40; ++t) {
        r.Feed("x", 1000 + t * 1000);
        EXPECT_FALSE(r.Take(true));
    }
    // The deadline counts from the first byte of the unfinished reply, not the latest one. The
    // reply began at 1000, so 1000 + 45000 = 46000, and 46001 is past it even though bytes kept
    // arriving up to 41000.
    EXPECT_FALSE(r.Expired(40000, 45000));
    EXPECT_TRUE(r.Expired(46001, 45000));
    // A complete reply waiting in the buffer is never expired.
    TQReplyReader done;
    done.Feed("200 ok\r\n", 0);
    EXPECT_FALSE(done.Expired(1000000, 1));
}

TEST(ReplyReader, HugeReplyOverflows) {
    TQReplyReader r;
    std::string chunk = "150-" + std::string(60000, 'x') + "\r\n";
    for (int i = 0; i < 20; ++i)
        r.Feed(chunk, 0);
    EXPECT_TRUE(r.Overflowed());
}

TEST(ReplyReader, LegacyCodePageIsDecoded) {
    TQReplyReader r;
    r.Feed("257 \"/\xd6\xd0\xce\xc4\" ok\r\n", 0); // "中文" in GBK
    const auto reply = r.Take(false);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->Lines[0], "257 \"/中文\" ok");
}
