// Transfers against the real servers of scripts/test-env.sh: every data mode in every security mode
// against vsftpd and proftpd, passive transfers through each proxy kind, MODE Z against proftpd, a
// PASV reply naming another address, and resumed transfers of a file above 4 GiB.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "support/ListenedSession.h"
#include "support/TestEnv.h"

using namespace tarnwick;
namespace fs = std::filesystem;
using tarnwick::test::EnvPort;
using tarnwick::test::EnvValue;

namespace {

// Seeds a Mersenne Twister from std::random_device, so each run sends different content, and keeps
// the low eight bits of each 32-bit draw; any dropped, reordered or altered byte then breaks the
// equality checks.
std::string RandomBytes(size_t n) {
    std::mt19937 gen(std::random_device{}());
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen());
    return s;
}

// Reads the whole file in binary mode; a missing file gives an empty string, so a comparison with
// expected data fails instead of throwing.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Tries <server>_ROOT first, e.g. VSFTPD_ROOT, then FTP_ROOT; with neither set it returns an empty
// string, and the paths the tests build from it then begin at "/".
std::string Root(const std::string& server) {
    if (auto r = EnvValue(server + "_ROOT"))
        return *r;
    return EnvValue("FTP_ROOT").value_or("");
}

// A file of the server's root as the server's own user sees it (root runs the tests).
void OwnLikeRoot(const std::string& root, const std::string& path) {
    // Gives path the owner and group of the server root; if stat fails nothing changes, and the
    // result of chown is discarded.
    struct stat st {};
    if (::stat(root.c_str(), &st) == 0)
        (void)::chown(path.c_str(), st.st_uid, st.st_gid);
}

// Written only by the handlers Open registers: EndsOk counts ends reported as successful, Failed
// counts failure events, Listing keeps only the latest listing, and LoginFailed reflects the
// latest login report.
struct Observed {
    std::string Log;
    std::vector<std::string> Listing;
    int EndsOk = 0;
    int Failed = 0;
    bool LoginFailed = false;
};

// Owns the loop every session runs on, a fresh temporary folder removed with its contents on
// destruction, and the Observed record. The handlers capture this, so the fixture must outlive
// each session Open returns; the tests declare it before the session, so it is destroyed after it.
class TransferFixture {
public:
    TransferFixture() : Dir(test::MakeTempDir("tarnwick-xfer")) {}
    ~TransferFixture() { fs::remove_all(Dir); }

    std::unique_ptr<test::ListenedSession> Open(const std::string& portKey, uint8_t security,
                                                uint8_t dataMode) {
        auto s = std::make_unique<test::ListenedSession>(Loop);
        TQFtpSettings cfg = s->Settings();
        // TLS modes connect by the name in TLS_SERVER_NAME (default localhost) together with the
        // extra CA file set below; plain mode connects straight to 127.0.0.1.
        cfg.Host = security != 0 ? EnvValue("TLS_SERVER_NAME").value_or("localhost") : "127.0.0.1";
        cfg.Port = static_cast<uint16_t>(EnvPort(portKey));
        cfg.UserName = EnvValue("FTP_USER").value_or("");
        cfg.Password = EnvValue("FTP_PASSWORD").value_or("");
        cfg.SecurityMode = static_cast<TSecurityMode>(security);
        cfg.ExtraCaFile = EnvValue("TLS_CA_FILE").value_or("");
        cfg.ReconnectCount = 0;
        cfg.CommandTimeout = 30;
        cfg.DataReadTimeout = 30;
        s->SetSettings(cfg);
        s->SetDataConnectionMode(static_cast<TDataConnectionMode>(dataMode));
        s->On(&TQFtpClient::OnLog, [this](TQFtpClient&, const std::string& line) { R.Log += line + "\n"; });
        s->On(&TQFtpClient::OnListReceived, [this](TQFtpClient&, const std::vector<std::string>& lines,
                                                   const std::string&) { R.Listing = lines; });
        s->On(&TQFtpClient::OnTransferEnd,
              [this](TQFtpClient&, const std::string&, bool ok, int, const std::string&, int64_t, int64_t) {
                  R.EndsOk += ok ? 1 : 0;
              });
        s->On(&TQFtpClient::OnTransferFailed, [this](TQFtpClient&, const std::string&, int64_t, int,
                                                     const std::string&, const std::string&) { ++R.Failed; });
        s->On(&TQFtpClient::OnLogin, [this](TQFtpClient&, bool ok) { R.LoginFailed = !ok; });
        return s;
    }

