// Whole-file replacement: private mode from the start, old or new content only, nothing left over.
#include "common/FileWrite.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace tarnwick::test {
namespace {

namespace fs = std::filesystem;

// Streams the whole file through rdbuf in binary mode, so embedded NUL bytes and line ends come
// back exactly as written.
std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class FileWriteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each process gets its own folder named by its pid, and it is emptied first, so leftovers
        // from an earlier run with the same pid cannot change what Entries() counts.
        dir_ = fs::temp_directory_path() / ("tarnwick-filewrite-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    // Counts only the direct entries of the test folder; the failure test uses it to show that no
    // temporary file is left beside the targets.
    size_t Entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }
    fs::path dir_;
};

TEST_F(FileWriteTest, ReplacesWholeFilePrivately) {
    const fs::path file = dir_ / "sub" / "Config.ini";
    // The umask is set to 0, so the 0600 checked below comes from the writer itself and not from
    // the process mask; the old mask is put back after both writes.
    const mode_t old = ::umask(0);
    ASSERT_TRUE(WriteFileAtomic(file.string(), "first\n"));
    // The replacing content holds a NUL byte, so the length of the string_view decides how much is
    // written, not a terminator.
    ASSERT_TRUE(WriteFileAtomic(file.string(), std::string_view("a\0b", 3)));
    ::umask(old);
    EXPECT_EQ(Slurp(file), std::string("a\0b", 3));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Only Config.ini is left in sub, the folder the first write created, so neither write leaves
    // a temporary file behind.
    EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir_ / "sub"), {})), 1u);

    // An explicit mode argument takes the place of the private default.
    ASSERT_TRUE(WriteFileAtomic((dir_ / "shared.txt").string(), "x", 0644));
    ASSERT_EQ(::stat((dir_ / "shared.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FileWriteTest, FailureLeavesNothingBehind) {
    const fs::path blocker = dir_ / "plain-file";
    ASSERT_TRUE(WriteFileAtomic(blocker.string(), "keep"));
    // A folder that cannot exist (its parent is a file), and a target that is a folder.
    EXPECT_FALSE(WriteFileAtomic((blocker / "x.ini").string(), "new"));
    fs::create_directories(dir_ / "folder");
    // An existing folder as the target must fail too, and it must not be replaced.
    EXPECT_FALSE(WriteFileAtomic((dir_ / "folder").string(), "new"));
    EXPECT_EQ(Slurp(blocker), "keep");
    // Only plain-file and folder exist; the two failed writes created nothing.
    EXPECT_EQ(Entries(), 2u);
}

} // namespace
} // namespace tarnwick::test
