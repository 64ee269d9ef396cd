#pragma once
// Place name (country and area, in Chinese) of an IPv4 address from the program folder's
// "DataWry.Dat". The database is read afresh for every lookup.
#include <string>
#include <string_view>

namespace tarnwick {

// The place name, or "" when the file does not exist, the address is not one, or the file is
// damaged. Never throws: it runs inside connection events.
std::string LookupIpLocation(std::string_view address);

// The same over a given database file. False with the message in error on any failure; a
// missing file is no failure (true, empty location).
bool LookupIpLocationInFile(const std::string& fileName, std::string_view address, std::string& location,
                            std::string& error);

} // namespace tarnwick
