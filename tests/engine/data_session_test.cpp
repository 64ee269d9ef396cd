// Whole transfers through a session against the scripted fake server: cut connections are resumed
// to byte-identical files, damaged compressed data never becomes a completed file, a PASV reply
// naming another host is not followed, and active mode accepts only the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "engine/TQListingParser.h"
#include "support/FakeDataServer.h"
#include "support/ListenedSession.h"
#include "support/TestEnv.h"

using namespace tarnwick;
using tarnwick::test::FakeDataServer;
namespace fs = std::filesystem;

namespace {

std::string Bytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen() % 61 + 'A'); // compressible enough to make MODE Z worthwhile
    return s;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The largest offset the client asked for with REST: above 0 when it resumed.
int64_t MaxRest(const FakeDataServer& server) {
    int64_t best = 0;
    for (const auto& c : server.Commands())
        if (c.rfind("REST ", 0) == 0)
            best = std::max<int64_t>(best, std::stoll(c.substr(5)));
    return best;
}

struct Outcome {
    int EndsOk = 0;
    int EndsFailed = 0;
    int Failed = 0;
    std::string Log;
    std::vector<std::string> Listing;
};

// Changes some of the session's settings; they reach its threads at the next Connect.
void Tune(TQFtpClient& s, const std::function<void(TQFtpSettings&)>& change) {
    TQFtpSettings c = s.Settings();
    change(c);
    s.SetSettings(c);
}

class DataSession : public ::testing::Test {
protected:
    void SetUp() override { Dir = test::MakeTempDir("tarnwick-session"); }
    void TearDown() override { fs::remove_all(Dir); }

    std::unique_ptr<test::ListenedSession> Open(const FakeDataServer& server,
                                                TDataConnectionMode dataMode = TDataConnectionMode::Passive) {
        auto s = std::make_unique<test::ListenedSession>(Loop);
        TQFtpSettings c;
        c.Host = "127.0.0.1";
        c.Port = server.Port();
        c.UserName = "user";
        c.Password = "secret";
        c.ReconnectCount = 0;
        c.RetryLimit = 3;
        c.CommandTimeout = 20;
        c.DataReadTimeout = 10;
        c.AcceptTimeout = 5;
        s->SetSettings(c);
        s->SetDataConnectionMode(dataMode);
        s->On(&TQFtpClient::OnLog, [this](TQFtpClient&, const std::string& line) { R.Log += line + "\n"; });
        s->On(&TQFtpClient::OnTransferEnd,
              [this](TQFtpClient&, const std::string&, bool ok, int, const std::string&, int64_t, int64_t) {
                  ++(ok ? R.EndsOk : R.EndsFailed);
              });
        s->On(&TQFtpClient::OnTransferFailed, [this](TQFtpClient&, const std::string&, int64_t, int,
                                                     const std::string&, const std::string&) { ++R.Failed; });
        s->On(&TQFtpClient::OnListReceived, [this](TQFtpClient&, const std::vector<std::string>& lines,
                                                   const std::string&) { R.Listing = lines; });
        return s;
    }

    bool RunIdle(TQFtpClient& s) {
        return Loop.RunUntil([&] { return s.IsIdle(); }, std::chrono::seconds(60));
    }

    // Until the session is idle, serving every post (servePosts) or only the waited hand-overs (as
    // a main thread joining a worker does); then whatever delivery is still queued runs.
    bool FinishAndDrain(TQFtpClient& s, bool servePosts) {
        if (servePosts && !RunIdle(s))
            return false;
        if (!servePosts)
            Loop.WaitServing([&] { return s.IsIdle(); });
        bool drained = false;
        Loop.Post([&] { drained = true; });
        return Loop.RunUntil([&] { return drained; }, std::chrono::seconds(60));
    }

    MainLoop Loop;
    std::string Dir;
    Outcome R;
};

} // namespace

