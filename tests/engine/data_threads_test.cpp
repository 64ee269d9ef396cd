// The three data threads over real loopback connections: what reaches the local file or the peer,
// the completion flags, and the events.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/TQGetDirThread.h"
#include "engine/TQModeZ.h"
#include "engine/TQRetrThread.h"
#include "engine/TQSocket.h"
#include "engine/TQStorThread.h"
#include "support/TestEnv.h"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

// Records what a data thread reports (events arrive on the data thread itself here).
class RecordingHost : public TQDataHost {
public:
    void Log(const std::string& line) override { Add("log:" + line); }
    void ListStart(const std::string& path) override { Add("liststart:" + path); }
    void ListProgress(int64_t) override {}
    void ListEnd(const std::string& path) override { Add("listend:" + path); }
    void SetListing(TQListingLines lines, std::optional<TQListing> parsed) override {
        std::lock_guard<std::mutex> g(M);
        Listing = std::move(lines);
        Parsed = std::move(parsed);
    }
    void TransferStart(const TQTransferEntry&, uint8_t, int64_t position) override {
        Add("start:" + std::to_string(position));
    }
    void TransferProgress(uint8_t, int64_t position) override {
        std::lock_guard<std::mutex> g(M);
        if (position < LastProgress)
            ProgressWentBack = true;
        LastProgress = position;
    }
    void TransferEnd(const TQTransferEntry&, uint8_t, bool ok, int64_t position) override {
        Add(std::string("end:") + (ok ? "ok:" : "failed:") + std::to_string(position));
    }
    void TransferFailed(const TQTransferEntry&, uint8_t, const std::string& message) override {
        Add("failed:" + message);
        ++FailedCount;
    }
    void SetTransferState(uint8_t, const std::string&) override {}
    void AddDownloadBytes(int64_t n) override { Down += n; }
    void AddUploadBytes(int64_t n) override { Up += n; }
    void SetDataFlowed() override { Flowed = true; }
    void DataThreadEnded(bool listing) override { Add(listing ? "ended:list" : "ended:file"); }

    bool Has(const std::string& prefix) {
        std::lock_guard<std::mutex> g(M);
        for (const auto& e : Events)
            if (e.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
    std::vector<std::string> Events;
    TQListingLines Listing;
    std::optional<TQListing> Parsed;
    std::mutex M;
    int64_t LastProgress = 0;
    bool ProgressWentBack = false;
    std::atomic<int> FailedCount{0};
    std::atomic<int64_t> Down{0}, Up{0};
    std::atomic<bool> Flowed{false};

private:
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> g(M);
        Events.push_back(e);
    }
};

// A connected loopback pair: the client end in a TQSocket, the server end a raw descriptor.
struct Pair {
    TQSocket client;
    int server = -1;
    Pair() {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener, 1);
        socklen_t len = sizeof a;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
        int c = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        server = ::accept(listener, nullptr, nullptr);
        ::close(listener);
        client.Adopt(c);
    }
    ~Pair() {
        if (server >= 0)
            ::close(server);
    }
    void SendAll(const std::string& data) const {
        size_t off = 0;
        while (off < data.size()) {
            const ssize_t n = ::send(server, data.data() + off, data.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            off += static_cast<size_t>(n);
        }
    }
    // Ends the server side: a normal close, or a reset (the connection cut).
    void CloseServer(bool reset) {
        if (reset) {
            linger l{1, 0};
            ::setsockopt(server, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        ::close(server);
        server = -1;
    }
    // Reads until the client ends; false when the end was a reset rather than a normal close.
    bool ReceiveAll(std::string& out) const {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(server, buf, sizeof buf, 0);
            if (n == 0)
                return true;
            if (n < 0)
                return false;
            out.append(buf, static_cast<size_t>(n));
        }
    }
};

std::string Pseudorandom(size_t n, uint32_t seed = 11) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525 + 1013904223;
        s[i] = static_cast<char>(seed >> 24);
    }
    return s;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

class DataThreads : public ::testing::Test {
protected:
    void SetUp() override { Dir = test::MakeTempDir("tarnwick-data"); }
    void TearDown() override { fs::remove_all(Dir); }
    std::string Dir;
    RecordingHost Host;
};

} // namespace

