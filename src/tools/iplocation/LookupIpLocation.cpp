#include "tools/iplocation/LookupIpLocation.h"

#include <filesystem>
#include <vector>

#include "common/ResourceFiles.h"
#include "common/StringUtils.h"
#include "tools/iplocation/TQQWry.h"

namespace tarnwick {

bool LookupIpLocationInFile(const std::string& fileName, std::string_view address, std::string& location,
                            std::string& error) {
    location.clear();
    error.clear();
    std::error_code ec;
    if (!std::filesystem::exists(fileName, ec))
        return true; // no database installed: no place names, and nothing to report
    TQQWry wry;
    int64_t record = 0;
    std::vector<std::string> fields;
    if (!wry.OpenFile(fileName) || !wry.FindRecord(address, record) ||
        !wry.ReadRecordFields(fields, record)) {
        error = wry.ErrorText();
        return false;
    }
    location = fields[2] + " " + fields[3];
    return true;
}

std::string LookupIpLocation(std::string_view address) {
    // Called from connection events: whatever goes wrong, the connection goes on without a place.
    try {
        std::string location, error;
        if (!LookupIpLocationInFile(ResourceFile("DataWry.Dat"), address, location, error))
            return {};
        return location;
    } catch (...) {
        return {};
    }
}

} // namespace tarnwick