TEST_F(DataSession, CutDownloadsAreResumedToIdenticalFiles) {
    std::mt19937 pick(std::random_device{}());
    const std::string data = Bytes(3 << 20, 1);
    for (TDataConnectionMode mode : {TDataConnectionMode::Passive, TDataConnectionMode::Active}) {
        for (bool shortClose : {false, true}) {
            R = {};
            FakeDataServer::Options o;
            const int64_t at = std::uniform_int_distribution<int64_t>(1, int64_t(data.size()) - 1)(pick);
            (shortClose ? o.ShortDownloadAt : o.CutDownloadAt) = at;
            FakeDataServer server(o);
            server.PutFile("/f.bin", data);
            auto s = Open(server, mode);
            s->Connect();
            const std::string local =
                Dir + "/down-" + std::to_string(ToStored(mode)) + std::to_string(shortClose);
            // The short file is caught against the size of the opening reply (no SIZE asked).
            s->Retrieve(local, "/f.bin", 1, false, !shortClose, false, -1);
            ASSERT_TRUE(RunIdle(*s));
            EXPECT_TRUE(ReadFile(local) == data)
                << "mode " << int(mode) << " cut at " << at << " short " << shortClose << "\n"
                << R.Log;
            EXPECT_EQ(server.Count("RETR"), 2);
            EXPECT_GT(MaxRest(server), 0); // resumed, not downloaded again from the start
        }
    }
}

TEST_F(DataSession, CutUploadIsResumedToAnIdenticalFile) {
    std::mt19937 pick(std::random_device{}());
    const std::string data = Bytes(2 << 20, 2);
    const std::string local = Dir + "/up.bin";
    std::ofstream(local, std::ios::binary) << data;
    FakeDataServer::Options o;
    o.CutUploadAt = std::uniform_int_distribution<int64_t>(1, int64_t(data.size()) - 1)(pick);
    FakeDataServer server(o);
    auto s = Open(server);
    s->Connect();
    s->Store(local, "/up.bin", 1, false, true, int64_t(data.size()));
    ASSERT_TRUE(RunIdle(*s));
    EXPECT_TRUE(server.File("/up.bin") == data) << "cut at " << o.CutUploadAt << "\n" << R.Log;
    EXPECT_EQ(server.Count("STOR"), 2);
    EXPECT_EQ(MaxRest(server), o.CutUploadAt); // resumed where the server's copy ended
}

TEST_F(DataSession, DamagedOrTruncatedModeZDownloadsNeverComplete) {
    const std::string data = Bytes(1 << 20, 3);
    const std::function<std::string(const std::string&)> faults[] = {
        [](const std::string& z) { return z.substr(0, z.size() / 2); },
        [](const std::string& z) {
            std::string d = z;
            for (size_t i = d.size() / 2; i < d.size() / 2 + 40 && i < d.size(); ++i)
                d[i] = static_cast<char>(d[i] ^ 0x55);
            return d;
        },
    };
    for (const auto& fault : faults) {
        R = {};
        FakeDataServer::Options o;
        o.ModeZ = true;
        o.ModeZWire = fault;
        FakeDataServer server(o);
        server.PutFile("/z.bin", data);
        auto s = Open(server);
        Tune(*s, [](TQFtpSettings& c) {
            c.UseModeZ = true;
            c.RetryLimit = 1;
        });
        s->Connect();
        const std::string local = Dir + "/z-" + std::to_string(&fault - faults);
        s->Retrieve(local, "/z.bin", 1, false, false, false, -1);
        ASSERT_TRUE(RunIdle(*s));
        EXPECT_EQ(R.EndsOk, 0) << R.Log;
        EXPECT_GE(R.Failed, 1);
        EXPECT_FALSE(ReadFile(local) == data);
    }
}

TEST_F(DataSession, ModeZListingAndDownload) {
    const std::string data = Bytes(500000, 4);
    FakeDataServer::Options o;
    o.ModeZ = true;
    FakeDataServer server(o);
    server.PutFile("/a.txt", data);
    auto s = Open(server);
    Tune(*s, [](TQFtpSettings& c) { c.UseModeZ = true; });
    s->Connect();
    s->List("/", 1);
    s->Retrieve(Dir + "/a.txt", "/a.txt", 2, false, true, false, -1);
    ASSERT_TRUE(RunIdle(*s));
    ASSERT_EQ(R.Listing.size(), 1u) << R.Log;
    EXPECT_NE(R.Listing[0].find("a.txt"), std::string::npos);
    EXPECT_TRUE(ReadFile(Dir + "/a.txt") == data);
    EXPECT_EQ(server.Count("MODE"), 1);
}

