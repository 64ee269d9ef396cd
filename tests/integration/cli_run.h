#pragma once
// Runs the built tarnwick-cli and collects its exit status and output.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// Runs tarnwick-cli with stdout and stderr on a pseudo-terminal (what a user at a terminal
// sees); Out gets both. env entries are "NAME=value".
inline CliRun RunCliOnTerminal(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const std::string path = CliPath();
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    CliRun r;
    if (pid < 0)
        return r;
    if (pid == 0) {
        for (const auto& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            break; // EIO once the child and its terminal are gone
        r.Out.append(buf, static_cast<size_t>(n));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(master);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace tarnwick::test
