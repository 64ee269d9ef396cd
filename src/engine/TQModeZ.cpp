/*
 * Wraps zlib's inflate and deflate streams so that compressed data can be fed one received block
 * at a time, with each produced chunk of output handed to a caller's sink as soon as it exists.
 * The z_stream keeps its state between Feed calls, so the blocks of one stream must go to the same
 * object, in order. TQInflater records the end marker, a running output count checked against its
 * cap, and the first error text, which afterwards makes every Feed fail. InflateAll and DeflateAll
 * drive one object over a whole string and collect the sink's output.
 */
#include "engine/TQModeZ.h"

#include <algorithm>
#include <vector>

#include <zlib.h>

namespace tarnwick {

namespace {
// Size of the output buffer given to zlib on each pass, so no single sink call receives more than
// 65536 bytes.
constexpr size_t kChunk = 65536;
}

TQInflater::TQInflater(int64_t outputCap) : Stream(std::make_unique<z_stream_s>()), Cap(outputCap) {
    *Stream = z_stream_s{};
    // On failure the stream is dropped and ErrorText set, so Failed() is true and Feed returns
    // before it could touch the null stream; the destructor then skips inflateEnd.
    if (inflateInit(Stream.get()) != Z_OK) {
        ErrorText = "zlib inflate could not start";
        Stream.reset();
    }
}

TQInflater::~TQInflater() {
    if (Stream)
        inflateEnd(Stream.get());
}

bool TQInflater::Feed(const char* data, size_t size, const TQStreamSink& sink) {
    if (Failed())
        return false;
    // Once the end marker has been seen, later blocks are accepted and dropped; an empty block
    // changes nothing.
    if (Ended || size == 0)
        return true;
    std::vector<char> out(kChunk);
    Stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    Stream->avail_in = static_cast<uInt>(size);
    for (;;) {
        Stream->next_out = reinterpret_cast<Bytef*>(out.data());
        Stream->avail_out = static_cast<uInt>(out.size());
        const uInt inBefore = Stream->avail_in;
        const int rc = inflate(Stream.get(), Z_NO_FLUSH);
        const size_t made = out.size() - Stream->avail_out;
        if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR) {
            ErrorText =
                std::string("compressed data damaged (") + (Stream->msg ? Stream->msg : "zlib error") + ")";
            return false;
        }
        if (made > 0) {
            Produced += static_cast<int64_t>(made);
            // The cap is checked after counting, so the chunk that crosses it never reaches the
            // sink: with a cap of 100, 90 bytes delivered and a new chunk of 20, Produced becomes
            // 110 and Feed fails without passing those 20 bytes on.
            if (Cap >= 0 && Produced > Cap) {
                ErrorText = "inflated data exceeds the limit";
                return false;
            }
            if (sink && !sink(out.data(), made)) {
                ErrorText = "output refused";
                return false;
            }
        }
        if (rc == Z_STREAM_END) {
            Ended = true; // anything after the end marker is not part of the file
            return true;
        }
        // Spare room in the output buffer means zlib had nothing more to give from this input; a
        // full buffer means more output may be waiting, so the loop runs again.
        if (Stream->avail_in == 0 && Stream->avail_out != 0)
            return true; // all input taken, more output needs more input
        if (made == 0 && Stream->avail_in == inBefore) {
            // Z_BUF_ERROR without any progress: feeding the same bytes again would loop forever.
            ErrorText = "compressed data stalled";
            return false;
        }
    }
}

TQDeflater::TQDeflater(int level) : Stream(std::make_unique<z_stream_s>()) {
    *Stream = z_stream_s{};
    // When initialisation fails, Ok stays false, so Feed returns false at once and the destructor
    // skips deflateEnd.
    Ok = deflateInit(Stream.get(), level) == Z_OK;
}

TQDeflater::~TQDeflater() {
    if (Ok)
        deflateEnd(Stream.get());
}

bool TQDeflater::Feed(const char* data, size_t size, bool finish, const TQStreamSink& sink) {
    if (!Ok)
        return false;
    std::vector<char> out(kChunk);
    Stream->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    Stream->avail_in = static_cast<uInt>(size);
    const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
    for (;;) {
        Stream->next_out = reinterpret_cast<Bytef*>(out.data());
        Stream->avail_out = static_cast<uInt>(out.size());
        const int rc = deflate(Stream.get(), flush);
        if (rc == Z_STREAM_ERROR) {
            Ok = false;
            return false;
        }
        const size_t made = out.size() - Stream->avail_out;
        if (made > 0 && sink && !sink(out.data(), made))
            return false;
        // With finish, the loop runs until zlib reports the stream end, which can take several
        // full buffers; without it, until all input is taken and the buffer was not filled.
        if (finish ? rc == Z_STREAM_END : (Stream->avail_in == 0 && Stream->avail_out != 0))
            return true;
    }
}

// The result is built apart and moved into out only on success, so out keeps its old value on
// failure; a stream that never reaches its end marker fails even when every byte inflated cleanly.
bool InflateAll(const std::string& compressed, std::string& out, int64_t cap, std::string* error) {
    TQInflater inflater(cap);
    std::string result;
    // Steps of 10240 bytes, as a listing arrives.
    for (size_t pos = 0; pos < compressed.size() && !inflater.Finished(); pos += 10240) {
        const size_t n = std::min<size_t>(10240, compressed.size() - pos);
        if (!inflater.Feed(compressed.data() + pos, n, [&](const char* d, size_t s) {
                result.append(d, s);
                return true;
            }))
            break;
    }
    if (!inflater.Finished()) {
        if (error)
            *error = inflater.Failed() ? inflater.Error() : "compressed data ended early";
        return false;
    }
    out = std::move(result);
    return true;
}

std::string DeflateAll(const std::string& plain, int level) {
    TQDeflater deflater(level);
    std::string out;
    deflater.Feed(plain.data(), plain.size(), true, [&](const char* d, size_t s) {
        out.append(d, s);
        return true;
    });
    return out;
}

} // namespace tarnwick
