#pragma once
// Reads one directory listing from the data connection into memory and hands its lines (the
// decoded text and a line table, TQListingLines) to the session.

#include "engine/TQDataThread.h"

namespace tarnwick {

class TQGetDirThread : public TQDataThread {
public:
    TQGetDirThread(TQDataHost& host, TQSocket& data, TQSocket* listen, TQDataSettings settings);
    ~TQGetDirThread() override;

protected:
    void Run() override;
    bool IsListing() const override { return true; }
};

} // namespace tarnwick
