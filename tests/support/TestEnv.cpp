/*
 * Reads the KEY=VALUE file named by TARNWICK_TEST_ENV once, on the first lookup, and answers every
 * later lookup from that cached map. It also creates unique temporary folders.
 */
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <unistd.h>

namespace tarnwick::test {

namespace {
const std::map<std::string, std::string>& Values() {
    static std::map<std::string, std::string> values;
    static std::once_flag once;
    // call_once makes concurrent first lookups parse the file only once. A missing variable or an
    // unreadable file leaves the map empty, so every key is absent.
    std::call_once(once, [] {
        const char* path = std::getenv("TARNWICK_TEST_ENV");
        if (!path || !*path)
            return;
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            const auto eq = line.find('=');
            // Lines without '=' or starting with '#' are skipped. The value is everything after
            // the first '=', so "A=b=c" maps A to "b=c", and a later duplicate key overwrites an
            // earlier one.
            if (eq == std::string::npos || line.empty() || line[0] == '#')
                continue;
            values[line.substr(0, eq)] = line.substr(eq + 1);
        }
    });
    return values;
}
} // namespace

std::optional<std::string> EnvValue(const std::string& key) {
    const auto& v = Values();
    const auto it = v.find(key);
    if (it == v.end())
        return std::nullopt;
    return it->second;
}

int EnvPort(const std::string& key) {
    const auto v = EnvValue(key);
    // atoi turns a non-numeric value into 0, the same result as a missing key.
    return v ? std::atoi(v->c_str()) : 0;
}

std::string MakeTempDir(const std::string& prefix) {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the returned path
    // is unique.
    std::string templ = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    if (!mkdtemp(templ.data()))
        throw std::runtime_error("mkdtemp failed");
    return templ;
}

} // namespace tarnwick::test
