/*
 * Converts a traffic record between its fields and the fixed 240-byte blob, and rolls it forward
 * once per session. StartSession at login carries the count and totals over from the stored
 * record. EndSession at disconnection records the session's counters and adds them to the totals.
 */
#include "store/TTrafficStatistics.h"

#include "store/PackedBytes.h"

#include <algorithm>

namespace tarnwick {

using namespace packed;

TBytes TTrafficStatistics::Encode() const {
    // Ten 8-byte fields fill bytes 0 to 79, and the remaining 160 bytes stay zero.
    TBytes b(Size, 0);
    PutDouble(b, 0, LastLoginTime);
    PutInt64(b, 8, LastCommandBytes);
    PutInt64(b, 16, LastReplyBytes);
    PutInt64(b, 24, LastUploadBytes);
    PutInt64(b, 32, LastDownloadBytes);
    PutInt64(b, 40, LoginCount);
    PutInt64(b, 48, TotalCommandBytes);
    PutInt64(b, 56, TotalReplyBytes);
    PutInt64(b, 64, TotalUploadBytes);
    PutInt64(b, 72, TotalDownloadBytes);
    return b;
}

TTrafficStatistics TTrafficStatistics::Decode(const TBytes& blob) {
    TBytes b(Size, 0);
    // Copying into a zeroed buffer lets a short blob still be read: one of 40 bytes yields the
    // login time and the four last-session counters, with everything else 0.
    std::copy(blob.begin(), blob.begin() + static_cast<long>(std::min(blob.size(), Size)), b.begin());
    TTrafficStatistics t;
    t.LastLoginTime = GetDouble(b, 0);
    t.LastCommandBytes = GetInt64(b, 8);
    t.LastReplyBytes = GetInt64(b, 16);
    t.LastUploadBytes = GetInt64(b, 24);
    t.LastDownloadBytes = GetInt64(b, 32);
    t.LoginCount = GetInt64(b, 40);
    t.TotalCommandBytes = GetInt64(b, 48);
    t.TotalReplyBytes = GetInt64(b, 56);
    t.TotalUploadBytes = GetInt64(b, 64);
    t.TotalDownloadBytes = GetInt64(b, 72);
    return t;
}

TTrafficStatistics TTrafficStatistics::StartSession(TDateTime now, const TTrafficStatistics& stored) {
    TTrafficStatistics t; // the last-session counters start at zero
    t.LastLoginTime = now;
    t.LoginCount = stored.LoginCount;
    t.TotalCommandBytes = stored.TotalCommandBytes;
    t.TotalReplyBytes = stored.TotalReplyBytes;
    t.TotalUploadBytes = stored.TotalUploadBytes;
    t.TotalDownloadBytes = stored.TotalDownloadBytes;
    return t;
}

void TTrafficStatistics::EndSession(int64_t commandBytes, int64_t replyBytes, int64_t uploadBytes,
                                    int64_t downloadBytes) {
    LastCommandBytes = commandBytes;
    LastReplyBytes = replyBytes;
    LastUploadBytes = uploadBytes;
    LastDownloadBytes = downloadBytes;
    // The count grows at disconnection, not at login. A record with 3 logins and 1,000 total
    // upload bytes that ends a session of 500 becomes 4 and 1,500.
    LoginCount += 1;
    TotalCommandBytes += commandBytes;
    TotalReplyBytes += replyBytes;
    TotalUploadBytes += uploadBytes;
    TotalDownloadBytes += downloadBytes;
}

} // namespace tarnwick
