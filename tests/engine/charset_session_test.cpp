// File names in UTF-8, GBK and neither, through a whole session against the scripted fake server:
// what a listing shows, and the exact bytes that go back for RETR, DELE, RNFR and RNTO.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/Charset.h"
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"
#include "engine/TQListingParser.h"
#include "support/FakeFtpServer.h"
#include "support/ListenedSession.h"
#include "support/TestEnv.h"

using namespace tarnwick;
using namespace std::chrono_literals;
using test::FakeFtpConnection;
namespace fs = std::filesystem;

namespace {

const std::string kGbkChineseFile = "\xD6\xD0\xCE\xC4\xCE\xC4\xBC\xFE.txt"; // 中文文件.txt in GBK
const std::string kGbkChinese = "\xD6\xD0\xCE\xC4";                         // 中文 in GBK

// Builds one Unix-style LIST line with the name as the last field, so the parser takes whatever
// bytes follow the date as the name.
std::string ListingLine(const std::string& name) {
    return "-rw-r--r--   1 owner group          12 Jan 01  2024 " + name + "\r\n";
}

// A server whose listing is the given names, which serves any file, and which lists UTF8 in FEAT
// only when told to.
void Script(test::FakeFtpServer& server, const std::vector<std::string>& names, bool featUtf8) {
    // The "total" line reaches the client as a listing line too, which is why one name arrives as
    // two lines.
    std::string listing = "total 1\r\n";
    for (const auto& n : names)
        listing += ListingLine(n);
    server.On("FEAT", [featUtf8](FakeFtpConnection& c, const std::string&, const std::string&) {
        c.Send(featUtf8 ? "211-Features:\r\n SIZE\r\n UTF8\r\n211 End\r\n"
                        : "211-Features:\r\n SIZE\r\n211 End\r\n");
    });
    // Each PASV opens a fresh passive listener, and the reply built from it tells the client where
    // to connect.
    server.On("PASV", [](FakeFtpConnection& c, const std::string&, const std::string&) {
        c.OpenPassive();
        c.Reply(c.PasvReply());
    });
    // The listing is captured by value, so every LIST sends the same bytes. The data follows the
    // 150, and the 226 comes only after the data connection is closed.
    server.On("LIST", [listing](FakeFtpConnection& c, const std::string&, const std::string&) {
        const int fd = c.AcceptData();
        c.Reply("150 Here comes the listing.");
        FakeFtpConnection::SendData(fd, listing);
        FakeFtpConnection::CloseData(fd);
        c.Reply("226 Done.");
    });
    server.On("RETR", [](FakeFtpConnection& c, const std::string&, const std::string&) {
        const int fd = c.AcceptData();
        c.Reply("150 Opening data connection (5 bytes).");
        FakeFtpConnection::SendData(fd, "hello");
        FakeFtpConnection::CloseData(fd);
        c.Reply("226 Done.");
    });
    // DELE always fails and echoes the argument bytes unchanged; the FEAT test uses this echo to
    // show that a reply carrying the name does not choose the charset.
    server.On("DELE", [](FakeFtpConnection& c, const std::string&, const std::string& args) {
        c.Send("550 " + args + ": No such file.\r\n"); // echoes the bytes it got
    });
}

// Bundles a loop, a listened session and its settings. Reconnects and retries are off, so a
// failure ends the run instead of repeating commands and adding to what the server records.
struct Session {
    MainLoop Loop;
    std::unique_ptr<test::ListenedSession> S;
    TQFtpSettings Cfg; // handed to S by Connect
    std::vector<std::string> Lines;
    bool Listed = false;
    explicit Session(uint16_t port, TUtf8Mode utf8Mode = TUtf8Mode::Never) {
        S = std::make_unique<test::ListenedSession>(Loop);
        Cfg.Host = "127.0.0.1";
        Cfg.Port = port;
        Cfg.UserName = "user";
        Cfg.Password = "secret";
        Cfg.ReconnectCount = 0;
        Cfg.RetryLimit = 0;
        Cfg.CommandTimeout = 10;
        Cfg.Utf8Mode = utf8Mode;
        // FEAT is sent only when UTF-8 use depends on it.
        Cfg.SendFeat = utf8Mode == TUtf8Mode::IfFeat;
        // Keeps the lines of the most recent listing; Listed tells whether any listing arrived at
        // all.
        S->On(&TQFtpClient::OnListReceived,
              [this](TQFtpClient&, const std::vector<std::string>& got, const std::string&) {
                  Lines = got;
                  Listed = true;
              });
    }
    // Resetting S in the destructor body destroys the session before Lines and Listed, which its
    // listing handler writes; otherwise it would be destroyed after them.
    ~Session() { S.reset(); }
    void Connect() {
        S->SetSettings(Cfg);
        S->Connect();
    }
    bool RunIdle() {
        // Waits up to 30 seconds until the queue is drained and the session is connected; the
        // result tells whether that happened in time.
        return Loop.RunUntil([&] { return S->IsIdle() && S->State().Connected; }, 30s);
    }
};

// Collects, in arrival order, the arguments of every received command with this verb. The verb and
// a space must start the line, so a longer verb that begins the same way does not match.
std::vector<std::string> Received(const test::FakeFtpServer& server, const std::string& verb) {
    std::vector<std::string> out;
    for (const auto& c : server.Commands())
        if (c.rfind(verb + " ", 0) == 0)
            out.push_back(c.substr(verb.size() + 1));
    return out;
}

} // namespace

