#pragma once
// Where the test servers of scripts/test-env.sh listen. The script writes KEY=VALUE lines to a
// file and exports its path as TARNWICK_TEST_ENV; tests that need a server skip without it.
#include <optional>
#include <string>

namespace tarnwick::test {

// The value of KEY from the test environment file, or nothing when the file or the key is missing.
std::optional<std::string> EnvValue(const std::string& key);

// The port named by KEY, or 0 when it is missing.
int EnvPort(const std::string& key);

// A fresh empty folder under the system temporary folder, removed by the caller.
std::string MakeTempDir(const std::string& prefix);

} // namespace tarnwick::test

// Skips the current test when the test environment does not define KEY.
#define TARNWICK_REQUIRE_ENV(key)                                                                            \
    do {                                                                                                     \
        if (!::tarnwick::test::EnvValue(key))                                                                \
            GTEST_SKIP() << "test server " << (key) << " not running (start it with scripts/test-env.sh)";   \
    } while (0)
