/*
 * Tests LookupIpLocation and LookupIpLocationInFile against a small database that WryBuilder
 * builds in memory and each test writes as DataWry.Dat into a temporary folder that TARNWICK_HOME
 * points at. LookupIpLocation returns only a place and gives an empty string on every failure.
 * LookupIpLocationInFile returns success, the place and an error message separately. A missing
 * file counts as success, with the place and the error both empty.
 */
#include "tools/iplocation/LookupIpLocation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "iplocation_builder.h"
#include "support/TestEnv.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using test::Ip;
using test::WryBuilder;

// Points the program folder at a fresh temporary folder for the test's duration.
class IpLocationLookup : public testing::Test {
protected:
    // Keeps the old TARNWICK_HOME and whether it was set at all, so TearDown can restore it or
    // unset it.
    void SetUp() override {
        m_Dir = test::MakeTempDir("iplocation");
        const char* old = std::getenv("TARNWICK_HOME");
        m_OldHome = old ? old : "";
        m_HadHome = old != nullptr;
        setenv("TARNWICK_HOME", m_Dir.c_str(), 1);
    }
    void TearDown() override {
        if (m_HadHome)
            setenv("TARNWICK_HOME", m_OldHome.c_str(), 1);
        else
            unsetenv("TARNWICK_HOME");
        std::error_code ec;
        // Gives the owner full rights again because ReadOnlyDatabaseIsEnough leaves the file
        // read-only. The error_code overloads keep teardown from throwing when the path is missing
        // or is a folder.
        fs::permissions(DbPath(), fs::perms::owner_all, ec);
        fs::remove_all(m_Dir, ec);
    }
    std::string DbPath() const { return m_Dir + "/DataWry.Dat"; }
    void Write(const std::string& data) const {
        // Uses trunc so each Write replaces whatever an earlier call in the same test left.
        std::ofstream out(DbPath(), std::ios::binary | std::ios::trunc);
        out << data;
    }

    std::string m_Dir;
    std::string m_OldHome;
    bool m_HadHome = false;
};

std::string SmallDatabase() {
    WryBuilder b;
    const uint32_t r1 = b.InlineRecord(Ip(127, 255, 255, 255), "本机地址", "");
    const uint32_t r2 = b.InlineRecord(Ip(192, 168, 255, 255), "局域网", "对方和您在同一内部网");
    b.Index(Ip(127, 0, 0, 0), r1);
    b.Index(Ip(192, 168, 0, 0), r2);
    return b.Finish();
}

TEST_F(IpLocationLookup, NoDatabaseMeansNoPlaceAndNoError) {
    EXPECT_EQ(LookupIpLocation("127.0.0.1"), "");
    std::string location = "x", error = "x";
    EXPECT_TRUE(LookupIpLocationInFile(DbPath(), "127.0.0.1", location, error));
    EXPECT_EQ(location, "");
    EXPECT_EQ(error, "");
}

TEST_F(IpLocationLookup, PlaceFromTheProgramFolder) {
    Write(SmallDatabase());
    // The first record's empty area comes back as filler text after the blank, not as nothing.
    EXPECT_EQ(LookupIpLocation("127.0.0.1"), "本机地址 无");
    EXPECT_EQ(LookupIpLocation("192.168.1.20"), "局域网 对方和您在同一内部网");
    EXPECT_EQ(LookupIpLocation("1.2.3"), ""); // not an address: no place, no exception
    std::string location, error;
    EXPECT_FALSE(LookupIpLocationInFile(DbPath(), "1.2.3", location, error));
    EXPECT_EQ(error, "无效的IP地址！");
}

TEST_F(IpLocationLookup, ReadOnlyDatabaseIsEnough) {
    Write(SmallDatabase());
    fs::permissions(DbPath(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(LookupIpLocation("192.168.0.1"), "局域网 对方和您在同一内部网");
}

TEST_F(IpLocationLookup, EmptyOrDamagedFilesGiveNoPlace) {
    Write("");
    std::string location, error;
    EXPECT_FALSE(LookupIpLocationInFile(DbPath(), "127.0.0.1", location, error));
    EXPECT_EQ(error, "文件 " + DbPath() + " 大小为空！");
    EXPECT_EQ(LookupIpLocation("127.0.0.1"), "");

    std::string damaged = SmallDatabase();
    WryBuilder::SetU24(damaged, damaged.size() - 3, 0xFFFFFF); // last record offset past the end
    Write(damaged);
    EXPECT_EQ(LookupIpLocation("192.168.0.1"), "");
    EXPECT_EQ(LookupIpLocation("127.0.0.1"), "本机地址 无");

    fs::remove(DbPath());
    // A folder at the file's path makes reading fail, and LookupIpLocation still answers with an
    // empty string.
    fs::create_directory(DbPath()); // a folder where the file should be
    EXPECT_EQ(LookupIpLocation("127.0.0.1"), "");
}

} // namespace
} // namespace tarnwick