    // Runs the loop until the session reports idle or the limit passes, and returns false on
    // timeout. Callers queue all their commands before calling this, so idle means the whole queue
    // has finished.
    bool RunIdle(TQFtpClient& s, int seconds = 120) {
        return Loop.RunUntil([&] { return s.IsIdle(); }, std::chrono::seconds(seconds));
    }

    MainLoop Loop;
    std::string Dir;
    Observed R;
};

// Joins the tag, the process id and a random number below 100000, e.g. "xfer-big-4242-1703", so
// cases and runs sharing a server root do not overwrite each other's files.
std::string UniqueName(const std::string& tag) {
    return "xfer-" + tag + "-" + std::to_string(::getpid()) + "-" +
           std::to_string(std::random_device{}() % 100000);
}

// ---- Every data mode in every security mode, both servers ----

struct Matrix {
    const char* Server; // VSFTPD, PROFTPD
    const char* PortKey;
    uint8_t Security;
    uint8_t DataMode;
};

class TransferMatrix : public ::testing::TestWithParam<Matrix> {};

// Queues upload, download, listing and delete before running the loop. The test relies on the
// session running them in the order queued: the download and the listing need the uploaded file,
// and the delete must come last.
TEST_P(TransferMatrix, UploadDownloadAndListAreByteIdentical) {
    const Matrix m = GetParam();
    TARNWICK_REQUIRE_ENV(m.PortKey);
    TransferFixture f;
    const std::string data = RandomBytes(700000);
    const std::string name =
        UniqueName(std::string(m.Server) + std::to_string(m.Security) + std::to_string(m.DataMode));
    WriteFile(f.Dir + "/up.bin", data);
    auto s = f.Open(m.PortKey, m.Security, m.DataMode);
    s->Connect();
    s->Store(f.Dir + "/up.bin", name, 1, false, true, int64_t(data.size()));
    s->Retrieve(f.Dir + "/down.bin", name, 2, false, true, false, -1);
    s->List("", 3);
    s->DeleteFile(name, 4);
    ASSERT_TRUE(f.RunIdle(*s)) << f.R.Log;
    EXPECT_FALSE(f.R.LoginFailed) << f.R.Log;
    EXPECT_TRUE(ReadFile(f.Dir + "/down.bin") == data) << f.R.Log;
    // Exactly two successful ends, one for the store and one for the retrieve; the listing and the
    // delete must not add to this count.
    EXPECT_EQ(f.R.EndsOk, 2) << f.R.Log;
    EXPECT_EQ(f.R.Failed, 0) << f.R.Log;
    bool listed = false;
    for (const auto& line : f.R.Listing)
        listed = listed || line.find(name) != std::string::npos;
    EXPECT_TRUE(listed) << f.R.Log;
    // Lines beginning with "> " are commands the client sent, so this shows which data mode was
    // really used: PASV for DataMode 0, PORT otherwise.
    EXPECT_NE(f.R.Log.find(m.DataMode == 0 ? "> PASV" : "> PORT"), std::string::npos) << f.R.Log;
    if (m.Security != 0) {
        EXPECT_NE(f.R.Log.find("Shook hands with success"), std::string::npos) << f.R.Log;
    }
}