// A 1 MiB payload sent whole and then closed normally, so the client reads every byte and then an
// orderly end of stream.
TEST_F(DataThreads, DownloadWritesTheFileAndReportsItsEnd) {
    Pair p;
    const std::string data = Pseudorandom(1 << 20);
    std::thread server([&] {
        p.SendAll(data);
        p.CloseServer(false);
    });
    // The local path sits in a "sub" folder that does not exist yet; reading it back afterwards
    // shows that the thread creates missing folders. Size is the exact payload length and the last
    // argument is false, so writing starts at zero.
    TQRetrThread t(Host, p.client, nullptr, {}, {"/r/f.bin", Dir + "/sub/f.bin", int64_t(data.size())},
                   false);
    t.Start();
    t.Join();
    server.join();
    EXPECT_TRUE(t.Complete());
    EXPECT_TRUE(t.Ok());
    EXPECT_EQ(t.Position(), int64_t(data.size()));
    EXPECT_TRUE(ReadFile(Dir + "/sub/f.bin") == data);
    EXPECT_TRUE(Host.Has("start:0"));
    // 1 << 20 is 1048576, so the end event carries the full payload length as its final position.
    EXPECT_TRUE(Host.Has("end:ok:1048576"));
    EXPECT_TRUE(Host.Has("log:! 1048576 bytes received in "));
    EXPECT_TRUE(Host.Flowed);
    // Progress reports may repeat a value but must never fall below the one before.
    EXPECT_FALSE(Host.ProgressWentBack);
    EXPECT_EQ(Host.FailedCount, 0);
}

TEST_F(DataThreads, DownloadResumesAtTheEndOfTheLocalFileAndCleansTheName) {
    Pair p;
    const std::string data = Pseudorandom(300000);
    // The local file already holds the first 100000 bytes under the cleaned name, which is where
    // the resume must pick up.
    WriteFile(Dir + "/a_b_c.txt", data.substr(0, 100000));
    std::thread server([&] {
        p.SendAll(data.substr(100000));
        p.CloseServer(false);
    });
    // Size is -1 (unknown) and resume is true; the constructor has already turned ':' and '*' into
    // '_' in Entry().Local, before Start runs.
    TQRetrThread t(Host, p.client, nullptr, {}, {"/r/a:b*c.txt", Dir + "/a:b*c.txt", -1}, true);
    EXPECT_EQ(t.Entry().Local, Dir + "/a_b_c.txt");
    t.Start();
    t.Join();
    server.join();
    EXPECT_TRUE(t.Complete());
    EXPECT_TRUE(ReadFile(Dir + "/a_b_c.txt") == data);
    // The start position is the existing 100000 bytes, but the log counts only the 200000 bytes
    // received on this connection (300000 - 100000).
    EXPECT_TRUE(Host.Has("start:100000"));
    EXPECT_TRUE(Host.Has("log:! 200000 bytes received"));
}

TEST_F(DataThreads, DownloadPositionsAbove4GiB) {
    // A sparse local file of 4 GiB + 10 bytes, resumed: positions must not wrap at 32 bits.
    const std::string local = Dir + "/big.bin";
    // 2^32 + 10 = 4294967306, an offset that a 32-bit position would wrap to 10.
    const int64_t start = (int64_t(1) << 32) + 10;
    { std::ofstream(local, std::ios::binary); }
    fs::resize_file(local, static_cast<uintmax_t>(start));
    Pair p;
    std::thread server([&] {
        p.SendAll(std::string(100, 'x'));
        p.CloseServer(false);
    });
    // Resume is true, so the 100 received bytes are appended at start and the file ends at start +
    // 100.
    TQRetrThread t(Host, p.client, nullptr, {}, {"/r/big.bin", local, start + 100}, true);
    t.Start();
    t.Join();
    server.join();
    EXPECT_TRUE(t.Complete());
    EXPECT_EQ(t.Position(), start + 100);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(local)), start + 100);
    EXPECT_TRUE(Host.Has("start:" + std::to_string(start)));
}

TEST_F(DataThreads, DownloadCutByAResetIsIncompleteAndFailsOnce) {
    Pair p;
    std::thread server([&] {
        // Only 50000 of the 100000 announced bytes are sent before the reset, so the stream can
        // neither reach the size nor end normally.
        p.SendAll(Pseudorandom(50000));
        p.CloseServer(true);
    });
    TQRetrThread t(Host, p.client, nullptr, {}, {"/r/f", Dir + "/f", 100000}, false);
    t.Start();
    t.Join();
    server.join();
    EXPECT_FALSE(t.Complete());
    EXPECT_FALSE(t.Ok());
    // A cut download must report its failure exactly once, not once per error it meets.
    EXPECT_EQ(Host.FailedCount, 1);
    EXPECT_TRUE(Host.Has("end:failed:"));
}

