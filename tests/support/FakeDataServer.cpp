/*
 * Runs a small FTP server on loopback for tests. The constructor binds a listener on a free port
 * and starts an accept thread, and each control connection gets its own Serve thread that reads
 * CRLF lines, logs them and answers a fixed set of verbs. The file map, the command log and the
 * list of open control sockets are shared, all guarded by Lock, and tests read them through File,
 * HasFile, Commands and Count. Opt turns on faults: refusing PASV or PORT, MODE Z with an optional
 * wire rewrite, one cut, held or short download, one cut upload, and a stranger racing to the
 * active data port.
 */
#include "support/FakeDataServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

namespace tarnwick::test {

namespace {

// The address has port 0, so the kernel picks a free port, which getsockname reads back into port.
// Returns -1 if bind or listen fails.
int ListenOn(const char* address, uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A non-empty from binds the socket to that local address before connecting, so the peer sees the
// connection coming from it. Returns -1 if connect fails.
int ConnectFrom(const std::string& from, const std::string& host, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!from.empty()) {
        sockaddr_in b{};
        b.sin_family = AF_INET;
        ::inet_pton(AF_INET, from.c_str(), &b.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof b);
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// With MSG_NOSIGNAL, a peer that has gone away makes send fail instead of raising SIGPIPE. Any
// error or zero-byte send returns false.
bool SendAll(int fd, const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
        const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        off += static_cast<size_t>(n);
    }
    return true;
}

// Lingering on with a zero timeout makes close send a reset instead of a normal end of stream, so
// the peer sees a broken transfer.
void Reset(int fd) {
    linger l{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd);
}

// buffer keeps the bytes after the returned line for the next call. Returns false on end of stream
// or error, even if part of a line is still buffered.
bool ReadLine(int fd, std::string& buffer, std::string& line) {
    for (;;) {
        const size_t eol = buffer.find("\r\n");
        if (eol != std::string::npos) {
            line = buffer.substr(0, eol);
            buffer.erase(0, eol + 2);
            return true;
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<size_t>(n));
    }
}

// Produces a zlib stream at level 6. The output is sized by compressBound, then trimmed to the
// length compress2 reports.
std::string Deflate(const std::string& plain) {
    uLongf size = compressBound(plain.size());
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
              plain.size(), 6);
    out.resize(size);
    return out;
}

// Inflates 64 KiB at a time while inflate reports Z_OK. Returns true only when the stream end is
// reached, so a truncated stream, which stops with another code, returns false.
bool Inflate(const std::string& z, std::string& out) {
    z_stream s{};
    if (inflateInit(&s) != Z_OK)
        return false;
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
    s.avail_in = static_cast<uInt>(z.size());
    char buf[65536];
    int rc;
    do {
        s.next_out = reinterpret_cast<Bytef*>(buf);
        s.avail_out = sizeof buf;
        rc = inflate(&s, Z_NO_FLUSH);
        out.append(buf, sizeof buf - s.avail_out);
    } while (rc == Z_OK);
    inflateEnd(&s);
    return rc == Z_STREAM_END;
}

} // namespace

// Listener is ready and ListenPort filled in before the accept thread starts, so a test can
// connect as soon as the constructor returns.
FakeDataServer::FakeDataServer(Options options) : Opt(std::move(options)) {
    Listener = ListenOn("127.0.0.1", ListenPort);
    Acceptor = std::thread([this] { AcceptLoop(); });
}

// shutdown wakes the accept4 blocked in AcceptLoop so the join can finish. Shutting down each
// control socket ends the recv in ReadLine so every Serve returns. Lock is released before the
// joins, because Serve takes it on its way out.
FakeDataServer::~FakeDataServer() {
    Stopping = true;
    ::shutdown(Listener, SHUT_RDWR);
    Acceptor.join();
    ::close(Listener);
    {
        std::lock_guard<std::mutex> g(Lock);
        for (int fd : OpenControls)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : Sessions)
        t.join();
}

void FakeDataServer::PutFile(const std::string& path, const std::string& data) {
    std::lock_guard<std::mutex> g(Lock);
    Files[path] = data;
}

std::string FakeDataServer::File(const std::string& path) const {
    std::lock_guard<std::mutex> g(Lock);
    const auto it = Files.find(path);
    return it == Files.end() ? std::string() : it->second;
}

bool FakeDataServer::HasFile(const std::string& path) const {
    std::lock_guard<std::mutex> g(Lock);
    return Files.count(path) > 0;
}

std::vector<std::string> FakeDataServer::Commands() const {
    std::lock_guard<std::mutex> g(Lock);
    return Log;
}

// The verb must match the start of a log line and end there or be followed by a space, so "RETR"
// counts "RETR a" but not "RETRX". Log holds lines as received, so a lowercase command does not
// count.
int FakeDataServer::Count(const std::string& verb) const {
    std::lock_guard<std::mutex> g(Lock);
    int n = 0;
    for (const auto& line : Log)
        if (line.compare(0, verb.size(), verb) == 0 &&
            (line.size() == verb.size() || line[verb.size()] == ' '))
            ++n;
    return n;
}

// Returns when accept4 fails, which the destructor's shutdown of Listener causes. Sessions and
// OpenControls grow under Lock.
void FakeDataServer::AcceptLoop() {
    while (!Stopping) {
        const int fd = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        std::lock_guard<std::mutex> g(Lock);
        OpenControls.push_back(fd);
        Sessions.emplace_back([this, fd] { Serve(fd); });
    }
}

// The data connection of the current command: accepted (passive) or opened (active).
int FakeDataServer::OpenData(int control, bool passive, int& pasvListener, const std::string& portHost,
                             uint16_t portPort) {
    (void)control;
    // Waits up to 10 s for the client to connect to the PASV listener, then closes it, so each
    // PASV serves a single transfer. Returns -1 if no PASV was given or nobody connected.
    if (passive) {
        if (pasvListener < 0)
            return -1;
        pollfd p{pasvListener, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return -1;
        const int fd = ::accept4(pasvListener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(pasvListener);
        pasvListener = -1;
        return fd;
    }
    // When ForeignActiveFrom is set, a connection from that address reaches the client's port
    // first and sends 12 bytes. ForeignClosed is set only if the client closes it within 5 s.
    if (!Opt.ForeignActiveFrom.empty()) {
        // Someone else races the server to the client's listen port.
        const int foreign = ConnectFrom(Opt.ForeignActiveFrom, portHost, portPort);
        if (foreign >= 0) {
            ::send(foreign, "FOREIGN DATA", 12, MSG_NOSIGNAL);
            pollfd p{foreign, POLLIN, 0};
            char c;
            if (::poll(&p, 1, 5000) > 0 && ::recv(foreign, &c, 1, 0) <= 0)
                ForeignClosed = true;
            ::close(foreign);
        }
    }
    // The real data connection always comes from 127.0.0.1.
    return ConnectFrom("127.0.0.1", portHost, portPort);
}

// Each session keeps its own transfer mode, passive or active target, and REST offset. Passive is
// the default until a PORT arrives.
void FakeDataServer::Serve(int control) {
    std::string buffer, line;
    bool modeZ = false;
    bool passive = true;
    int pasvListener = -1;
    std::string portHost;
    uint16_t portPort = 0;
    int64_t rest = 0;
    auto reply = [&](const std::string& text) { SendAll(control, text + "\r\n"); };
    reply("220 fake data server");
    // Every line is logged before it is handled, including unknown and refused commands.
    while (!Stopping && ReadLine(control, buffer, line)) {
        {
            std::lock_guard<std::mutex> g(Lock);
            Log.push_back(line);
        }
        const size_t blank = line.find(' ');
        std::string verb = line.substr(0, blank);
        for (char& c : verb)
            c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // The verb is upper-cased only for dispatch. The argument is everything after the first
        // space and is used as the file path unchanged.
        const std::string arg = blank == std::string::npos ? std::string() : line.substr(blank + 1);
        if (verb == "USER") {
            reply("331 password please");
        } else if (verb == "PASS") {
            reply("230 logged in");
        } else if (verb == "SYST") {
            reply("215 UNIX Type: L8");
        } else if (verb == "FEAT") {
            reply(std::string("211-Features:\r\n SIZE\r\n REST STREAM\r\n") +
                  (Opt.ModeZ ? " MODE Z\r\n" : "") + "211 End");
        } else if (verb == "MODE") {
            if (arg == "Z" && Opt.ModeZ) {
                modeZ = true;
                reply("200 MODE Z ok");
            } else if (arg == "S") {
                modeZ = false;
                reply("200 MODE S ok");
            } else {
                reply("504 not supported");
            }
        } else if (verb == "PWD") {
            reply("257 \"/\" is the current directory");
        } else if (verb == "CWD") {
            reply("250 ok");
        } else if (verb == "TYPE" || verb == "NOOP" || verb == "PBSZ" || verb == "CLNT") {
            reply("200 ok");
        } else if (verb == "SIZE") {
            std::lock_guard<std::mutex> g(Lock);
            const auto it = Files.find(arg);
            if (it == Files.end())
                SendAll(control, "550 no such file\r\n");
            else
                SendAll(control, "213 " + std::to_string(it->second.size()) + "\r\n");
        } else if (verb == "REST") {
            // The offset applies to the next RETR or STOR only; both reset it to 0.
            rest = std::stoll(arg.empty() ? "0" : arg);
            reply("350 restarting at " + std::to_string(rest));
        } else if (verb == "PASV" && Opt.RefusePasv) {
            reply("502 passive mode not offered");
        } else if (verb == "PORT" && Opt.RefusePort) {
            reply("550 active mode not allowed");
        } else if (verb == "PASV") {
            if (pasvListener >= 0)
                ::close(pasvListener);
            uint16_t port = 0;
            // For example, port 50000 is announced as 195,80, since 195 × 256 + 80 = 50000.
            pasvListener = ListenOn("127.0.0.1", port);
            std::string h = Opt.PasvHost;
            for (char& c : h)
                if (c == '.')
                    c = ',';
            passive = true;
            reply("227 Entering Passive Mode (" + h + "," + std::to_string(port >> 8) + "," +
                  std::to_string(port & 255) + ").");
        } else if (verb == "PORT") {
            int v[6] = {};
            if (std::sscanf(arg.c_str(), "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) !=
                6) {
                reply("501 bad PORT");
                continue;
            }
            portHost = std::to_string(v[0]) + "." + std::to_string(v[1]) + "." + std::to_string(v[2]) + "." +
                       std::to_string(v[3]);
            portPort = static_cast<uint16_t>(v[4] * 256 + v[5]);
            passive = false;
            reply("200 PORT ok");
        } else if (verb == "LIST" || verb == "NLST") {
            // Each file is listed by the part of its path after the last '/'.
            reply("150 here comes the listing");
            const int data = OpenData(control, passive, pasvListener, portHost, portPort);
            std::string text;
            {
                std::lock_guard<std::mutex> g(Lock);
                for (const auto& [name, content] : Files)
                    text += "-rw-r--r--    1 ftp      ftp      " + std::to_string(content.size()) +
                            " Jan 01 2026 " + name.substr(name.rfind('/') + 1) + "\r\n";
            }
            SendAll(data, modeZ ? Deflate(text) : text);
            ::close(data);
            reply("226 listing sent");
        } else if (verb == "RETR") {
            std::string content;
            {
                std::lock_guard<std::mutex> g(Lock);
                const auto it = Files.find(arg);
                if (it == Files.end()) {
                    SendAll(control, "550 no such file\r\n");
                    continue;
                }
                content = it->second;
            }
            reply("150 Opening BINARY mode data connection for " + arg + " (" +
                  std::to_string(content.size()) + " bytes).");
            const int data = OpenData(control, passive, pasvListener, portHost, portPort);
            if (data < 0) {
                reply("425 no data connection");
                continue;
            }
            // The REST offset is capped at the file size and applied before compression, so it
            // counts plain bytes.
            std::string wire = content.substr(static_cast<size_t>(std::min<int64_t>(rest, content.size())));
            rest = 0;
            if (modeZ) {
                wire = Deflate(wire);
                // ModeZWire lets a test alter the compressed bytes before they are sent.
                if (Opt.ModeZWire)
                    wire = Opt.ModeZWire(wire);
            }
            // Each fault fires at most once per server, since the flags are shared by all
            // sessions, and only if its offset lies inside the data. The cut sends a prefix and
            // then a reset.
            if (Opt.CutDownloadAt >= 0 && !DownloadCutDone.exchange(true) &&
                Opt.CutDownloadAt < static_cast<int64_t>(wire.size())) {
                SendAll(data, wire.substr(0, static_cast<size_t>(Opt.CutDownloadAt)));
                ::usleep(50000); // let the bytes leave before the reset overtakes them
                Reset(data);
            } else if (Opt.HoldDownloadAt >= 0 && !HoldDone.exchange(true) &&
                       Opt.HoldDownloadAt < static_cast<int64_t>(wire.size())) {
                const size_t at = static_cast<size_t>(Opt.HoldDownloadAt);
                SendAll(data, wire.substr(0, at));
                // Polls Resumed every 5 ms, up to 1000 times, about 5 s in all. The rest of the
                // data is sent whether or not Resumed became true.
                int waited = 0;
                for (; !Resumed && waited < 5000; waited += 5)
                    ::usleep(5000);
                HoldTimedOut = !Resumed;
                SendAll(data, wire.substr(at));
                ::close(data);
            } else if (Opt.ShortDownloadAt >= 0 && !ShortDone.exchange(true) &&
                       Opt.ShortDownloadAt < static_cast<int64_t>(wire.size())) {
                // The prefix ends normally, and 226 still follows, so the client sees a clean but
                // short transfer.
                SendAll(data, wire.substr(0, static_cast<size_t>(Opt.ShortDownloadAt)));
                ::close(data);
            } else {
                SendAll(data, wire);
                ::close(data);
            }
            reply("226 transfer complete");
        } else if (verb == "STOR") {
            reply("150 ready to receive");
            const int data = OpenData(control, passive, pasvListener, portHost, portPort);
            if (data < 0) {
                reply("425 no data connection");
                continue;
            }
            std::string got;
            char chunk[65536];
            // The upload cut keeps exactly CutUploadAt bytes, counted on the wire before any
            // inflate, and ends with a reset.
            const bool cut = Opt.CutUploadAt >= 0 && !UploadCutDone.exchange(true);
            for (;;) {
                const ssize_t n = ::recv(data, chunk, sizeof chunk, 0);
                if (n <= 0)
                    break;
                got.append(chunk, static_cast<size_t>(n));
                if (cut && static_cast<int64_t>(got.size()) >= Opt.CutUploadAt) {
                    got.resize(static_cast<size_t>(Opt.CutUploadAt));
                    break;
                }
            }
            if (cut)
                Reset(data);
            else
                ::close(data);
            if (modeZ) {
                std::string plain;
                // A cut compressed upload fails to inflate, so the stored file stays untouched.
                if (!Inflate(got, plain)) {
                    reply("451 damaged compressed data");
                    continue;
                }
                got = plain;
            }
            {
                std::lock_guard<std::mutex> g(Lock);
                std::string& file = Files[arg];
                // The file is kept up to the REST offset, then the upload is appended. With REST
                // 100 on a 250-byte file, 100 bytes stay. A new path starts empty.
                file.resize(static_cast<size_t>(std::min<int64_t>(rest, file.size())));
                file += got;
            }
            rest = 0;
            reply("226 stored");
        } else if (verb == "ABOR") {
            reply("226 abort ok");
        } else if (verb == "QUIT") {
            reply("221 bye");
            break;
        } else {
            reply("502 not implemented");
        }
    }
    if (pasvListener >= 0)
        ::close(pasvListener);
    // The control socket is closed and removed from OpenControls under the same lock the
    // destructor holds while shutting sockets down, so it never touches a descriptor number that
    // was closed and reused.
    std::lock_guard<std::mutex> g(Lock);
    ::close(control);
    OpenControls.erase(std::remove(OpenControls.begin(), OpenControls.end(), control), OpenControls.end());
}

} // namespace tarnwick::test