// Thirteen cases: each server in plain, AUTH TLS (3) and implicit (2) modes with both data modes,
// plus AUTH SSL (1) on vsftpd in passive mode only. Implicit cases have their own port; both
// explicit kinds share the explicit port.
const Matrix kMatrix[] = {
    {"VSFTPD", "VSFTPD_PLAIN_PORT", 0, 0},      {"VSFTPD", "VSFTPD_PLAIN_PORT", 0, 1},
    {"VSFTPD", "VSFTPD_EXPLICIT_PORT", 3, 0},   {"VSFTPD", "VSFTPD_EXPLICIT_PORT", 3, 1},
    {"VSFTPD", "VSFTPD_EXPLICIT_PORT", 1, 0},   {"VSFTPD", "VSFTPD_IMPLICIT_PORT", 2, 0},
    {"VSFTPD", "VSFTPD_IMPLICIT_PORT", 2, 1},   {"PROFTPD", "PROFTPD_PLAIN_PORT", 0, 0},
    {"PROFTPD", "PROFTPD_PLAIN_PORT", 0, 1},    {"PROFTPD", "PROFTPD_EXPLICIT_PORT", 3, 0},
    {"PROFTPD", "PROFTPD_EXPLICIT_PORT", 3, 1}, {"PROFTPD", "PROFTPD_IMPLICIT_PORT", 2, 0},
    {"PROFTPD", "PROFTPD_IMPLICIT_PORT", 2, 1},
};

std::string MatrixName(const ::testing::TestParamInfo<Matrix>& info) {
    static const char* const security[] = {"Plain", "AuthSsl", "Implicit", "AuthTls"};
    // Security indexes the table above, so each Security in kMatrix must stay below four. E.g.
    // {"PROFTPD", ..., 2, 1} gives "PROFTPDImplicitPort"; every row differs in server, security or
    // mode, so the names stay unique as gtest requires.
    return std::string(info.param.Server) + security[info.param.Security] +
           (info.param.DataMode == 0 ? "Pasv" : "Port");
}

INSTANTIATE_TEST_SUITE_P(Servers, TransferMatrix, ::testing::ValuesIn(kMatrix), MatrixName);

// ---- Through each kind of proxy (passive mode) ----

struct ProxyCase {
    const char* Name;
    const char* PortKey;
    uint8_t Type;
    const char* UserKey;
    const char* PasswordKey;
};

class TransferProxy : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(TransferProxy, PassiveTransfersGoThroughTheTunnel) {
    const ProxyCase p = GetParam();
    TARNWICK_REQUIRE_ENV(p.PortKey);
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    TransferFixture f;
    auto s = f.Open("VSFTPD_PLAIN_PORT", 0, 0);
    // Settings are read back after Open, so the proxy fields are added to the plain passive vsftpd
    // settings rather than replacing them.
    TQFtpSettings cfg = s->Settings();
    cfg.ProxyType = p.Type;
    cfg.ProxyHost = "127.0.0.1";
    cfg.ProxyPort = static_cast<uint16_t>(EnvPort(p.PortKey));
    if (p.UserKey) {
        cfg.ProxyUser = EnvValue(p.UserKey).value_or("");
        cfg.ProxyPassword = EnvValue(p.PasswordKey).value_or("");
    }
    s->SetSettings(cfg);
    const std::string data = RandomBytes(300000);
    const std::string name = UniqueName(std::string("proxy-") + p.Name);
    WriteFile(f.Dir + "/up.bin", data);
    s->Connect();
    s->Store(f.Dir + "/up.bin", name, 1, false, true, int64_t(data.size()));
    s->Retrieve(f.Dir + "/down.bin", name, 2, false, true, false, -1);
    s->DeleteFile(name, 3);
    ASSERT_TRUE(f.RunIdle(*s)) << f.R.Log;
    EXPECT_TRUE(ReadFile(f.Dir + "/down.bin") == data) << f.R.Log;
    EXPECT_EQ(f.R.EndsOk, 2) << f.R.Log;
}

