#include "engine/TQGetDirThread.h"

#include <optional>

#include "common/Charset.h"
#include "common/HugePages.h"
#include "common/StringUtils.h"
#include "engine/TQListingParser.h"
#include "engine/TQModeZ.h"
#include "engine/TQSocket.h"
#include "engine/TQWireCharset.h"

namespace tarnwick {

namespace {
// Large reads: a listing of a big folder comes in megabytes, and its progress is coalesced anyway.
constexpr int kListBlock = 256 * 1024;
} // namespace

TQGetDirThread::TQGetDirThread(TQDataHost& host, TQSocket& data, TQSocket* listen, TQDataSettings settings)
    : TQDataThread(host, data, listen, std::move(settings)) {}

TQGetDirThread::~TQGetDirThread() {
    Stop();
}

void TQGetDirThread::Run() {
    Host.ListStart(Settings.CurrentDir);
    std::string collected;
    Data.SetReceiveTimeout(ReadTimeoutMs());
    const int64_t started = NowMs();
    CompleteFlag.store(false);
    OkFlag.store(true);

    // With MODE Z the wire carries a compressed stream that may expand a lot; the cap bounds what
    // the listing may take in memory either way.
    const int64_t wireCap = Settings.ListingCap;
    // Records read while the listing arrives, for an owner that wants them: the parse runs while
    // the server is still sending. They stand only if decoding leaves the bytes as they came.
    std::optional<TQListing> parsed;
    std::optional<TQListingFeed> feed;
    size_t fed = 0;
    if (Settings.ParseAhead && !Settings.ModeZ) {
        parsed.emplace();
        feed.emplace(*parsed);
    }
    char* const buffer = BlockBuffer(kListBlock);
    while (!StopRequested()) {
        BeforeBlocking(false); // a server that pauses still shows what has come
        const int n = Data.Receive(buffer, kListBlock);
        if (n < 0)
            break; // error or DataReadTimeout: the listing is cut off
        if (n == 0) {
            // A stop shuts the socket down, which also reads as an end: only the server's counts.
            CompleteFlag.store(!StopRequested());
            break;
        }
        GrowForFill(collected, collected.size() + static_cast<size_t>(n));
        collected.append(buffer, static_cast<size_t>(n));
        if (feed)
            fed = feed->AddLines(collected, fed, false);
        if (wireCap > 0 && static_cast<int64_t>(collected.size()) > wireCap) {
            SetMessage("listing exceeds the size limit");
            Host.Log("< Listing exceeds the size limit; cut off.");
            OkFlag.store(false);
            break;
        }
        Host.ListProgress(static_cast<int64_t>(collected.size()));
    }
    Host.AddReplyBytes(static_cast<int64_t>(collected.size()));
    if (feed && CompleteFlag.load())
        feed->AddLines(collected, fed, true);
    feed.reset();
    // Closed before the text is decoded: a server sends its final reply only once the client has
    // closed the data connection, so the decoding below runs while that reply is on its way.
    CloseSockets();

    if (Settings.ModeZ && CompleteFlag.load()) {
        std::string plain, error;
        if (InflateAll(collected, plain, Settings.ListingCap, &error)) {
            collected = std::move(plain);
        } else {
            // A damaged or truncated compressed listing is an incomplete listing: it is retried.
            CompleteFlag.store(false);
            OkFlag.store(false);
            SetMessage(error);
            Host.Log("< MODE Z listing: " + error);
            collected.clear();
        }
    }

    const int64_t received = static_cast<int64_t>(collected.size());
    // The received bytes become the text where decoding leaves them as they are (ASCII, UTF-8).
    std::string text;
    bool unchanged = false;
    if (Settings.Charset) {
        if (Settings.Charset->DecideFrom(collected))
            Host.Log(Settings.Charset->Utf8() ? "! File names are UTF-8 (the listing is)."
                                              : "! File names are in " + Settings.Charset->Legacy() +
                                                    " (the listing is not UTF-8).");
        text = Settings.Charset->Decode(std::move(collected), &unchanged);
    } else {
        text = DecodeOwnedServerBytes(std::move(collected), Settings.Utf8, "GBK", &unchanged);
    }
    std::string().swap(collected); // whatever decoding left of the received bytes
    if (!unchanged || !CompleteFlag.load() || !OkFlag.load())
        parsed.reset(); // read from bytes that are not the text, or from part of it
    // The decoded text moves into the line table and on to the session: no copy, no string per line.
    Host.SetListing(TQListingLines(std::move(text)), std::move(parsed));

    Host.DataThreadEnded(true);
    Host.Log(Format("! %lld bytes received in %lld milliseconds.", static_cast<long long>(received),
                    static_cast<long long>(NowMs() - started)));
    Host.ListEnd(Settings.CurrentDir);
}

} // namespace tarnwick
