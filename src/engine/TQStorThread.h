#pragma once
// Uploads one local file over the data connection (plain or MODE Z), from a start offset when
// resuming, with the upload speed limit and 64-bit positions.
#include <memory>

#include "engine/TQDataThread.h"
#include "engine/TQSpeedLimiter.h"

namespace tarnwick {

class TQStorThread : public TQDataThread {
public:
    // entry.Remote gets UploadNameCase here (for the events; the control thread sends the same name).
    TQStorThread(TQDataHost& host, TQSocket& data, TQSocket* listen, TQDataSettings settings,
                 TQTransferEntry entry, bool resume, int64_t startOffset);
    ~TQStorThread() override;

    const TQTransferEntry& Entry() const { return Transfer; }

protected:
    void Run() override;

private:
    // Sends a whole block within the speed limit; position counts file bytes when advance is set.
    bool SendBlock(const char* data, size_t size, int64_t advance);
    void Fail(const std::string& message);

    TQTransferEntry Transfer;
    bool Resume;
    int64_t StartOffset;
    bool FailedFired = false;
    int SendError = 0;
    TQSpeedLimiter Limiter;
};

} // namespace tarnwick