TEST_F(DataThreads, ModeZDownloadCompletesOnlyAtTheEndOfTheStream) {
    // 800000 bytes: half random-looking and half a single letter, so the deflated stream is
    // neither trivial nor tiny.
    const std::string data = Pseudorandom(400000, 5) + std::string(400000, 'A');
    const std::string z = DeflateAll(data);
    struct Case {
        const char* name;
        std::string wire;
        bool reset;
        bool complete;
    };
    // Flips 32 bytes from the middle of the compressed stream with XOR 0x33, which corrupts the
    // stream without shortening it.
    std::string damaged = z;
    for (size_t i = z.size() / 2; i < z.size() / 2 + 32; ++i)
        damaged[i] = static_cast<char>(damaged[i] ^ 0x33);
    // Bytes after the end marker don't spoil a complete stream, but an orderly close before the
    // end marker (truncated), a corrupt body or a reset all leave the download incomplete.
    const Case cases[] = {
        {"whole", z, false, true},
        {"trailing bytes", z + "garbage after the stream", false, true},
        {"truncated", z.substr(0, z.size() * 2 / 3), false, false},
        {"damaged", damaged, false, false},
        {"cut", z.substr(0, z.size() / 3), true, false},
    };
    for (const Case& c : cases) {
        // A fresh host per case, so FailedCount and the events belong to that case only.
        RecordingHost host;
        Pair p;
        std::thread server([&] {
            p.SendAll(c.wire);
            p.CloseServer(c.reset);
        });
        TQDataSettings s;
        s.ModeZ = true;
        // &c - cases is the index of the current case, so each case writes its own file, z-0 to
        // z-4.
        const std::string local = Dir + "/z-" + std::to_string(&c - cases);
        TQRetrThread t(host, p.client, nullptr, s, {"/r/z", local, int64_t(data.size())}, false);
        t.Start();
        t.Join();
        server.join();
        EXPECT_EQ(t.Complete(), c.complete) << c.name;
        EXPECT_EQ(t.Ok(), c.complete) << c.name;
        if (c.complete)
            EXPECT_TRUE(ReadFile(local) == data) << c.name;
        else
            EXPECT_EQ(host.FailedCount, 1) << c.name;
    }
}

TEST_F(DataThreads, UploadSendsTheFileFromTheStartOffset) {
    const std::string data = Pseudorandom(700000, 9);
    WriteFile(Dir + "/up.bin", data);
    // One upload from the start of the file and one resumed at 123456.
    for (int64_t offset : {int64_t(0), int64_t(123456)}) {
        RecordingHost host;
        Pair p;
        std::string got;
        // ReceiveAll gives true only for an orderly close, so normalEnd shows that the client
        // ended the upload cleanly.
        bool normalEnd = false;
        std::thread server([&] {
            normalEnd = p.ReceiveAll(got);
            p.CloseServer(false);
        });
        // Size is -1 and the resume flag is true only for the nonzero offset, which is passed as
        // the start position.
        TQStorThread t(host, p.client, nullptr, {}, {"/r/up.bin", Dir + "/up.bin", -1}, offset > 0, offset);
        t.Start();
        t.Join();
        server.join();
        EXPECT_TRUE(t.Complete());
        EXPECT_TRUE(t.Ok());
        EXPECT_TRUE(normalEnd);
        EXPECT_TRUE(got == data.substr(static_cast<size_t>(offset)));
        // Position is the absolute file position, 700000 in both runs, not the count of bytes
        // sent.
        EXPECT_EQ(t.Position(), int64_t(data.size()));
        EXPECT_TRUE(host.Has("start:" + std::to_string(offset)));
        // The log counts the bytes sent on this connection: for offset 123456 that is 576544.
        EXPECT_TRUE(host.Has("log:! " + std::to_string(data.size() - offset) + " bytes sent"));
    }
}

TEST_F(DataThreads, ModeZUploadIsOneCompleteStream) {
    const std::string data = Pseudorandom(300000, 13);
    WriteFile(Dir + "/z.bin", data);
    Pair p;
    std::string got;
    std::thread server([&] {
        p.ReceiveAll(got);
        p.CloseServer(false);
    });
    TQDataSettings s;
    s.ModeZ = true;
    TQStorThread t(Host, p.client, nullptr, s, {"/r/z.bin", Dir + "/z.bin", -1}, false, 0);
    t.Start();
    t.Join();
    server.join();
    std::string inflated, error;
    // The received bytes must inflate as one complete stream, with no size cap (-1).
    ASSERT_TRUE(InflateAll(got, inflated, -1, &error)) << error;
    EXPECT_TRUE(inflated == data);
    EXPECT_TRUE(t.Complete());
}

