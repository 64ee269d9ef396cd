#pragma once
// An "ftp://" address on the desktop program's command line: what a browser or file manager
// passes when someone opens an ftp link with the program.
#include <string>
#include <string_view>

#include "mainwindow/connection/TConnectionFlow.h"

namespace tarnwick {

// Fills the temporary connection the address asks for. An address without a user logs in
// anonymously with anonymousPassword, like the address bar. False (and out untouched) for
// anything that is not a plain ftp address: the text comes from outside the program, so a host
// must be a name or an IPv4 address, and no part may carry control characters, which would
// otherwise end up inside FTP commands.
bool TemporaryConnectFromUrl(std::string_view text, const std::string& anonymousPassword,
                             TTemporaryConnect& out);

} // namespace tarnwick
