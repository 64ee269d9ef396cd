#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/AppFolders.h"
#include "common/ResourceFiles.h"
#include "support/TestEnv.h"

using namespace tarnwick;
namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : Name(name) {
        if (const char* old = std::getenv(name))
            Old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (Old)
            setenv(Name.c_str(), Old->c_str(), 1);
        else
            unsetenv(Name.c_str());
    }

private:
    std::string Name;
    std::optional<std::string> Old;
};

class AppFoldersTest : public ::testing::Test {
protected:
    void SetUp() override { Temp = tarnwick::test::MakeTempDir("appfolders"); }
    void TearDown() override { fs::remove_all(Temp); }
    std::string Temp;
};

TEST_F(AppFoldersTest, HomeVariableComesFirst) {
    ScopedEnv home("TARNWICK_HOME", (Temp + "/base/").c_str());
    ScopedEnv xdg("XDG_DATA_HOME", "/nonexistent-xdg");
    EXPECT_EQ(ProgramFolder(), Temp + "/base") << "no trailing '/'";
    EXPECT_EQ(DbFolder(), Temp + "/base/DB");
    EXPECT_EQ(ConfigFolder(), Temp + "/base/Config");
    EXPECT_TRUE(fs::is_directory(Temp + "/base/DB"));
    EXPECT_TRUE(fs::is_directory(Temp + "/base/Config"));
    EXPECT_EQ(ProgramSubfolder("Temp"), Temp + "/base/Temp");
}

TEST_F(AppFoldersTest, XdgDataHomeThenHome) {
    ScopedEnv home("TARNWICK_HOME", "");
    {
        ScopedEnv xdg("XDG_DATA_HOME", Temp.c_str());
        EXPECT_EQ(ProgramFolder(), Temp + "/tarnwick");
    }
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv user("HOME", Temp.c_str());
    EXPECT_EQ(ProgramFolder(), Temp + "/.local/share/tarnwick");
}

// Shipped files: the person's program folder, then beside the executable, then the data folder
// found from the executable's place (what an installed or unpacked package uses).
TEST_F(AppFoldersTest, ResourceFoldersInOrder) {
    ScopedEnv home("TARNWICK_HOME", (Temp + "/home").c_str());
    const fs::path exeDir = fs::read_symlink("/proc/self/exe").parent_path();
    const std::vector<std::string> folders = ResourceFolders();
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], Temp + "/home");
    EXPECT_EQ(folders[1], exeDir.string());
    EXPECT_EQ(folders[2], (exeDir.parent_path() / "share" / "tarnwick").string());
}

TEST_F(AppFoldersTest, ResourceFileTakesTheFirstFolderHoldingIt) {
    const std::vector<std::string> folders{Temp + "/a", Temp + "/b", Temp + "/c"};
    const auto put = [&](const std::string& folder, const std::string& name) {
        fs::create_directories(fs::path(folder + "/" + name).parent_path());
        std::ofstream(folder + "/" + name) << "x";
    };
    put(Temp + "/c", "wav/download.wav");
    put(Temp + "/b", "DataWry.Dat");
    put(Temp + "/c", "DataWry.Dat");
    put(Temp + "/a", "wav/upload.wav");
    put(Temp + "/c", "wav/upload.wav");
    struct Case {
        const char* name;
        std::string expected;
    } cases[] = {
        {"wav/download.wav", Temp + "/c/wav/download.wav"}, // only the data folder has it
        {"DataWry.Dat", Temp + "/b/DataWry.Dat"},           // beside the program wins over the data folder
        {"wav/upload.wav", Temp + "/a/wav/upload.wav"},     // the person's copy wins over both
        {"missing.dat", Temp + "/a/missing.dat"},           // nowhere: the program folder's path
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindResourceFile(c.name, folders), c.expected) << c.name;
    EXPECT_EQ(FindResourceFile("x.dat", {}), "x.dat");
}

} // namespace