TEST_F(DataThreads, UploadsThatCannotReadTheFileResetTheConnection) {
    // A missing file and a local read error (a folder opens but cannot be read): the server must see
    // a reset, never the normal end of a (truncated) file.
    fs::create_directories(Dir + "/folder");
    struct Case {
        std::string local;
        std::string message;
    };
    // The missing-file case also expects a failure message that names the path; the folder case
    // has an empty message, so only the reset and the failure count are checked.
    const Case cases[] = {{Dir + "/missing.bin", "文件<" + Dir + "/missing.bin>不存在"},
                          {Dir + "/folder", ""}};
    for (const Case& c : cases) {
        RecordingHost host;
        Pair p;
        std::string got;
        // normalEnd starts true, so this case fails unless ReceiveAll actually returns false for a
        // reset.
        bool normalEnd = true;
        // The server never closes its own end; it waits for whatever end the client produces.
        std::thread server([&] { normalEnd = p.ReceiveAll(got); });
        TQStorThread t(host, p.client, nullptr, {}, {"/r/x", c.local, -1}, false, 0);
        t.Start();
        t.Join();
        server.join();
        EXPECT_FALSE(t.Ok()) << c.local;
        EXPECT_FALSE(normalEnd) << c.local;
        EXPECT_EQ(host.FailedCount, 1) << c.local;
        if (!c.message.empty()) {
            EXPECT_TRUE(host.Has("failed:" + c.message)) << c.local;
        }
    }
}

TEST_F(DataThreads, ListingLinesPlainAndCompressed) {
    // Mixes CRLF, LF and CR line ends and finishes with a line that has no terminator.
    const std::string text = "line one\r\nline two\nline three\rlast";
    for (bool modeZ : {false, true}) {
        RecordingHost host;
        Pair p;
        std::thread server([&] {
            // In Mode Z the same text arrives deflated, and the expected lines don't change.
            p.SendAll(modeZ ? DeflateAll(text) : text);
            p.CloseServer(false);
        });
        TQDataSettings s;
        s.ModeZ = modeZ;
        s.Utf8 = true;
        // CurrentDir is the path that the liststart and listend events report.
        s.CurrentDir = "/pub";
        TQGetDirThread t(host, p.client, nullptr, s);
        t.Start();
        t.Join();
        server.join();
        EXPECT_TRUE(t.Complete());
        // Each of the three separators ends a line, and the unterminated tail still becomes the
        // last line.
        EXPECT_EQ(host.Listing, (std::vector<std::string>{"line one", "line two", "line three", "last"}));
        EXPECT_TRUE(host.Has("liststart:/pub"));
        EXPECT_TRUE(host.Has("listend:/pub"));
        EXPECT_TRUE(host.Has("ended:list"));
    }
}

TEST_F(DataThreads, BadCompressedListingsAreIncomplete) {
    // 64 MiB of spaces deflate to a small stream that would expand far past the 1 MiB ListingCap
    // set below.
    const std::string bomb = DeflateAll(std::string(64u << 20, ' '));
    const std::string good = DeflateAll("a\r\nb\r\n");
    // The cases are an oversized stream, a valid listing missing its last 3 compressed bytes, and
    // plain text that is not a zlib stream.
    const std::string cases[] = {bomb, good.substr(0, good.size() - 3), "not compressed at all"};
    for (const std::string& wire : cases) {
        RecordingHost host;
        Pair p;
        std::thread server([&] {
            p.SendAll(wire);
            p.CloseServer(false);
        });
        TQDataSettings s;
        s.ModeZ = true;
        s.ListingCap = 1 << 20;
        TQGetDirThread t(host, p.client, nullptr, s);
        t.Start();
        t.Join();
        server.join();
        EXPECT_FALSE(t.Complete());
        // A bad stream must not hand over any partial listing either.
        EXPECT_TRUE(host.Listing.empty());
    }
}

TEST_F(DataThreads, StopEndsAThreadWaitingForData) {
    Pair p; // the server never sends and never closes
    // The remote size is unknown (-1), and nothing ever arrives, so the thread can only end
    // through Stop.
    TQRetrThread t(Host, p.client, nullptr, {}, {"/r/f", Dir + "/f", -1}, false);
    t.Start();
    // Polls for the start event so that Stop is called while the thread is blocked reading, not
    // before it has begun.
    while (!Host.Has("start:"))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    t.Stop();
    // Finished is checked without a Join, so Stop itself must return only after the thread has
    // ended.
    EXPECT_TRUE(t.Finished());
    EXPECT_FALSE(t.Complete());
}

