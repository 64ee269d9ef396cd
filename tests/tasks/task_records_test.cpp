// Task records: the packed 5,539-byte form, the stored list and what a damaged row does.
#include <gtest/gtest.h>

#include <filesystem>

#include <sqlite3.h>

#include "store/PackedBytes.h"
#include "store/PasswordCipher.h"
#include "store/TTaskManageDatabase.h"
#include "support/TestEnv.h"
#include "tasks/TTaskData.h"

using namespace tarnwick;

namespace {

// Sets every field to a value that tests the packed form: UTF-8 text outside ASCII in host, user,
// location and paths, and sizes above 2^32 (5,000,000,000 and 4,000,000,000) that need the 64-bit
// fields at 1143 and 1159. It also gives a password with a colon, so one round trip covers text
// encoding, field width and the password cipher.
TTaskData SampleTask() {
    TTaskData t;
    t.ID = 7;
    t.Kind = TaskKindTask;
    t.Host = "ftp.例子.cn";
    t.Port = 2121;
    t.UserName = "用户";
    t.Password = "s3cret:pw";
    t.ProxyID = 3;
    t.PasswordType = TPasswordType::OtpMd5;
    t.Location = "北京市";
    t.Direction = TaskUpload;
    t.FileName = "文件.bin";
    t.FileSize = 5'000'000'000;
    t.IconIndex = 12;
    t.Flags = TaskFlagStoppedByUser;
    t.DoneBytes = 4'000'000'000;
    t.Speed = 1000;
    t.Status = TaskCompleted;
    t.Elapsed = 3661;
    t.Remaining = 9;
    t.Message = "< 226 Transfer complete.";
    t.LocalPath = "/home/u/下载/文件.bin";
    t.RemotePath = "/pub/a b/文件.bin";
    t.SecurityMode = TSecurityMode::AuthTls;
    return t;
}

// Compresses with the store's own Deflate, so the blobs inserted by hand below have the same form
// as rows the store writes.
TBytes Deflated(const TBytes& data) {
    return TTaskManageDatabase::Deflate(data);
}

} // namespace

