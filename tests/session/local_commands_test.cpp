// Local commands: their queued texts and the registry that runs them at their turn.
#include "engine/MainThread.h"
#include "session/TLocalCommands.h"

#include <gtest/gtest.h>

namespace tarnwick::test {
namespace {

TEST(LocalCommands, TextsAndParsing) {
    // Each text is the command's five-digit code followed by the argument exactly as given, so "/a
    // b|/tmp/x" keeps its space and its bar.
    EXPECT_EQ(LocalCommandText(TLocalCommand::ExpandCurrentDir), "00006");
    EXPECT_EQ(LocalCommandText(TLocalCommand::OpenEditor, "/a b|/tmp/x"), "00002/a b|/tmp/x");
    struct Case {
        const char* Text;
        bool Ok;
        TLocalCommand Command;
        const char* Argument;
    } cases[] = {
        {"00006", true, TLocalCommand::ExpandCurrentDir, ""},
        {"00003/tmp/a", true, TLocalCommand::DeleteLocalFile, "/tmp/a"},
        {"000070", true, TLocalCommand::CreateEmptyFile, "0"},
        {"00005", false, {}, ""}, // no such command
        {"0006", false, {}, ""},
        {"0000x", false, {}, ""},
        {"", false, {}, ""},
    };
    // Parsing takes exactly the first five characters as the code and the rest as the argument. So
    // "000070" gives CreateEmptyFile with "0", while "0006", "0000x", the empty text and an
    // unknown code all fail.
    for (const Case& c : cases) {
        TLocalCommand command{};
        std::string argument;
        EXPECT_EQ(ParseLocalCommand(c.Text, command, argument), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(command, c.Command) << c.Text;
            EXPECT_EQ(argument, c.Argument) << c.Text;
        }
    }
}

TEST(LocalCommands, RegistryRunsTheHandlerOfTheQueuedCommand) {
    MainLoop loop;
    TQFtpClient session(loop);
    TSessionEvents events(session);
    TLocalCommandRegistry registry;
    std::vector<std::string> ran;
    registry.Register(TLocalCommand::DeleteLocalFile, [&](TQFtpClient&, bool ok, const std::string& arg) {
        ran.push_back((ok ? "ok " : "failed ") + arg);
    });
    // The subscription stays alive through the calls below. The queued text is parsed and only the
    // handler registered for its code runs, receiving the ok flag, so false shows as "failed
    // /tmp/f".
    auto sub = registry.Attach(events);
    std::string text = LocalCommandText(TLocalCommand::DeleteLocalFile, "/tmp/f");
    session.OnLocalCommand(session, false, text);
    std::string other = "00004/tmp/g"; // nobody registered: nothing runs
    session.OnLocalCommand(session, true, other);
    EXPECT_EQ(ran, (std::vector<std::string>{"failed /tmp/f"}));
}

} // namespace
} // namespace tarnwick::test
