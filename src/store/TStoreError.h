#pragma once
// The error every store operation raises for a database failure, a damaged stored value or an
// unreadable file. Store operations report ordinary outcomes as booleans and ids; this is for
// what the caller cannot go on with (the engine's message is kept as the text).
#include <stdexcept>
#include <string>

namespace tarnwick {

class TStoreError : public std::runtime_error {
public:
    explicit TStoreError(const std::string& message, int sqliteCode = 0)
        : std::runtime_error(message), SqliteCode(sqliteCode) {}
    int SqliteCode; // the engine's result code, 0 when the error did not come from the engine
};

} // namespace tarnwick
