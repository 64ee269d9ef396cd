#pragma once
// Runs the built tarnwick-cli and collects its exit status and output.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tarnwick::test {

struct CliRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

inline std::string CliPath() {
    if (const char* p = std::getenv("TARNWICK_CLI"))
        return p;
    char exe[4096] = {0};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
    dir = dir.substr(0, dir.rfind('/')); // .../build/tests
    return dir.substr(0, dir.rfind('/')) + "/src/cli/tarnwick-cli";
}

inline std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// args are passed through the shell, each quoted.
inline CliRun RunCli(const std::vector<std::string>& args, const std::string& env = std::string()) {
    char errTemplate[] = "/tmp/tarnwick-cli-errXXXXXX";
    const int fd = ::mkstemp(errTemplate);
    ::close(fd);
    std::string cmd = env + (env.empty() ? "" : " ") + Quote(CliPath());
    for (const auto& a : args)
        cmd += " " + Quote(a);
    cmd += " 2>" + std::string(errTemplate) + " </dev/null";
    CliRun r;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t got;
        while ((got = std::fread(buf.data(), 1, buf.size(), p)) > 0)
            r.Out.append(buf.data(), got);
        const int status = ::pclose(p);
        r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (FILE* e = std::fopen(errTemplate, "r")) {
        std::array<char, 4096> buf;
        size_t got;
        while ((got = std::fread(buf.data(), 1, buf.size(), e)) > 0)
            r.Err.append(buf.data(), got);
        std::fclose(e);
    }
    std::remove(errTemplate);
    return r;
}

} // namespace tarnwick::test