TEST(CharsetSession, ListedNamesAreShownAndSentBackByteForByte) {
    struct Case {
        const char* Label;
        TUtf8Mode Utf8Mode;
        std::vector<std::string> Names; // as the server's bytes
        std::vector<std::string> Shown; // as a view shows them
        // The charset state the session must have settled on after reading the listing.
        uint8_t Chosen;
    };
    const Case cases[] = {
        {"UTF-8 Chinese",
         TUtf8Mode::Never,
         {"文件.txt", "文件 000000.dat"},
         {"文件.txt", "文件 000000.dat"},
         TQWireCharset::kUtf8},
        {"GBK Chinese",
         TUtf8Mode::Never,
         {kGbkChineseFile, kGbkChinese},
         {"中文文件.txt", "中文"},
         TQWireCharset::kLegacy},
        {"GBK Chinese, FEAT without UTF8, mode 1",
         TUtf8Mode::IfFeat,
         {kGbkChineseFile},
         {"中文文件.txt"},
         TQWireCharset::kLegacy},
        {"ASCII only", TUtf8Mode::Never, {"plain.txt"}, {"plain.txt"}, TQWireCharset::kUndecided},
        {"UTF-8 name that is no GBK", TUtf8Mode::Never, {"中.txt"}, {"中.txt"}, TQWireCharset::kUtf8},
        {"mostly UTF-8 with invalid bytes",
         TUtf8Mode::Never,
         {"\xFF\xFE"
          "bad.txt",
          "好.txt", "好好.txt"},
         {"\xEF\xBF\xBD\xEF\xBF\xBD"
          "bad.txt",
          "好.txt", "好好.txt"},
         TQWireCharset::kUtf8},
        {"GBK with a byte that is neither",
         TUtf8Mode::Never,
         {kGbkChinese, "\xD6\xD0\xFF.txt"},
         {"中文", "中\xEF\xBF\xBD.txt"},
         TQWireCharset::kLegacy},
    };
    // One temp folder takes every download; the file for each name is "f" followed by its index.
    const std::string dir = test::MakeTempDir("tarnwick-charset");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        test::FakeFtpServer server;
        Script(server, c.Names, false);
        // A fresh server and session for each case, so no charset decision carries over from an
        // earlier case.
        Session s(server.Port(), c.Utf8Mode);
        s.Connect();
        // The listing comes first, so the session judges the charset from the server's own bytes
        // before any name is sent back.
        s.S->List("/", 0);
        ASSERT_TRUE(s.RunIdle());
        ASSERT_TRUE(s.Listed);
        EXPECT_EQ(s.S->Charset().State(), c.Chosen);
        // UTF-8 must be active exactly when the chosen state is UTF-8.
        EXPECT_EQ(s.S->State().Utf8Active, c.Chosen == TQWireCharset::kUtf8);
        std::vector<TFileAttr> entries;
        // The parsed Name is what a caller would hand back to the session for RETR, DELE and RNFR.
        ParseListing(s.Lines, entries);
        ASSERT_EQ(entries.size(), c.Names.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(ShowRawBytes(entries[i].Name), c.Shown[i]);
            // Each listed name goes back in three commands, queued per name and run by the RunIdle
            // below.
            const std::string path = "/" + entries[i].Name;
            s.S->Retrieve(dir + "/f" + std::to_string(i), path, 0, false, false, false, -1);
            s.S->DeleteFile(path, 0);
            s.S->RenameRaw(path, path + ".bak", 0);
        }
        ASSERT_TRUE(s.RunIdle());
        std::vector<std::string> expected;
        for (const auto& n : c.Names)
            expected.push_back("/" + n);
        // The server must receive exactly the bytes it listed, whichever charset was chosen and
        // whatever the display showed.
        EXPECT_EQ(Received(server, "RETR"), expected);
        EXPECT_EQ(Received(server, "DELE"), expected);
        EXPECT_EQ(Received(server, "RNFR"), expected);
        // RNTO carries the same bytes followed by ".bak".
        for (auto& e : expected)
            e += ".bak";
        EXPECT_EQ(Received(server, "RNTO"), expected);
    }
    fs::remove_all(dir);
}

