#pragma once
// Downloads one file from the data connection into a local file (plain or MODE Z), with resume,
// the download speed limit and 64-bit positions.
#include "engine/TQDataThread.h"

namespace tarnwick {

class TQRetrThread : public TQDataThread {
public:
    // entry.Local is cleaned (characters no local name should carry) and case-converted here.
    TQRetrThread(TQDataHost& host, TQSocket& data, TQSocket* listen, TQDataSettings settings,
                 TQTransferEntry entry, bool resume);
    ~TQRetrThread() override;

    const TQTransferEntry& Entry() const { return Transfer; }
    int64_t StartPosition() const { return StartPos; }

protected:
    void Run() override;

private:
    bool WriteAll(int fd, const char* data, size_t size);
    void Fail(const std::string& message);

    TQTransferEntry Transfer;
    bool Resume;
    int64_t StartPos = 0;
    bool FailedFired = false;
};

} // namespace tarnwick
