#pragma once
// The traffic record of a site or favourite (TrafficStatistics blob, 240 bytes): the last login
// time, the byte counters of the last session, the number of logins and the running totals.
#include "common/DateTime.h"
#include "store/TDbQuery.h"

#include <cstdint>

namespace tarnwick {

struct TTrafficStatistics {
    static constexpr size_t Size = 240;

    TDateTime LastLoginTime = 0; // 0: never logged in ("未登录")
    int64_t LastCommandBytes = 0;
    int64_t LastReplyBytes = 0;
    int64_t LastUploadBytes = 0;
    int64_t LastDownloadBytes = 0;
    int64_t LoginCount = 0;
    int64_t TotalCommandBytes = 0;
    int64_t TotalReplyBytes = 0;
    int64_t TotalUploadBytes = 0;
    int64_t TotalDownloadBytes = 0;

    TBytes Encode() const;
    // A shorter or missing blob reads as zeros; bytes beyond the record are ignored.
    static TTrafficStatistics Decode(const TBytes& blob);

    // At login: the login time is now, the count and totals carry over from the stored record.
    static TTrafficStatistics StartSession(TDateTime now, const TTrafficStatistics& stored);
    // At disconnection: the session's counters become the last session's and join the totals.
    void EndSession(int64_t commandBytes, int64_t replyBytes, int64_t uploadBytes, int64_t downloadBytes);
};

} // namespace tarnwick