TEST(CharsetSession, NameSentBeforeTheServersBytesFollowFeat) {
    // Nothing listed yet: FEAT (asked once) tells how to send the name, and the 550 that echoes
    // the name back does not choose the encoding.
    for (bool featUtf8 : {true, false}) {
        SCOPED_TRACE(featUtf8 ? "FEAT lists UTF8" : "FEAT without UTF8");
        test::FakeFtpServer server;
        Script(server, {}, featUtf8);
        Session s(server.Port());
        s.Connect();
        // The same delete is queued twice, so the test can show that FEAT is asked only once even
        // though nothing gets decided.
        s.S->DeleteFile("/中文", 0);
        s.S->DeleteFile("/中文", 0);
        ASSERT_TRUE(s.RunIdle());
        // With UTF8 in FEAT the name goes out as UTF-8; without it, it goes out in the legacy
        // encoding given by kGbkChinese.
        const std::string name = featUtf8 ? "/中文" : "/" + kGbkChinese;
        EXPECT_EQ(Received(server, "DELE"), std::vector<std::string>({name, name}));
        const auto commands = server.Commands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "FEAT"), 1);
        // Neither the FEAT nor the echoed 550 decides, so the charset is still undecided at the
        // end.
        EXPECT_FALSE(s.S->Charset().Decided());
    }
}

TEST(CharsetSession, FeatNeverSplitsARename) {
    // An ASCII name renamed to a Chinese one before anything decided: FEAT goes before RNFR, since
    // a command between RNFR and RNTO makes servers forget the RNFR.
    test::FakeFtpServer server;
    Script(server, {}, true);
    Session s(server.Port());
    s.Connect();
    // The ASCII source name cannot decide the charset, so FEAT has to go out before RNFR if the
    // Chinese target name is to be sent correctly.
    s.S->RenameRaw("/a.txt", "/中文.txt", 0);
    ASSERT_TRUE(s.RunIdle());
    const auto commands = server.Commands();
    const auto rnfr = std::find_if(commands.begin(), commands.end(),
                                   [](const std::string& c) { return c.rfind("RNFR", 0) == 0; });
    ASSERT_NE(rnfr, commands.end());
    ASSERT_NE(rnfr + 1, commands.end());
    // The command right after RNFR must be RNTO.
    EXPECT_EQ((rnfr + 1)->rfind("RNTO", 0), 0u) << *(rnfr + 1);
    // Exactly one FEAT comes before the RNFR.
    EXPECT_EQ(std::count(commands.begin(), rnfr, "FEAT"), 1);
    EXPECT_EQ(Received(server, "RNTO"), std::vector<std::string>({"/中文.txt"}));
}

TEST(CharsetSession, AReplyChoosesAndOptsOverrules) {
    // A welcome in GBK chooses GBK; with mode 1 a FEAT that lists UTF8 and an accepted OPTS then
    // switch to UTF-8.
    for (TUtf8Mode mode : {TUtf8Mode::Never, TUtf8Mode::IfFeat}) {
        test::FakeFtpServer server;
        // The welcome carries legacy bytes; with mode Never this alone chooses the legacy charset.
        server.SetWelcome("220 " + kGbkChinese + " FTP\r\n");
        Script(server, {"文件.txt"}, true);
        Session s(server.Port(), mode);
        s.Connect();
        s.S->List("/", 0);
        ASSERT_TRUE(s.RunIdle());
        // With IfFeat, the FEAT that lists UTF8 and the accepted OPTS override the welcome's
        // choice.
        EXPECT_EQ(s.S->Charset().State(),
                  mode == TUtf8Mode::Never ? TQWireCharset::kLegacy : TQWireCharset::kUtf8);
        ASSERT_EQ(s.Lines.size(), 2u);
        std::vector<TFileAttr> entries;
        ParseListing(s.Lines, entries);
        ASSERT_EQ(entries.size(), 1u);
        // In GBK the UTF-8 bytes read as other characters, but they still go back unchanged.
        EXPECT_EQ(EncodeServerText(entries[0].Name, s.S->State().Utf8Active, "GBK"), "文件.txt");
        if (mode == TUtf8Mode::IfFeat) {
            EXPECT_EQ(entries[0].Name, "文件.txt");
        }
    }
}