TEST_F(DataSession, PassiveReplyNamingAnotherHostConnectsToTheServer) {
    FakeDataServer::Options o;
    o.PasvHost = "10.20.30.40"; // never contacted: the client keeps to the control peer
    FakeDataServer server(o);
    server.PutFile("/f", "contents");
    auto s = Open(server);
    s->Connect();
    s->Retrieve(Dir + "/f", "/f", 1, false, false, false, -1);
    ASSERT_TRUE(RunIdle(*s));
    EXPECT_EQ(ReadFile(Dir + "/f"), "contents") << R.Log;
    EXPECT_NE(R.Log.find("10.20.30.40"), std::string::npos);
    EXPECT_EQ(server.Count("PASV"), 1);
}

TEST_F(DataSession, ActiveModeRefusesAForeignPeer) {
    FakeDataServer::Options o;
    o.ForeignActiveFrom = "127.0.0.2";
    FakeDataServer server(o);
    const std::string data = Bytes(100000, 5);
    server.PutFile("/f", data);
    auto s = Open(server, TDataConnectionMode::Active);
    s->Connect();
    s->Retrieve(Dir + "/f", "/f", 1, false, false, false, -1);
    ASSERT_TRUE(RunIdle(*s));
    EXPECT_TRUE(ReadFile(Dir + "/f") == data) << R.Log;
    EXPECT_TRUE(server.ForeignRefused());
    EXPECT_NE(R.Log.find("Refused a data connection from 127.0.0.2"), std::string::npos);
    EXPECT_EQ(server.Count("PORT"), 1);
}

TEST_F(DataSession, ARefusedDataModeFallsBackToTheOther) {
    struct Case {
        bool refusePasv;
        TDataConnectionMode startMode;
    };
    for (const Case c :
         {Case{true, TDataConnectionMode::Passive}, Case{false, TDataConnectionMode::Active}}) {
        R = {};
        FakeDataServer::Options o;
        o.RefusePasv = c.refusePasv;
        o.RefusePort = !c.refusePasv;
        FakeDataServer server(o);
        server.PutFile("/f", "fallback contents");
        auto s = Open(server, c.startMode);
        s->Connect();
        const std::string local = Dir + "/f" + std::to_string(ToStored(c.startMode));
        s->Retrieve(local, "/f", 1, false, false, false, -1);
        ASSERT_TRUE(RunIdle(*s));
        EXPECT_EQ(ReadFile(local), "fallback contents") << R.Log;
        EXPECT_EQ(server.Count("PASV"), 1) << R.Log;
        EXPECT_EQ(server.Count("PORT"), 1) << R.Log;
        EXPECT_EQ(s->DataConnectionMode(),
                  c.refusePasv ? TDataConnectionMode::Active : TDataConnectionMode::Passive);
    }
}