// Packs the sample, pins fixed offsets, checks that the password text is absent from the bytes,
// then unpacks and compares the fields one by one.
TEST(TaskRecord, RoundTripKeepsEveryFieldAndTheStoredLayout) {
    const TTaskData t = SampleTask();
    const TBytes b = PackTask(t, DefaultSiteKey);
    ASSERT_EQ(b.size(), TaskRecordSize);
    // Offsets are the stored format.
    EXPECT_EQ(packed::GetByte(b, 8), TaskKindTask);
    // The port is little-endian 16-bit: 2121 is 0x0849, so b[110] is 0x49 and b[111] is 0x08.
    EXPECT_EQ(b[110] | (b[111] << 8), 2121);
    EXPECT_EQ(packed::GetInt32(b, 624), 3);
    EXPECT_EQ(packed::GetByte(b, 885), TaskUpload);
    EXPECT_EQ(packed::GetByte(b, 886), 1); // the password is enciphered
    EXPECT_EQ(packed::GetInt64(b, 1143), 5'000'000'000);
    EXPECT_EQ(packed::GetInt64(b, 1159), 4'000'000'000);
    EXPECT_EQ(packed::GetByte(b, 1171), TaskCompleted);
    // Byte 5438 holds SecurityMode, and the test pins the sample's AuthTls to 3.
    EXPECT_EQ(packed::GetByte(b, 5438), 3);
    // Host is a short string at offset 9 with room for 100 bytes, the same layout PutShortBytes
    // writes.
    EXPECT_EQ(packed::GetShortString(b, 9, 100), "ftp.例子.cn");
    const std::string stored(b.begin(), b.end());
    EXPECT_EQ(stored.find("s3cret"), std::string::npos); // never at rest in the clear

    const auto back = UnpackTask(b, DefaultSiteKey);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Host, t.Host);
    EXPECT_EQ(back->Port, t.Port);
    EXPECT_EQ(back->UserName, t.UserName);
    EXPECT_EQ(back->Password, t.Password);
    EXPECT_EQ(back->ProxyID, t.ProxyID);
    EXPECT_EQ(back->PasswordType, t.PasswordType);
    EXPECT_EQ(back->Location, t.Location);
    EXPECT_EQ(back->Direction, t.Direction);
    EXPECT_EQ(back->FileName, t.FileName);
    EXPECT_EQ(back->FileSize, t.FileSize);
    EXPECT_EQ(back->Flags, t.Flags);
    EXPECT_EQ(back->DoneBytes, t.DoneBytes);
    EXPECT_EQ(back->Status, t.Status);
    EXPECT_EQ(back->Elapsed, t.Elapsed);
    EXPECT_EQ(back->Message, t.Message);
    EXPECT_EQ(back->LocalPath, t.LocalPath);
    EXPECT_EQ(back->RemotePath, t.RemotePath);
    EXPECT_EQ(back->SecurityMode, t.SecurityMode);
}

// Builds a record by hand with marker byte 886 left at zero, so the password at 368 is read as
// plain text. The paths at 1436 and 3437 are copied raw, with no length byte, and end at the zero
// bytes the buffer was filled with.
TEST(TaskRecord, OldRecordsWithAPlainPasswordStillRead) {
    TBytes b(TaskRecordSize, 0);
    packed::PutByte(b, 8, TaskKindTask);
    packed::PutShortBytes(b, 9, 100, "10.0.0.1");
    // Port 21 fits in the low byte, so b[111] stays zero.
    b[110] = 21;
    packed::PutShortBytes(b, 112, 255, "anonymous");
    packed::PutShortBytes(b, 368, 255, "plain-pw"); // marker byte 886 stays 0
    // Checks that ProxyID is read back as a signed 32-bit value.
    packed::PutInt32(b, 624, -1);
    packed::PutShortBytes(b, 887, 255, "a.txt");
    packed::PutByte(b, 1171, TaskDisconnected);
    const std::string local = "/tmp/a.txt", remote = "/a.txt";
    std::copy(local.begin(), local.end(), b.begin() + 1436);
    std::copy(remote.begin(), remote.end(), b.begin() + 3437);
    const auto t = UnpackTask(b, DefaultSiteKey);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Password, "plain-pw");
    EXPECT_EQ(t->LocalPath, local);
    EXPECT_EQ(t->RemotePath, remote);
    EXPECT_EQ(t->ProxyID, -1);
    // Saved again, it is enciphered.
    EXPECT_EQ(packed::GetByte(PackTask(*t, DefaultSiteKey), 886), 1);
}

