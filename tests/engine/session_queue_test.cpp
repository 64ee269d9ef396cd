/*
 * Checks what TQFtpClient queues for each user operation, as entry texts and tags, along with its
 * queue helpers and static utilities. Most table cases run on a ListenedSession so that queue
 * events can be counted; the other tests use a bare client. Transfer entries keep remote, local
 * and size as fields of their own beside their text. Several queue calls refuse to run off the
 * main thread.
 */
#include "engine/MainThread.h"
#include "engine/TQFtpClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "support/ListenedSession.h"
#include "support/TestEnv.h"

using namespace tarnwick;

namespace {
// Keeps only Text and Tag of each entry, which is what the table compares; transfer fields are
// checked separately.
std::vector<std::pair<std::string, int64_t>> Entries(const TQFtpClient& s) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& e : s.Queue())
        out.emplace_back(e.Text, e.Tag);
    return out;
}
using Q = std::vector<std::pair<std::string, int64_t>>;
} // namespace

TEST(SessionQueue, OperationsQueueTheirTexts) {
    const std::string dir = test::MakeTempDir("tq-queue");
    const std::string local = dir + "/local.bin";
    // The local file gets exactly 1000 bytes, so a resuming Retrieve queues "REST 1000".
    std::ofstream(local) << std::string(1000, 'x');

    struct Case {
        const char* name;
        std::function<void(TQFtpClient&)> op;
        Q expected;
    };
    // In List cases only the final LIST carries the caller's tag, and helper commands get 0;
    // transfer operations tag every entry. Retrieve's third flag queues REST with the local size
    // (0 when the file is missing), and the all-true case writes -1 into the RETR text instead of
    // the passed 123. Store queues "REST 0" even though the local file has 1000 bytes. A ProxyType
    // of 2 overrides Active mode with PASV. RenameRaw of "/" queues nothing, and Rename appends
    // the source's last name to the target folder.
    const Case cases[] = {
        {"List path", [](TQFtpClient& s) { s.List(" /pub ", 7); }, {{"PASV", 0}, {"LIST /pub", 7}}},
        {"List empty", [](TQFtpClient& s) { s.List("", 7); }, {{"PWD", 0}, {"PASV", 0}, {"LIST", 7}}},
        {"List by CWD",
         [](TQFtpClient& s) {
             TQFtpSettings c;
             c.ListByChangeDir = true;
             s.SetSettings(c);
             s.List("/a", 3);
         },
         {{"CWD /a", 0}, {"PWD", 0}, {"PASV", 0}, {"LIST -al", 3}}},
        {"List active",
         [](TQFtpClient& s) {
             s.SetDataConnectionMode(TDataConnectionMode::Active);
             s.List("/a", 3);
         },
         {{"PORT", 0}, {"LIST /a", 3}}},
        {"List through a proxy forces passive",
         [](TQFtpClient& s) {
             s.SetDataConnectionMode(TDataConnectionMode::Active);
             TQFtpSettings c;
             c.ProxyType = 2;
             s.SetSettings(c);
             s.List("/a", 3);
         },
         {{"PASV", 0}, {"LIST /a", 3}}},
        {"Retrieve resume",
         [&](TQFtpClient& s) { s.Retrieve(local, "/r/f.bin", 5, true, true, true, 123); },
         {{"MDTM /r/f.bin", 5},
          {"SIZE /r/f.bin", 5},
          {"PASV", 5},
          {"REST 1000", 5},
          {"RETR /r/f.bin|" + local + "|-1", 5}}},
        {"Retrieve plain",
         [&](TQFtpClient& s) { s.Retrieve(local, "/r/f.bin", 5, false, false, false, 123); },
         {{"PASV", 5}, {"RETR /r/f.bin|" + local + "|123", 5}}},
        {"Retrieve resume of a missing file",
         [&](TQFtpClient& s) { s.Retrieve(dir + "/none", "/x", 1, false, false, true, 9); },
         {{"PASV", 1}, {"REST 0", 1}, {"RETR /x|" + dir + "/none|9", 1}}},
        {"Store",
         [&](TQFtpClient& s) { s.Store(local, "/up/f.bin", 2, false, true, 1000); },
         {{"SIZE /up/f.bin", 2}, {"PASV", 2}, {"REST 0", 2}, {"STOR /up/f.bin|" + local + "|1000", 2}}},
        {"DeleteFile", [](TQFtpClient& s) { s.DeleteFile("/a b", 1); }, {{"DELE /a b", 1}}},
        {"MakeDir cuts a trailing slash", [](TQFtpClient& s) { s.MakeDir("/a/b/", 1); }, {{"MKD /a/b", 1}}},
        {"MakeDir of the root", [](TQFtpClient& s) { s.MakeDir("/", 1); }, {{"MKD /", 1}}},
        {"RemoveDir", [](TQFtpClient& s) { s.RemoveDir("/d", 1); }, {{"RMD /d", 1}}},
        {"ChangeDir", [](TQFtpClient& s) { s.ChangeDir("/d", 1); }, {{"CWD /d", 1}}},
        {"ChangeDir empty", [](TQFtpClient& s) { s.ChangeDir("", 1); }, {{"CWD /", 1}}},
        {"PrintDir", [](TQFtpClient& s) { s.PrintDir(4); }, {{"PWD", 4}}},
        {"RenameRaw", [](TQFtpClient& s) { s.RenameRaw("/a", "/b", 6); }, {{"RNFR /a", 0}, {"RNTO /b", 6}}},
        {"RenameRaw of the root", [](TQFtpClient& s) { s.RenameRaw("/", "/b", 6); }, {}},
        {"Rename into a folder",
         [](TQFtpClient& s) { s.Rename("/x/file.txt", "/y", 8); },
         {{"RNFR /x/file.txt", 0}, {"RNTO /y/file.txt", 8}}},
        {"Rename of a folder path",
         [](TQFtpClient& s) { s.Rename("/x/sub/", "/y/", 8); },
         {{"RNFR /x/sub/", 0}, {"RNTO /y/sub", 8}}},
        {"Chmod", [](TQFtpClient& s) { s.Chmod("/f", "755", 1); }, {{"SITE CHMOD 755 /f", 1}}},
        {"ChangePassword",
         [](TQFtpClient& s) { s.ChangePassword("old", "new", 1); },
         {{"SITE PSWD old new", 1}}},
        // Remote names keep their backslashes: on Unix servers they are name characters.
        {"AddCommand keeps backslashes",
         [](TQFtpClient& s) { s.AddCommand("CWD c:\\temp", 2); },
         {{"CWD c:\\temp", 2}}},
        {"InsertCommand",
         [](TQFtpClient& s) {
             s.AddCommand("NOOP", 1);
             s.InsertCommand(0, "SYST", 2);
         },
         {{"SYST", 2}, {"NOOP", 1}}},
        {"AddLocalCommand", [](TQFtpClient& s) { s.AddLocalCommand("00006", 9); }, {{"00006", 9}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainLoop loop;
        test::ListenedSession s(loop);
        std::vector<int> kinds;
        // One OnQueueChanged is expected per queued entry, so the event count must equal the
        // table's entry count.
        s.On(&TQFtpClient::OnQueueChanged,
             [&](TQFtpClient&, int kind, const std::string&, int) { kinds.push_back(kind); });
        c.op(s);
        EXPECT_EQ(Entries(s), c.expected);
        EXPECT_EQ(kinds.size(), c.expected.size());
    }
    std::remove(local.c_str());
    // The directory is removed last, because removing it only succeeds once the file inside is
    // gone.
    std::remove(dir.c_str());
}

TEST(SessionQueue, TransferEntriesKeepTheirPartsApart) {
    MainLoop loop;
    TQFtpClient s(loop);
    // A remote name with '|' and quotes must not decide where the local file goes.
    s.Retrieve("/tmp/it's.txt", "x|/home/u/.profile|0", 1, false, false, false, 5);
    const auto& e = s.Queue().back();
    ASSERT_TRUE(e.IsTransfer);
    EXPECT_EQ(e.Remote, "x|/home/u/.profile|0");
    EXPECT_EQ(e.Local, "/tmp/it's.txt");
    EXPECT_EQ(e.Size, 5);
    std::string local, remote;
    int index = 0;
    // With tag 5 the search reports 2 and finds the RETR at index 1, since the PASV queued first
    // sits at 0. Tags 1 and 0 match nothing, and index becomes -1.
    EXPECT_EQ(s.FindTransferInQueue(0, 5, local, remote, index), 2);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(remote, "x|/home/u/.profile|0");
    EXPECT_EQ(local, "/tmp/it's.txt");
    EXPECT_EQ(s.FindTransferInQueue(0, 1, local, remote, index), 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(s.FindTransferInQueue(0, 0, local, remote, index), 0);
}

TEST(SessionQueue, LocalCommandMustBeginWithADigit) {
    MainLoop loop;
    TQFtpClient s(loop);
    try {
        s.AddLocalCommand("NOOP", 1);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Custom Command format error.");
    }
    // The rejected text leaves the queue untouched.
    EXPECT_TRUE(s.Queue().empty());
}

TEST(SessionQueue, QueueHasLoginLooksAt21Entries) {
    MainLoop loop;
    TQFtpClient s(loop);
    // The 21 NOOPs fill indexes 0 to 20, so the user entry appended at 21 is not seen. Inserting
    // it at 20 brings it into range, and the lowercase "user" counts.
    for (int i = 0; i < 21; ++i)
        s.AddCommand("NOOP", 0);
    s.AddCommand("user bob", 0);
    EXPECT_FALSE(s.QueueHasLogin());
    s.InsertCommand(20, "user bob", 0);
    EXPECT_TRUE(s.QueueHasLogin());
}

TEST(SessionQueue, MainThreadOnlyOperationsRefuseOtherThreads) {
    MainLoop loop;
    TQFtpClient s(loop);
    s.AddCommand("NOOP", 0);
    std::string m1, m2, m3;
    // Each call made from a thread other than the loop's throws, and GetQueueCommand reports with
    // the same text as DeleteQueueCommand. Afterwards the main thread still reads the entry, and
    // an index past the end gives an empty string.
    std::thread t([&] {
        try {
            s.DeleteQueueCommand(0);
        } catch (const std::runtime_error& e) {
            m1 = e.what();
        }
        try {
            s.GetQueueCommand(0);
        } catch (const std::runtime_error& e) {
            m2 = e.what();
        }
        try {
            s.QueueHasLogin();
        } catch (const std::runtime_error& e) {
            m3 = e.what();
        }
    });
    t.join();
    EXPECT_EQ(m1, "DeleteQueueCommand Error.");
    EXPECT_EQ(m2, "DeleteQueueCommand Error.");
    EXPECT_EQ(m3, "GetIsQueueHaveCommandHead Error.");
    EXPECT_EQ(s.GetQueueCommand(0), "NOOP");
    EXPECT_EQ(s.GetQueueCommand(1), "");
}

TEST(SessionQueue, DeleteQueueCommandOfTheLastEntryReportsItDone) {
    MainLoop loop;
    test::ListenedSession s(loop);
    s.AddCommand("DELE /a", 3);
    std::vector<std::string> events;
    s.On(&TQFtpClient::OnQueueItemDeleted, [&](TQFtpClient&, int index, const std::string& text) {
        events.push_back("deleted " + std::to_string(index) + " " + text);
    });
    s.On(&TQFtpClient::OnCommandDone, [&](TQFtpClient&, const std::string& verb, int64_t tag, int code,
                                          bool ok, const std::string& params) {
        events.push_back("done " + verb + " " + std::to_string(tag) + " " + std::to_string(code) + " " +
                         (ok ? "1 " : "0 ") + params);
    });
    s.DeleteQueueCommand(5); // outside: nothing
    s.DeleteQueueCommand(0);
    // Deleting the last entry fires the delete event and then a done event. The done event carries
    // the verb, tag 0, code 0, success and the rest of the text as parameters, even though the
    // entry was queued with tag 3. The client is then idle.
    EXPECT_EQ(events, (std::vector<std::string>{"deleted 0 DELE /a", "done DELE 0 0 1 /a"}));
    EXPECT_TRUE(s.IsIdle());
}

TEST(SessionQueue, ReplyCodeOfTheLastLine) {
    // The code comes from the last line of the reply: in the multi-line case 211 is taken from
    // "211 end". Empty or non-numeric text gives -1.
    EXPECT_EQ(TQFtpClient::ReplyCode(""), -1);
    EXPECT_EQ(TQFtpClient::ReplyCode("220 ok\r\n"), 220);
    EXPECT_EQ(TQFtpClient::ReplyCode("211-a\r\n b\r\n211 end\r\n"), 211);
    EXPECT_EQ(TQFtpClient::ReplyCode("xy"), -1);
}

TEST(SessionQueue, MdtmTimesAndDaylightSaving) {
    // ParseMdtm needs exactly 14 digits that form a real date, read as UTC; anything else gives 0.
    EXPECT_EQ(TQFtpClient::ParseMdtm("2024013112000"), 0);  // 13 digits
    EXPECT_EQ(TQFtpClient::ParseMdtm("20240231120000"), 0); // 31 February
    EXPECT_EQ(TQFtpClient::ParseMdtm("2024013x120000"), 0); // not a digit
    const TDateTime jan = TQFtpClient::ParseMdtm("20240115120000");
    EXPECT_EQ(FormatDateTimeMs(jan), "2024-01-15 12:00:00.000");

    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // TZ is set for the process and tzset re-reads it, so the conversions below follow Berlin
    // rules. The saved value is put back at the end so later tests keep their own zone.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // Winter: UTC+1; summer: UTC+2 (the daylight bias applies).
    EXPECT_EQ(FormatDateTimeMs(TQFtpClient::UtcToLocal(jan)), "2024-01-15 13:00:00.000");
    EXPECT_EQ(FormatDateTimeMs(TQFtpClient::UtcToLocal(TQFtpClient::ParseMdtm("20240715120000"))),
              "2024-07-15 14:00:00.000");
    // Across the spring change (31 March 2024, 01:00 UTC).
    EXPECT_EQ(FormatDateTimeMs(TQFtpClient::UtcToLocal(TQFtpClient::ParseMdtm("20240331005959"))),
              "2024-03-31 01:59:59.000");
    // At 01:00 UTC local clocks jump from 02:00 to 03:00, so one second after 00:59:59 UTC the
    // local time reads 03:00:00, not 02:00:00.
    EXPECT_EQ(FormatDateTimeMs(TQFtpClient::UtcToLocal(TQFtpClient::ParseMdtm("20240331010000"))),
              "2024-03-31 03:00:00.000");
    // A zero time stays zero instead of being shifted by the offset.
    EXPECT_EQ(TQFtpClient::UtcToLocal(0), 0);
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(SessionQueue, LocalFileSize) {
    const std::string dir = test::MakeTempDir("tq-size");
    std::ofstream(dir + "/f") << "12345";
    EXPECT_EQ(TQFtpClient::GetLocalFileSize(dir + "/f"), 5);
    // A missing file reports -1.
    EXPECT_EQ(TQFtpClient::GetLocalFileSize(dir + "/none"), -1);
    std::remove((dir + "/f").c_str());
    std::remove(dir.c_str());
}

TEST(SessionQueue, WinsockErrorTexts) {
    EXPECT_EQ(TQFtpClient::WinsockErrorText(10061), "Connection refused.");
    // The trailing blank after "use." is part of the expected text.
    EXPECT_EQ(TQFtpClient::WinsockErrorText(10048), "Address already in use. ");
    EXPECT_EQ(TQFtpClient::WinsockErrorText(1), "Unknown error.");
}