// Progress is posted and coalesced: a main thread that only serves the waited hand-overs (as one
// joining a worker does) sees a single progress, with the final figures, right before the end;
// one that serves everything sees the figures grow and the last of them before the end. A queued
// delivery that runs after the end adds nothing.
TEST_F(DataSession, TransferProgressIsCoalescedAndTheLastPrecedesTheEnd) {
    const std::string data = Bytes(3 << 20, 3);
    const std::string upLocal = Dir + "/up-progress.bin";
    std::ofstream(upLocal, std::ios::binary) << data;
    for (bool upload : {false, true}) {
        for (bool servePosts : {false, true}) {
            SCOPED_TRACE(std::string(upload ? "upload" : "download") + (servePosts ? ", posts served" : ""));
            R = {};
            FakeDataServer server{FakeDataServer::Options()};
            server.PutFile("/p.bin", data);
            auto s = Open(server);
            std::vector<std::pair<char, int64_t>> events;
            s->On(&TQFtpClient::OnTransferStart,
                  [&](TQFtpClient&, const std::string&, bool, int, const std::string&, int64_t,
                      int64_t position) { events.emplace_back('S', position); });
            s->On(&TQFtpClient::OnTransferProgress,
                  [&](TQFtpClient&, int, int64_t position) { events.emplace_back('P', position); });
            s->On(&TQFtpClient::OnTransferEnd,
                  [&](TQFtpClient&, const std::string&, bool ok, int, const std::string&, int64_t,
                      int64_t position) { events.emplace_back(ok ? 'E' : 'F', position); });
            s->Connect();
            if (upload)
                s->Store(upLocal, "/up.bin", 1, false, false, int64_t(data.size()));
            else
                s->Retrieve(Dir + "/down-progress.bin", "/p.bin", 1, false, false, false, -1);
            ASSERT_TRUE(FinishAndDrain(*s, servePosts));

            ASSERT_GE(events.size(), 3u) << R.Log;
            EXPECT_EQ(events.front().first, 'S');
            EXPECT_EQ(events.back(), std::make_pair('E', int64_t(data.size())));
            const auto& last = events[events.size() - 2];
            EXPECT_EQ(last, std::make_pair('P', int64_t(data.size())));
            size_t progress = 0;
            for (size_t i = 1; i + 1 < events.size(); ++i) {
                EXPECT_EQ(events[i].first, 'P');
                EXPECT_LE(events[i - 1].second, events[i].second);
                ++progress;
            }
            if (!servePosts) {
                EXPECT_EQ(progress, 1u); // every block's figures coalesced into the one before the end
            }
            EXPECT_EQ(upload ? server.File("/up.bin") : ReadFile(Dir + "/down-progress.bin"), data);
        }
    }
}

// A listing's byte count goes the same way: never a hand-over per block, and the full count
// always before the listing's end.
TEST_F(DataSession, ListProgressIsCoalescedAndTheLastPrecedesTheEnd) {
    FakeDataServer server{FakeDataServer::Options()};
    for (int i = 0; i < 20000; ++i) // about 1.2 MB of listing
        server.PutFile("/file-" + std::to_string(i), "");
    for (bool servePosts : {false, true}) {
        SCOPED_TRACE(servePosts ? "posts served" : "waited hand-overs only");
        R = {};
        auto s = Open(server);
        std::vector<std::pair<char, int64_t>> events;
        size_t lines = 0;
        s->On(&TQFtpClient::OnListProgress,
              [&](TQFtpClient&, int, int64_t bytes) { events.emplace_back('P', bytes); });
        s->On(&TQFtpClient::OnListEnd,
              [&](TQFtpClient&, const std::string&) { events.emplace_back('E', 0); });
        s->On(&TQFtpClient::OnListReceived,
              [&](TQFtpClient&, const TQListingLines& got, const std::string&) { lines = got.size(); });
        s->Connect();
        s->List("/", 1);
        ASSERT_TRUE(FinishAndDrain(*s, servePosts));

        EXPECT_EQ(lines, 20000u) << R.Log;
        ASSERT_GE(events.size(), 2u) << R.Log;
        EXPECT_EQ(events.back().first, 'E');
        const auto& last = events[events.size() - 2];
        EXPECT_EQ(last.first, 'P');
        EXPECT_GT(last.second, 20000 * 50);
        for (size_t i = 1; i + 1 < events.size(); ++i)
            EXPECT_LE(events[i - 1].second, events[i].second);
        if (!servePosts) {
            EXPECT_EQ(events.size(), 2u); // every block's count coalesced into the one before the end
        }
    }
}

