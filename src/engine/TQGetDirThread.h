#pragma once
// Reads one directory listing from the data connection into memory.
#include <string>
#include <vector>

#include "engine/TQDataThread.h"

namespace tarnwick {

class TQGetDirThread : public TQDataThread {
public:
    TQGetDirThread(TQDataHost& host, TQSocket& data, TQSocket* listen, TQDataSettings settings);
    ~TQGetDirThread() override;

    // The collected listing text (after inflating and decoding); valid once the thread has ended.
    const std::vector<std::string>& Lines() const { return ListingLines; }

    // Splits decoded listing text into lines ending at CR LF, LF or CR.
    static std::vector<std::string> SplitLines(const std::string& text);

protected:
    void Run() override;
    bool IsListing() const override { return true; }

private:
    std::vector<std::string> ListingLines;
};

} // namespace tarnwick
