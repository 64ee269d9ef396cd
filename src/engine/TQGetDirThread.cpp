#include "engine/TQGetDirThread.h"

#include "common/Charset.h"
#include "common/StringUtils.h"
#include "engine/TQModeZ.h"
#include "engine/TQSocket.h"
#include "engine/TQWireCharset.h"

namespace tarnwick {

namespace {
constexpr int kListBlock = 10240;
}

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
    char buffer[kListBlock];
    while (!StopRequested()) {
        const int n = Data.Receive(buffer, kListBlock);
        if (n < 0)
            break; // error or DataReadTimeout: the listing is cut off
        if (n == 0) {
            // A stop shuts the socket down, which also reads as an end: only the server's counts.
            CompleteFlag.store(!StopRequested());
            break;
        }
        collected.append(buffer, static_cast<size_t>(n));
        if (wireCap > 0 && static_cast<int64_t>(collected.size()) > wireCap) {
            SetMessage("listing exceeds the size limit");
            Host.Log("< Listing exceeds the size limit; cut off.");
            OkFlag.store(false);
            break;
        }
        Host.ListProgress(static_cast<int64_t>(collected.size()));
    }
    Host.AddReplyBytes(static_cast<int64_t>(collected.size()));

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

    std::string text;
    if (Settings.Charset) {
        if (Settings.Charset->DecideFrom(collected))
            Host.Log(Settings.Charset->Utf8() ? "! File names are UTF-8 (the listing is)."
                                              : "! File names are in " + Settings.Charset->Legacy() +
                                                    " (the listing is not UTF-8).");
        text = Settings.Charset->Decode(collected);
    } else {
        text = DecodeServerBytes(collected, Settings.Utf8, "GBK");
    }
    const int64_t received = static_cast<int64_t>(collected.size());
    std::string().swap(collected); // the received bytes are not needed beside the decoded text
    // The decoded text moves into the line table and on to the session: no copy, no string per line.
    Host.SetListing(TQListingLines(std::move(text)));

    CloseSockets();
    Host.DataThreadEnded(true);
    Host.Log(Format("! %lld bytes received in %lld milliseconds.", static_cast<long long>(received),
                    static_cast<long long>(NowMs() - started)));
    Host.ListEnd(Settings.CurrentDir);
}

} // namespace tarnwick
