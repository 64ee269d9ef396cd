#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/AppFolders.h"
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

} // namespace