// Both SOCKS5 cases use type 2 and both HTTP cases type 3; within each pair only the port and the
// credentials differ.
const ProxyCase kProxies[] = {
    {"Socks4", "SOCKS4_PORT", 1, nullptr, nullptr},
    {"Socks5", "SOCKS5_PORT", 2, nullptr, nullptr},
    {"Socks5Auth", "SOCKS5_AUTH_PORT", 2, "SOCKS5_USER", "SOCKS5_PASSWORD"},
    {"Http", "HTTP_PROXY_PORT", 3, nullptr, nullptr},
    {"HttpAuth", "HTTP_PROXY_AUTH_PORT", 3, "HTTP_PROXY_USER", "HTTP_PROXY_PASSWORD"},
};

INSTANTIATE_TEST_SUITE_P(Kinds, TransferProxy, ::testing::ValuesIn(kProxies),
                         [](const ::testing::TestParamInfo<ProxyCase>& param) { return param.param.Name; });

// ---- MODE Z, PASV to another address ----

TEST(TransferModeZ, ListingsDownloadsAndUploadsAgainstProftpd) {
    TARNWICK_REQUIRE_ENV("PROFTPD_PLAIN_PORT");
    TransferFixture f;
    const std::string root = Root("PROFTPD");
    // 300000 'z' bytes plus a 32-byte trailer, 300032 bytes in all; the check below lets its
    // download use fewer than 30003 bytes.
    const std::string text = std::string(300000, 'z') + "end of a very compressible file\n";
    const std::string name = UniqueName("modez");
    WriteFile(root + "/" + name + ".txt", text);
    OwnLikeRoot(root, root + "/" + name + ".txt");
    // Random data: proftpd 1.3.8 fails MODE Z uploads of very compressible data (a server bug).
    const std::string data = RandomBytes(400000);
    WriteFile(f.Dir + "/up.bin", data);
    auto s = f.Open("PROFTPD_PLAIN_PORT", 0, 0);
    TQFtpSettings cfg = s->Settings();
    cfg.UseModeZ = true;
    s->SetSettings(cfg);
    s->Connect();
    s->List("", 1);
    s->Retrieve(f.Dir + "/down.txt", name + ".txt", 2, false, true, false, -1);
    s->Store(f.Dir + "/up.bin", name + ".bin", 3, false, true, int64_t(data.size()));
    ASSERT_TRUE(f.RunIdle(*s)) << f.R.Log;
    EXPECT_TRUE(s->State().ModeZActive) << f.R.Log;
    EXPECT_TRUE(ReadFile(f.Dir + "/down.txt") == text) << f.R.Log;
    EXPECT_TRUE(ReadFile(root + "/" + name + ".bin") == data) << f.R.Log;
    // Holds only if DownloadBytes counts bytes as they came over the data connection; an
    // uncompressed download would be about 300032 bytes.
    EXPECT_LT(s->State().DownloadBytes, text.size() / 10) << "the download did not arrive compressed";
    bool listed = false;
    for (const auto& line : f.R.Listing)
        listed = listed || line.find(name + ".txt") != std::string::npos;
    EXPECT_TRUE(listed) << f.R.Log;
    fs::remove(root + "/" + name + ".txt");
    fs::remove(root + "/" + name + ".bin");
}

TEST(TransferPassiveAddress, AReplyNamingAnotherAddressConnectsToTheServer) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PASV_OTHER_PORT");
    TransferFixture f;
    auto s = f.Open("VSFTPD_PASV_OTHER_PORT", 0, 0);
    s->Connect();
    s->Retrieve(f.Dir + "/hello.txt", "hello.txt", 1, false, true, false, -1);
    ASSERT_TRUE(f.RunIdle(*s)) << f.R.Log;
    EXPECT_TRUE(ReadFile(f.Dir + "/hello.txt") == ReadFile(Root("VSFTPD") + "/hello.txt")) << f.R.Log;
    const std::string other = EnvValue("VSFTPD_PASV_OTHER_ADDRESS").value_or("127.0.0.2");
    EXPECT_NE(f.R.Log.find("PASV named " + other), std::string::npos) << f.R.Log;
}