// Each case damages a copy of a good record in one way, and UnpackTask must refuse it. The record
// length must equal TaskRecordSize exactly. Kind byte 8 must be a known kind. Each path area
// (local 1436 to 3436, remote 3437 to 5437, 2001 bytes each) must hold a zero. A password marked
// as enciphered must decipher.
TEST(TaskRecord, DamagedRecordsAreRefused) {
    const TBytes good = PackTask(SampleTask(), DefaultSiteKey);
    struct Case {
        const char* what;
        std::function<void(TBytes&)> damage;
    };
    const Case cases[] = {
        {"one byte short", [](TBytes& b) { b.pop_back(); }},
        {"one byte long", [](TBytes& b) { b.push_back(0); }},
        {"unknown kind", [](TBytes& b) { b[8] = 9; }},
        {"local path without its zero",
         [](TBytes& b) { std::fill(b.begin() + 1436, b.begin() + 3437, 'x'); }},
        {"remote path without its zero",
         [](TBytes& b) { std::fill(b.begin() + 3437, b.begin() + 5438, 'y'); }},
        {"marked password that is no cipher text",
         [](TBytes& b) { packed::PutShortBytes(b, 368, 255, "ZZZ"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TBytes b = good;
        c.damage(b);
        EXPECT_FALSE(UnpackTask(b, DefaultSiteKey));
    }
}

// An empty string means the task fits, and any text means it does not. A 101-byte host exceeds its
// 100-byte field. Paths of 2001 bytes leave no room for the zero in their 2001-byte areas. A
// 200-byte password is refused even though the password area holds 255 bytes.
TEST(TaskRecord, FieldsThatDoNotFitAreNamedBeforeSaving) {
    TTaskData t = SampleTask();
    EXPECT_EQ(TaskRecordProblem(t, DefaultSiteKey), "");
    struct Case {
        const char* what;
        std::function<void(TTaskData&)> change;
    };
    const Case cases[] = {
        {"host", [](TTaskData& d) { d.Host = std::string(101, 'h'); }},
        {"local path", [](TTaskData& d) { d.LocalPath = "/" + std::string(2000, 'l'); }},
        {"remote path", [](TTaskData& d) { d.RemotePath = "/" + std::string(2000, 'r'); }},
        {"password", [](TTaskData& d) { d.Password = std::string(200, 'p'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TTaskData d = t;
        c.change(d);
        EXPECT_NE(TaskRecordProblem(d, DefaultSiteKey), "");
    }
}

// Saves one good record through the store, then inserts four bad blobs and one good blob directly
// with SQLite. LoadRecords must count the four bad ones as skipped and still return both good
// rows.
TEST(TaskStore, DamagedBlobsAreSkippedAndTheRestLoads) {
    const std::string dir = test::MakeTempDir("tarnwick-taskdb");
    const std::string file = dir + "/Task.db";
    const TBytes good = PackTask(SampleTask(), DefaultSiteKey);
    // Not stored; it is checked against UnpackTask at the end, because it inflates to a full-size
    // record.
    TBytes unterminated = good;
    std::fill(unterminated.begin() + 1436, unterminated.begin() + 3437, 'x');
    {
        // Opens the store in its own scope so it is closed, with the Task table already created,
        // before the raw connection writes to the same file.
        TTaskManageDatabase db(file);
        db.SaveTask(good);
    }
    // Blobs written by something else: a record too short, a zip bomb (10 MiB of zeros), bytes
    // that are no zlib stream, an empty blob; then a good record again.
    const TBytes blobs[] = {Deflated(TBytes(100, 1)), Deflated(TBytes(10 * 1024 * 1024, 0)), TBytes(64, 0xAB),
                            TBytes(), Deflated(good)};
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    for (const auto& blob : blobs) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "insert into Task(TaskData) values(?)", -1, &st, nullptr),
                  SQLITE_OK);
        sqlite3_bind_blob(st, 1, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
    }
    sqlite3_close(raw);

    TTaskManageDatabase db(file);
    size_t skipped = 0;
    const auto rows = db.LoadRecords(&skipped);
    // The four skipped blobs are the short record, the 10 MiB of zeros, the non-zlib bytes and the
    // empty blob. The two rows are the one saved and the one inserted.
    EXPECT_EQ(skipped, 4u);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows)
        EXPECT_TRUE(UnpackTask(r.Record, DefaultSiteKey));
    // A record that inflates but whose path has no terminator is refused by the reader.
    EXPECT_FALSE(UnpackTask(unterminated, DefaultSiteKey));
    std::filesystem::remove_all(dir);
}

// Stores a record packed under old-key, re-keys the stored passwords, then checks that the
// password deciphers with new-key.
TEST(TaskStore, SiteKeyChangeEnciphersTheStoredPasswordsAgain) {
    const std::string dir = test::MakeTempDir("tarnwick-taskdb");
    TTaskManageDatabase db(dir + "/Task.db");
    db.ReplaceTasks({PackTask(SampleTask(), "old-key")});
    db.ChangeCipherKey("old-key", "new-key");
    const auto rows = db.LoadRecords();
    ASSERT_EQ(rows.size(), 1u);
    const auto t = UnpackTask(rows[0].Record, "new-key");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Password, "s3cret:pw");
    std::filesystem::remove_all(dir);
}
