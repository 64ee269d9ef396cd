// The standalone rules of data connections: passive replies, PORT arguments, active ports, the
// speed limiter, MODE Z streams, local names and the resume rules.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/TQActivePort.h"
#include "engine/TQDataTransfer.h"
#include "engine/TQModeZ.h"
#include "engine/TQPassiveReply.h"
#include "engine/TQSpeedLimiter.h"

using namespace tarnwick;

// The port is the fifth number times 256 plus the sixth: 19*256+137 = 5001, 117*256+135 = 30087,
// 4*256+1 = 1025, 200*256+10 = 51210.
TEST(DataPassiveReply, ReadsSixBytesAnywhereAndRejectsEverythingElse) {
    struct Case {
        const char* reply;
        bool ok;
        const char* host;
        int port;
    };
    // Accepted forms: numbers with or without parentheses, with spaces, or with leading zeros (010
    // reads as 10, 021 as 21). Rejected: five or seven numbers, a value over 255, a four-digit
    // field, an empty field, no numbers, or an empty reply.
    const Case cases[] = {
        {"227 Entering Passive Mode (192,168,1,2,19,137).", true, "192.168.1.2", 5001},
        {"227 Entering Passive Mode (127,0,0,1,117,135).\r\n", true, "127.0.0.1", 30087},
        {"227 Entering Passive Mode 127,0,0,1,4,1", true, "127.0.0.1", 1025},
        {"227 =127,0,0,1,200,10", true, "127.0.0.1", 51210},
        {"227 Passive (127, 0, 0, 1, 4, 1)", true, "127.0.0.1", 1025},
        {"227 ok (010,000,000,001,000,021)", true, "10.0.0.1", 21},
        {"227 Entering Passive Mode (1,2,3,4,5).", false, "", 0},
        {"227 Entering Passive Mode (1,2,3,4,5,6,7).", false, "", 0},
        {"227 Entering Passive Mode (256,0,0,1,1,1).", false, "", 0},
        {"227 Entering Passive Mode (127,0,0,1,1,300).", false, "", 0},
        {"227 Entering Passive Mode (1234,0,0,1,1,1).", false, "", 0},
        {"227 Entering Passive Mode.", false, "", 0},
        {"227 Entering Passive Mode (127,0,0,1,,1).", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        TQPassiveAddress a;
        EXPECT_EQ(ParsePassiveReply(c.reply, a), c.ok) << c.reply;
        // Host and port are compared only for accepted replies; a rejected reply may leave them
        // unchanged.
        if (c.ok) {
            EXPECT_EQ(a.Host, c.host) << c.reply;
            EXPECT_EQ(a.Port, c.port) << c.reply;
        }
    }
}

TEST(DataPassiveReply, PortArgumentSplitsThePortIntoBytes) {
    // The reverse of the passive reply: 5001 = 19*256+137 and 65535 = 255*256+255. An empty, IPv6
    // or out-of-range address gives an empty argument.
    EXPECT_EQ(BuildPortArgument("127.0.0.1", 5001), "127,0,0,1,19,137");
    EXPECT_EQ(BuildPortArgument("10.1.2.3", 65535), "10,1,2,3,255,255");
    EXPECT_EQ(BuildPortArgument("", 5001), "");
    EXPECT_EQ(BuildPortArgument("::1", 5001), "");
    EXPECT_EQ(BuildPortArgument("300.1.1.1", 1), "");
}

TEST(DataActivePort, CountsThroughTheInclusiveRangeSkippingBusyPorts) {
    std::vector<int> tried;
    std::set<int> busy{5001};
    // The fake bind records every port tried and fails only for ports in busy.
    auto bind = [&](uint16_t p) {
        tried.push_back(p);
        return !busy.count(p);
    };
    // last is passed by reference and holds the previously chosen port; each search starts one
    // above it.
    uint16_t last = 5000;
    // With last 5000, 5001 is busy and 5002 succeeds; the next search wraps past the top of the
    // inclusive range to 5000, and the third, with nothing busy, takes 5001.
    EXPECT_EQ(ChooseActivePort(5000, 5002, false, last, bind), 5002);
    EXPECT_EQ(ChooseActivePort(5000, 5002, false, last, bind), 5000);
    busy = {};
    EXPECT_EQ(ChooseActivePort(5000, 5002, false, last, bind), 5001);
    EXPECT_EQ(tried, (std::vector<int>{5001, 5002, 5000, 5001}));
}

TEST(DataActivePort, AFullRangeEndsTheSearchInsteadOfLooping) {
    int calls = 0;
    auto none = [&](uint16_t) {
        ++calls;
        return false;
    };
    uint16_t last = 0;
    // Ten ports, 6000 to 6009, are each tried once; then 0 means no port was found.
    EXPECT_EQ(ChooseActivePort(6000, 6009, false, last, none), 0);
    EXPECT_EQ(calls, 10);
    calls = 0;
    EXPECT_EQ(ChooseActivePort(6009, 6000, true, last, none), 0); // reversed bounds are normalised
    EXPECT_EQ(calls, 10);
    // A range of one port works in both modes (no division by an empty range).
    auto any = [](uint16_t) { return true; };
    EXPECT_EQ(ChooseActivePort(7000, 7000, true, last, any), 7000);
    EXPECT_EQ(ChooseActivePort(7000, 7000, false, last, any), 7000);
    // RandomPort must stay within the inclusive bounds, checked over 200 draws.
    for (int i = 0; i < 200; ++i) {
        const uint16_t p = RandomPort(7000, 7002);
        EXPECT_GE(p, 7000);
        EXPECT_LE(p, 7002);
    }
}

TEST(DataSpeedLimiter, GrantsAtMostTheBudgetPerWindow) {
    int64_t now = 0;
    TQSpeedLimiter limiter([&] { return now; });
    // The budget is the limit times 1024 bytes per one-second window: 10 * 1024 = 10240.
    limiter.SetLimit(10); // 10 KB/s
    EXPECT_EQ(limiter.Budget(), 10240);
    // A sender that always wants 64 KiB, driven by the fake clock for ten seconds.
    std::vector<int64_t> perWindow(10, 0);
    // When Grant returns 0 the loop advances the fake clock by WaitMilliseconds; a zero wait would
    // make this loop spin forever, hence the assertion.
    while (now < 10000) {
        const int64_t n = limiter.Grant(65536);
        if (n == 0) {
            const int64_t wait = limiter.WaitMilliseconds();
            ASSERT_GT(wait, 0);
            now += wait;
            continue;
        }
        limiter.Consume(n);
        // now / 1000 picks the one-second window that the granted bytes count against.
        perWindow[now / 1000] += n;
        now += 7; // the send itself takes time
    }
    // Each of the ten windows receives exactly the budget, never more, even though the sender
    // always asks for 64 KiB.
    for (int64_t bytes : perWindow)
        EXPECT_EQ(bytes, 10240);
}

TEST(DataSpeedLimiter, HugeLimitsStayPositiveAndZeroIsUnlimited) {
    int64_t now = 0;
    TQSpeedLimiter limiter([&] { return now; });
    limiter.SetLimit(999999999); // the largest value the settings offer: no 32-bit wrap
    // 999999999 * 1024 is about 1.02e12, which only fits in 64 bits.
    EXPECT_EQ(limiter.Budget(), int64_t(999999999) * 1024);
    EXPECT_EQ(limiter.Grant(65536), 65536);
    limiter.SetLimit(0);
    // A limit of 0 grants any request whole, even 2^40 bytes, and never asks for a wait.
    EXPECT_EQ(limiter.Grant(int64_t(1) << 40), int64_t(1) << 40);
    EXPECT_EQ(limiter.WaitMilliseconds(), 0);
    // The per-block pause of older versions, kept as a minimum (floating division, no zero divisor).
    EXPECT_EQ(TQSpeedLimiter::MinimumBlockPause(100), 40);
    // The results match 4000 divided by the limit, truncated: 4000/3 = 1333.33 gives 1333, and a
    // limit of 0 gives 0 rather than a division.
    EXPECT_EQ(TQSpeedLimiter::MinimumBlockPause(3), 1333);
    EXPECT_EQ(TQSpeedLimiter::MinimumBlockPause(1), 4000);
    EXPECT_EQ(TQSpeedLimiter::MinimumBlockPause(0), 0);
}

namespace {
// Each byte is one of 40 characters from 'A' upward, so the data compresses but has no long runs.
std::string Pseudorandom(size_t n, uint32_t seed = 7) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245 + 12345;
        s[i] = static_cast<char>((seed >> 16) % 40 + 'A'); // compressible, but not trivially
    }
    return s;
}
} // namespace