// ---- Above 4 GiB ----

TEST(TransferLargeFile, ResumesAbove4GiBInBothDirections) {
    TARNWICK_REQUIRE_ENV("VSFTPD_PLAIN_PORT");
    const std::string root = Root("VSFTPD");
    // 4294967296 + 3145728 = 4298113024 bytes; the 4 is widened to int64_t before the shift, since
    // 4 << 30 does not fit in a 32-bit int.
    const int64_t size = (int64_t(4) << 30) + (3 << 20); // 4 GiB and 3 MiB, sparse
    // 4294968073 bytes, above 2^32; the tail is 4298113024 - 4294968073 = 3144951 bytes.
    const int64_t have = (int64_t(4) << 30) + 777;       // what the other side already holds
    struct statvfs vfs {};
    // Sparse files need far less room than their size, but at least 1 GiB free is still required;
    // otherwise the test is skipped before any file is made.
    if (::statvfs(root.c_str(), &vfs) != 0 ||
        int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize) < (int64_t(1) << 30))
        GTEST_SKIP() << "the server's disk lacks room for the sparse test files";
    TransferFixture f;
    const std::string tail = RandomBytes(static_cast<size_t>(size - have));
    const std::string name = UniqueName("big");

    // Download: the server has the whole file, we have its first `have` bytes (zeros, sparse).
    const std::string remote = root + "/" + name + ".down";
    {
        // Seeking past the end of the new file and writing leaves a hole, so the file reads as
        // `have` zero bytes and then the tail without storing 4 GiB.
        std::ofstream out(remote, std::ios::binary);
        out.seekp(have);
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    }
    OwnLikeRoot(root, remote);
    const std::string local = f.Dir + "/big.down";
    { std::ofstream(local, std::ios::binary); }
    fs::resize_file(local, static_cast<uintmax_t>(have));

    // Upload: we have the whole file, the server its first `have` bytes.
    const std::string upLocal = f.Dir + "/big.up";
    {
        std::ofstream out(upLocal, std::ios::binary);
        out.seekp(have);
        out.write(tail.data(), static_cast<std::streamsize>(tail.size()));
    }
    const std::string upRemote = root + "/" + name + ".up";
    { std::ofstream(upRemote, std::ios::binary); }
    fs::resize_file(upRemote, static_cast<uintmax_t>(have));
    OwnLikeRoot(root, upRemote);

    auto s = f.Open("VSFTPD_PLAIN_PORT", 0, 0);
    s->Connect();
    // The only retrieve in these tests passing true as its sixth argument; the REST check below
    // expects this download to continue from the local file's size.
    s->Retrieve(local, name + ".down", 1, false, true, true, -1);
    s->Store(upLocal, name + ".up", 2, false, true, size);
    ASSERT_TRUE(f.RunIdle(*s, 300)) << f.R.Log;
    // Shows the full offset, 4294968073, went out in a REST command; the size and tail checks
    // below cover both directions.
    EXPECT_NE(f.R.Log.find("> REST " + std::to_string(have)), std::string::npos) << f.R.Log;
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(local)), size);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(upRemote)), size);
    auto tailOf = [&](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(have);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_TRUE(tailOf(local) == tail);
    EXPECT_TRUE(tailOf(upRemote) == tail);
    // A download from the start would be above 4 GiB; this allows 4096 bytes over the 3144951-byte
    // tail.
    EXPECT_LT(static_cast<int64_t>(s->State().DownloadBytes),
              size - have + 4096); // resumed, not fetched again
    fs::remove(remote);
    fs::remove(upRemote);
}

} // namespace
