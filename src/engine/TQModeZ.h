#pragma once
// The zlib streams of "MODE Z" transfers. A compressed download or listing is complete only when
// the stream itself says so (its end marker); a damaged, truncated or stalled stream is a failure,
// never a shorter file.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct z_stream_s;

namespace tarnwick {

// Receives inflated or deflated bytes; returning false stops the stream (a local write failed).
using TQStreamSink = std::function<bool(const char* data, size_t size)>;

class TQInflater {
public:
    // outputCap < 0: no limit (downloads); listings pass a cap so a tiny stream cannot expand into
    // gigabytes of memory.
    explicit TQInflater(int64_t outputCap = -1);
    ~TQInflater();
    TQInflater(const TQInflater&) = delete;
    TQInflater& operator=(const TQInflater&) = delete;

    // Inflates one received block. Bytes after the end of the stream are ignored. false on a
    // stream error, a stall, a cap overrun or a refusing sink (Error() says which).
    bool Feed(const char* data, size_t size, const TQStreamSink& sink);
    bool Finished() const { return Ended; }
    bool Failed() const { return !ErrorText.empty(); }
    const std::string& Error() const { return ErrorText; }
    int64_t TotalOut() const { return Produced; }

private:
    std::unique_ptr<z_stream_s> Stream;
    int64_t Cap;
    int64_t Produced = 0;
    bool Ended = false;
    std::string ErrorText;
};

class TQDeflater {
public:
    explicit TQDeflater(int level = -1); // zlib's default level
    ~TQDeflater();
    TQDeflater(const TQDeflater&) = delete;
    TQDeflater& operator=(const TQDeflater&) = delete;

    // Compresses a block; with finish the stream is closed after it. Every produced chunk (at most
    // 65536 bytes) goes to the sink. false when the sink refused or zlib failed.
    bool Feed(const char* data, size_t size, bool finish, const TQStreamSink& sink);

private:
    std::unique_ptr<z_stream_s> Stream;
    bool Ok = false;
};

// One-shot helpers for listings and tests.
bool InflateAll(const std::string& compressed, std::string& out, int64_t cap, std::string* error = nullptr);
std::string DeflateAll(const std::string& plain, int level = -1);

} // namespace tarnwick