TEST(DataModeZ, RoundTripAndStreamFaults) {
    const std::string plain = Pseudorandom(300000);
    const std::string z = DeflateAll(plain);
    std::string out, error;
    ASSERT_TRUE(InflateAll(z, out, -1, &error)) << error;
    EXPECT_EQ(out, plain);

    // Bytes after the end marker are not part of the data.
    ASSERT_TRUE(InflateAll(z + "trailing garbage", out, -1, &error));
    EXPECT_EQ(out, plain);

    // Truncated: never complete.
    EXPECT_FALSE(InflateAll(z.substr(0, z.size() / 2), out, -1, &error));
    EXPECT_FALSE(InflateAll(z.substr(0, z.size() - 1), out, -1, &error));

    // Damaged in the middle.
    std::string damaged = z;
    // XOR with 0x5a over 64 bytes starting a third of the way in corrupts the stream body.
    for (size_t i = damaged.size() / 3; i < damaged.size() / 3 + 64; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
    EXPECT_FALSE(InflateAll(damaged, out, -1, &error));

    // Not a zlib stream at all.
    EXPECT_FALSE(InflateAll("-rw-r--r-- 1 u g 0 Jan 1 00:00 plain listing\r\n", out, -1, &error));

    // A small stream that expands beyond the cap is refused, not inflated into memory.
    const std::string bomb = DeflateAll(std::string(50u << 20, '\0'));
    EXPECT_LT(bomb.size(), 100000u);
    EXPECT_FALSE(InflateAll(bomb, out, 1 << 20, &error));
    EXPECT_NE(error.find("limit"), std::string::npos);
}

TEST(DataModeZ, InflaterReportsTheEndOnlyAtTheEndMarker) {
    const std::string plain = Pseudorandom(200000, 3);
    const std::string z = DeflateAll(plain);
    TQInflater inflater;
    std::string out;
    auto sink = [&](const char* d, size_t s) {
        out.append(d, s);
        return true;
    };
    // Fed in 1000-byte pieces; Finished stays false before each piece and turns true only after
    // the piece carrying the end marker.
    for (size_t pos = 0; pos < z.size(); pos += 1000) {
        EXPECT_FALSE(inflater.Finished());
        ASSERT_TRUE(inflater.Feed(z.data() + pos, std::min<size_t>(1000, z.size() - pos), sink));
    }
    EXPECT_TRUE(inflater.Finished());
    EXPECT_EQ(out, plain);
    // A refusing sink (a failed local write) stops the stream.
    TQInflater refusing;
    // A sink that returns false makes Feed fail and leaves the inflater marked Failed.
    EXPECT_FALSE(refusing.Feed(z.data(), z.size(), [](const char*, size_t) { return false; }));
    EXPECT_TRUE(refusing.Failed());
}

TEST(DataNames, LocalNamesAndNameCase) {
    // Only the last path component is cleaned: ':' and '*' become '_', while the ':' in the folder
    // "x:y" stays.
    EXPECT_EQ(CleanLocalFileName("/tmp/dl/a:b*c.txt"), "/tmp/dl/a_b_c.txt");
    EXPECT_EQ(CleanLocalFileName("/tmp/x:y/q?\"<>|.txt"), "/tmp/x:y/q_____.txt");
    EXPECT_EQ(CleanLocalFileName("plain.txt"), "plain.txt");
    struct Case {
        const char* path;
        uint8_t mode;
        const char* expected;
    };
    // Mode 0 keeps the name, 1 upper-cases it, 2 lower-cases it and 3 capitalises only the first
    // letter. Only the file name changes, never the folders. Non-ASCII characters stay as they
    // are, and the unknown mode 9 leaves the name unchanged.
    const Case cases[] = {
        {"/Dir/ReadMe.TXT", 0, "/Dir/ReadMe.TXT"},
        {"/Dir/ReadMe.TXT", 1, "/Dir/README.TXT"},
        {"/Dir/ReadMe.TXT", 2, "/Dir/readme.txt"},
        {"/Dir/ReadMe.TXT", 3, "/Dir/Readme.txt"},
        {"ABC", 3, "Abc"},
        {"/Dir/中文Ab.txt", 2, "/Dir/中文ab.txt"},
        {"/Dir/x", 9, "/Dir/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ApplyNameCase(c.path, c.mode), c.expected) << c.path << " " << int(c.mode);
}

TEST(DataTransferEntries, JoinedTextAndRestRules) {
    TQTransferEntry e;
    // The split uses the last two '|', so a remote name may itself contain '|' and quotes; Joined
    // puts the text back together unchanged.
    ASSERT_TRUE(SplitTransferText("/srv/a|b's \"c\"|/tmp/x|100", e));
    EXPECT_EQ(e.Remote, "/srv/a|b's \"c\"");
    EXPECT_EQ(e.Local, "/tmp/x");
    EXPECT_EQ(e.Size, 100);
    EXPECT_EQ(e.Joined(), "/srv/a|b's \"c\"|/tmp/x|100");
    // An empty size field means unknown (-1); 5000000000 needs more than 32 bits; a missing field
    // or non-digits fail.
    ASSERT_TRUE(SplitTransferText("r|l|", e));
    EXPECT_EQ(e.Size, -1);
    ASSERT_TRUE(SplitTransferText("r|l|5000000000", e));
    EXPECT_EQ(e.Size, 5000000000);
    EXPECT_FALSE(SplitTransferText("r|l", e));
    EXPECT_FALSE(SplitTransferText("r|l|12x", e));

    // An unknown size (-1) still produces "REST 0".
    EXPECT_EQ(RestTextForDownload(-1), "REST 0");
    EXPECT_EQ(RestTextForDownload(100), "REST 100");
    EXPECT_EQ(ParseRestOffset("5000000000"), 5000000000);
    // Surrounding spaces are ignored, and a negative or non-numeric offset gives -1.
    EXPECT_EQ(ParseRestOffset(" 7 "), 7);
    EXPECT_EQ(ParseRestOffset("-1"), -1);
    EXPECT_EQ(ParseRestOffset("x"), -1);

    // A download counts as short only when the first argument is true, the size is known and fewer
    // bytes arrived than expected.
    EXPECT_TRUE(IsShortDownload(true, 1000, 999));
    EXPECT_FALSE(IsShortDownload(true, 1000, 1000));
    EXPECT_FALSE(IsShortDownload(true, -1, 5));
    EXPECT_FALSE(IsShortDownload(false, 1000, 10)); // ASCII transfers change the length
}

TEST(DataTransferEntries, ResumeEntriesGoIntoTheHistory) {
    using H = std::vector<std::string>;
    H retr{"TYPE I", "PASV", "RETR a|/tmp/a|10"};
    // "REST 0" goes directly before the transfer command; a second call finds it already there and
    // returns false.
    EXPECT_TRUE(InsertResumeEntries(retr, false, "a"));
    EXPECT_EQ(retr, (H{"TYPE I", "PASV", "REST 0", "RETR a|/tmp/a|10"}));
    EXPECT_FALSE(InsertResumeEntries(retr, false, "a")); // already resuming

    H stor{"PASV", "STOR a|/tmp/a|10"};
    EXPECT_TRUE(InsertResumeEntries(stor, true, "a"));
    // For an upload a "SIZE name" entry is put at the front when it is missing, and not added
    // again when it is present.
    EXPECT_EQ(stor, (H{"SIZE a", "PASV", "REST 0", "STOR a|/tmp/a|10"}));

    H withSize{"SIZE a", "PASV", "STOR a|/tmp/a|10"};
    EXPECT_TRUE(InsertResumeEntries(withSize, true, "a"));
    EXPECT_EQ(withSize, (H{"SIZE a", "PASV", "REST 0", "STOR a|/tmp/a|10"}));

    H full{"1", "2", "3", "4", "5", "PASV", "RETR x|y|1"};
    EXPECT_TRUE(InsertResumeEntries(full, false, "x"));
    // This history has seven entries; inserting REST drops the oldest, so it still holds seven.
    EXPECT_EQ(full, (H{"2", "3", "4", "5", "PASV", "REST 0", "RETR x|y|1"}));
}