// Records read while the listing arrives, when asked for: the same as the records of the listing's
// lines; none when the bytes needed decoding (GBK names), or when nobody asked.
TEST_F(DataSession, ListingsAreReadIntoRecordsOnTheWayInWhenAsked) {
    const struct {
        std::string Name;
        bool Ask;
        bool Expect;
    } cases[] = {
        {"报告 2026.txt", true, true},
        {"plain.txt", true, true},
        {"\xB1\xA8\xB8\xE6.txt", true, false}, // GBK: decoded, so read from the text later
        {"报告 2026.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Name) + (c.Ask ? " asked" : ""));
        R = {};
        FakeDataServer server{FakeDataServer::Options()};
        for (int i = 0; i < 3000; ++i)
            server.PutFile("/" + std::to_string(i) + " " + c.Name, std::string(size_t(i % 7), 'x'));
        auto s = Open(server);
        s->SetParseListingsAhead(c.Ask);
        bool had = false;
        size_t lineCount = 0;
        s->On(&TQFtpClient::OnListReceived,
              [&](TQFtpClient& session, const TQListingLines& lines, const std::string&) {
                  lineCount = lines.size();
                  had = session.ParsedListing().has_value();
                  if (!had)
                      return;
                  TQListing expected;
                  ParseListing(lines, expected);
                  ASSERT_EQ(session.ParsedListing()->size(), expected.size());
                  ASSERT_EQ(expected.size(), 3000u);
                  for (size_t i = 0; i < expected.size(); ++i)
                      EXPECT_EQ(session.ParsedListing()->Attr(i), expected.Attr(i));
              });
        s->Connect();
        s->List("/", 1);
        ASSERT_TRUE(RunIdle(*s));
        EXPECT_EQ(had, c.Expect) << R.Log;
        EXPECT_EQ(lineCount, 3000u) << R.Log;
    }
}

// A server that stops sending mid-file: the window shows what has arrived while it waits, without
// waiting for the next interval's figures (none come while nothing arrives).
TEST_F(DataSession, AStalledDownloadShowsWhatHasArrived) {
    const std::string data = Bytes(256 << 10, 4);
    const int64_t hold = 100 << 10;
    FakeDataServer::Options options;
    options.HoldDownloadAt = hold;
    FakeDataServer server{options};
    server.PutFile("/s.bin", data);
    auto s = Open(server);
    // Longer than the hold: only the stalled figures can end it.
    Tune(*s, [](TQFtpSettings& c) { c.DataReadTimeout = 30; });
    int64_t seen = -1;
    s->On(&TQFtpClient::OnTransferProgress, [&](TQFtpClient&, int, int64_t position) {
        seen = position;
        if (position == hold)
            server.Resume();
    });
    s->Connect();
    s->Retrieve(Dir + "/stalled.bin", "/s.bin", 1, false, false, false, -1);
    ASSERT_TRUE(RunIdle(*s));
    EXPECT_FALSE(server.HeldTooLong()) << "no progress reached the owner while the server waited";
    EXPECT_EQ(seen, int64_t(data.size()));
    EXPECT_EQ(R.EndsOk, 1) << R.Log;
    EXPECT_EQ(ReadFile(Dir + "/stalled.bin"), data);
}

TEST_F(DataSession, AQueueOfManyFilesKeepsTheOrderOfEveryEvent) {
    // Downloads and uploads queued at once, and a further file queued by the owner once the session
    // went idle: each file's events come in the order of its commands, its start names the file
    // being moved, and the session is idle only after the last command's end.
    constexpr int kFiles = 12;
    FakeDataServer server{FakeDataServer::Options()};
    for (int i = 0; i < kFiles; ++i)
        server.PutFile("/f" + std::to_string(i), Bytes(4096 + i, 10 + i));
    const std::string upLocal = Dir + "/up.bin";
    std::ofstream(upLocal, std::ios::binary) << Bytes(5000, 99);
    auto s = Open(server);
    std::vector<std::string> trace;
    auto mine = [](int64_t tag) { return tag >= 100; };
    s->On(&TQFtpClient::OnCommandSent,
          [&](TQFtpClient&, const std::string& verb, int64_t tag, int, bool ok, const std::string&) {
              if (mine(tag))
                  trace.push_back("sent " + verb + (ok ? "" : " failed"));
          });
    s->On(&TQFtpClient::OnQueueHeadRemoved,
          [&](TQFtpClient&, const std::string& verb, int64_t tag, int, bool, const std::string&) {
              if (mine(tag))
                  trace.push_back("removed " + verb);
          });
    s->On(&TQFtpClient::OnCommandDone,
          [&](TQFtpClient& c, const std::string& verb, int64_t tag, int, bool ok, const std::string&) {
              if (mine(tag))
                  trace.push_back("done " + verb + (ok ? "" : " failed") + (c.IsIdle() ? " idle" : ""));
          });
    s->On(&TQFtpClient::OnTransferStart,
          [&](TQFtpClient& c, const std::string& remote, bool, int, const std::string&, int64_t, int64_t) {
              trace.push_back("start " + remote + " as " + c.TransferFile());
          });
    s->On(&TQFtpClient::OnTransferEnd,
          [&](TQFtpClient&, const std::string& remote, bool ok, int, const std::string&, int64_t, int64_t) {
              trace.push_back("end " + remote + (ok ? "" : " failed"));
          });
    s->Connect();
    std::vector<std::string> expected;
    auto expectFile = [&](const std::string& verb, const std::string& remote, bool last) {
        for (const char* step : {"sent PASV", "removed PASV", "done PASV"})
            expected.push_back(step);
        expected.push_back("sent " + verb);
        expected.push_back("removed " + verb);
        expected.push_back("start " + remote + " as " + remote);
        expected.push_back("end " + remote);
        expected.push_back("done " + verb + (last ? " idle" : ""));
    };
    for (int i = 0; i < kFiles; ++i) {
        const std::string remote = "/f" + std::to_string(i);
        if (i % 4 == 3) {
            s->Store(upLocal, "/up" + std::to_string(i), 100 + i, false, false, 5000);
            expectFile("STOR", "/up" + std::to_string(i), false);
        } else {
            s->Retrieve(Dir + "/d" + std::to_string(i), remote, 100 + i, false, false, false, -1);
            expectFile("RETR", remote, false);
        }
    }
    expected.back() += " idle";
    ASSERT_TRUE(RunIdle(*s)) << R.Log;
    s->Retrieve(Dir + "/again", "/f0", 200, false, false, false, -1);
    expectFile("RETR", "/f0", true);
    ASSERT_TRUE(RunIdle(*s)) << R.Log;
    EXPECT_EQ(trace, expected) << R.Log;
    for (int i = 0; i < kFiles; ++i) {
        if (i % 4 != 3) {
            EXPECT_EQ(ReadFile(Dir + "/d" + std::to_string(i)), Bytes(4096 + i, 10 + i));
        }
    }
    EXPECT_EQ(ReadFile(Dir + "/again"), Bytes(4096, 10));
    EXPECT_EQ(server.File("/up3"), Bytes(5000, 99));
    EXPECT_EQ(R.EndsFailed, 0);
}

TEST_F(DataSession, SmallDownloadsCompleteWhetherTheServerEndsTheirDataAtOnceOrHoldsIt) {
    // A small file whose data the server has already sent and ended is written without a hand-over
    // to the data worker; one that the server holds open past the brief look at its end still goes
    // to the worker, shows what has arrived and completes once the server goes on.
    constexpr int kFiles = 6;
    const int64_t hold = 1000;
    FakeDataServer::Options options;
    options.HoldDownloadAt = hold; // the first download only
    FakeDataServer server{options};
    for (int i = 0; i < kFiles; ++i)
        server.PutFile("/s" + std::to_string(i), Bytes(3000 + 500 * i, 40 + i));
    auto s = Open(server);
    // Longer than the hold: only the shown figures can end it.
    Tune(*s, [](TQFtpSettings& c) { c.DataReadTimeout = 30; });
    s->On(&TQFtpClient::OnTransferProgress, [&](TQFtpClient&, int, int64_t position) {
        if (position == hold)
            server.Resume();
    });
    s->Connect();
    for (int i = 0; i < kFiles; ++i)
        s->Retrieve(Dir + "/s" + std::to_string(i), "/s" + std::to_string(i), 1 + i, false, false, false, -1);
    ASSERT_TRUE(RunIdle(*s)) << R.Log;
    EXPECT_FALSE(server.HeldTooLong()) << "no progress reached the owner while the server waited";
    for (int i = 0; i < kFiles; ++i)
        EXPECT_EQ(ReadFile(Dir + "/s" + std::to_string(i)), Bytes(3000 + 500 * i, 40 + i)) << i;
    EXPECT_EQ(R.EndsOk, kFiles) << R.Log;
    EXPECT_EQ(R.EndsFailed + R.Failed, 0) << R.Log;
}
