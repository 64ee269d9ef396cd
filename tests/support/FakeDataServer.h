#pragma once
// A small scripted FTP server on 127.0.0.1 for the data-connection tests: it serves files from
// memory in passive and active mode, with the faults real servers do not produce on demand (a
// data connection cut at a chosen byte, a damaged MODE Z stream, a PASV reply naming another host,
// a foreign peer connecting first in active mode).
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick::test {

class FakeDataServer {
public:
    struct Options {
        std::string PasvHost = "127.0.0.1"; // the address announced in 227 (the listener is on 127.0.0.1)
        bool ModeZ = false;                 // accept "MODE Z"
        // Cuts: the data connection is reset after this many bytes of the first download / upload
        // (-1: never). The server does not notice and still answers 226, as when a network path drops.
        int64_t CutDownloadAt = -1;
        int64_t CutUploadAt = -1;
        // Ends the first download early with a normal close and a 226 (a short file).
        int64_t ShortDownloadAt = -1;
        // Holds the first download after this many bytes until Resume() (at most 5 s), as a
        // stalled server does.
        int64_t HoldDownloadAt = -1;
        // Changes the compressed stream of MODE Z downloads (damage, truncation).
        std::function<std::string(const std::string&)> ModeZWire;
        // Refuse one data-connection mode: PASV with 502, PORT with 550.
        bool RefusePasv = false;
        bool RefusePort = false;
        // In active mode, first connect from this address (a foreign peer) and keep it open.
        std::string ForeignActiveFrom;
    };

    explicit FakeDataServer(Options options);
    ~FakeDataServer();
    FakeDataServer(const FakeDataServer&) = delete;
    FakeDataServer& operator=(const FakeDataServer&) = delete;

    uint16_t Port() const { return ListenPort; }

    void PutFile(const std::string& path, const std::string& data);
    std::string File(const std::string& path) const;
    bool HasFile(const std::string& path) const;
    std::vector<std::string> Commands() const; // every command line received, in order
    int Count(const std::string& verb) const;
    bool ForeignRefused() const { return ForeignClosed.load(); } // the foreign peer saw its connection closed
    void Resume() { Resumed = true; }                            // ends a HoldDownloadAt hold
    bool HeldTooLong() const { return HoldTimedOut.load(); }     // a hold ended by its 5 s limit

private:
    void AcceptLoop();
    void Serve(int control);
    int OpenData(int control, bool passive, int& pasvListener, const std::string& portHost,
                 uint16_t portPort);

    Options Opt;
    int Listener = -1;
    uint16_t ListenPort = 0;
    std::thread Acceptor;
    std::vector<std::thread> Sessions;
    std::vector<int> OpenControls;
    std::atomic<bool> Stopping{false};
    std::atomic<bool> ForeignClosed{false};
    std::atomic<bool> DownloadCutDone{false}, UploadCutDone{false}, ShortDone{false}, HoldDone{false};
    std::atomic<bool> Resumed{false}, HoldTimedOut{false};
    mutable std::mutex Lock;
    std::map<std::string, std::string> Files;
    std::vector<std::string> Log;
};

} // namespace tarnwick::test