TEST_F(DataThreads, AKeptWorkerRunsTransfersOneAfterAnotherOnOneThread) {
    // A download, a download cut by a reset, an upload and a download again: each body runs on the
    // same kept thread, and the failed one leaves nothing behind for those after it.
    enum Kind { Down, CutDown, Up };
    const Kind steps[] = {Down, CutDown, Up, Down};
    const std::string data = Pseudorandom(300000, 7);
    WriteFile(Dir + "/up.bin", data);
    // The worker keeps one thread; passing it to Start hands the transfer body to that thread.
    TQDataWorker worker;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        const Kind k = steps[i];
        RecordingHost host;
        Pair p;
        std::string got;
        std::thread server([&] {
            if (k == Up) {
                p.ReceiveAll(got);
                p.CloseServer(false);
            } else {
                // CutDown sends only the first 50000 bytes and then resets; Down sends all 300000
                // and closes normally.
                p.SendAll(k == CutDown ? data.substr(0, 50000) : data);
                p.CloseServer(k == CutDown);
            }
        });
        // Each step downloads into its own file, so a partial file from the cut step can't satisfy
        // a later check.
        const std::string local = Dir + "/down" + std::to_string(i) + ".bin";
        std::unique_ptr<TQDataThread> t;
        if (k == Up)
            t = std::make_unique<TQStorThread>(host, p.client, nullptr, TQDataSettings{},
                                               TQTransferEntry{"/r/up.bin", Dir + "/up.bin", -1}, false, 0);
        else
            t = std::make_unique<TQRetrThread>(host, p.client, nullptr, TQDataSettings{},
                                               TQTransferEntry{"/r/f", local, int64_t(data.size())}, false);
        t->Start(&worker);
        t->Join();
        server.join();
        EXPECT_TRUE(t->Finished());
        EXPECT_EQ(t->Ok(), k != CutDown);
        EXPECT_EQ(host.FailedCount, k == CutDown ? 1 : 0);
        // The ternary picks "end:failed:" for the cut step; the other steps expect the full
        // length, e.g. "end:ok:300000".
        EXPECT_TRUE(host.Has(k == CutDown ? "end:failed:" : "end:ok:" + std::to_string(data.size())));
        if (k == Up) {
            EXPECT_TRUE(got == data);
        } else if (k == Down) {
            EXPECT_TRUE(ReadFile(local) == data);
        }
    }
    // Four transfers, yet the worker started only one thread.
    EXPECT_EQ(worker.ThreadsStarted(), 1);
}

TEST_F(DataThreads, ABodyHandedOverWhileAnotherRunsGetsAThreadOfItsOwn) {
    auto worker = std::make_unique<TQDataWorker>();
    std::mutex m;
    std::condition_variable cv;
    bool release = false, firstIn = false;
    std::atomic<int> ran{0};
    std::atomic<bool> firstAfter{false}, secondAfter{false};
    // The first body signals firstIn and then blocks on the kept thread until release is set.
    worker->Run(
        [&] {
            std::unique_lock<std::mutex> g(m);
            firstIn = true;
            cv.notify_all();
            cv.wait(g, [&] { return release; });
            ++ran;
        },
        [&] { firstAfter = true; });
    {
        // Waits until the first body really occupies the kept thread before handing over the
        // second.
        std::unique_lock<std::mutex> g(m);
        cv.wait(g, [&] { return firstIn; });
    }
    // The kept thread is held by the first body: the second must not wait behind it.
    std::promise<void> secondDone;
    // The after-callback fulfils the promise, so the test can wait for the second body without
    // releasing the first.
    worker->Run([&] { ++ran; },
                [&] {
                    secondAfter = true;
                    secondDone.set_value();
                });
    secondDone.get_future().wait();
    // ran is 1 because the first body is still blocked; the increment came from the second body on
    // its new thread.
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(worker->ThreadsStarted(), 2);
    {
        // release is set under the mutex so the first body's wait predicate can't miss the change.
        std::lock_guard<std::mutex> g(m);
        release = true;
    }
    cv.notify_all();
    worker.reset(); // waits for the bodies under way
    // Both bodies and both after-callbacks have run once reset returns.
    EXPECT_EQ(ran.load(), 2);
    EXPECT_TRUE(firstAfter);
    EXPECT_TRUE(secondAfter);
}
