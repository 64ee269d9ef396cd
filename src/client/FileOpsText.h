#pragma once
// Texts of the remote file operations: permission texts and their check boxes, ftp:// addresses
// of remote entries, the program clipboard's line format, the delete summary and the tree export.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Modes.h"

namespace tarnwick {

class TRemoteTree;
struct TRemoteNode;

// The nine permission bits in the order owner read/write/execute, group ..., public ...
using TPermissionBits = std::array<bool, 9>;

// "drwxr-xr-x" -> "755": characters 2-4, 5-7, 8-10, anything but "-" counts as set; a text
// shorter than 10 characters gives "". Digits are written without leading zeros ("44", "0").
std::string PermissionFromAttributes(std::string_view attributeText);
std::string PermissionFromBits(const TPermissionBits& bits);
// "44" -> group read and public read: the text is padded on the left with "0" to three digits.
// A text that is not one to three octal digits sets nothing.
TPermissionBits PermissionBits(std::string_view permission);
// One to three octal digits (what SITE CHMOD is sent with).
bool ValidPermissionText(std::string_view permission);

// %XX for every byte but unreserved characters (and "/" when keepSlash).
std::string PercentEncode(std::string_view text, bool keepSlash);

// ftp://[user:password@]host[:port]/path, "ftps://" for a connection that is TLS from the first
// byte and "ftpes://" for one that asks for TLS (so that a pasted address, password and all, never
// logs in without it). The login goes in only with withLogin and a user other than "anonymous";
// the port only when it is not the scheme's own (21, or 990 for ftps). "\" in the path becomes "/",
// a leading "/" is added, and user, password and path are percent-encoded so that the address
// reads back as given.
std::string BuildFtpUrl(const std::string& host, const std::string& user, const std::string& password,
                        bool withLogin, int port, const std::string& path, TSecurityMode security);
// The length of the scheme BuildFtpUrl starts an address of this security with ("ftp://" ...).
size_t FtpUrlSchemeLength(TSecurityMode security);

// The program clipboard: one line per entry, kind digit ("0" file, "1" folder) and the full
// remote path, each line ended by CR LF, files first.
struct TClipboardEntry {
    bool Folder = false;
    std::string Path;
};
std::string EncodeRemoteClipboard(const std::vector<std::string>& folders,
                                  const std::vector<std::string>& files);
// Clipboard data can come from any program: only lines of kind 0 or 1 with an absolute path and
// no control characters are taken; refused counts the other non-empty lines.
std::vector<TClipboardEntry> DecodeRemoteClipboard(std::string_view data, int* refused = nullptr);

// The message of a delete: the files and folders (one per line up to 10, else their counts).
std::string DeleteSummary(const std::vector<std::string>& folders, const std::vector<std::string>& files);

// The tree below start (start included) as text, one line per node: the box-drawing prefix, then
// "name<TAB>size" for a file and "name<TAB>(n folders, n files, size)" for a folder. Lines end
// with CR LF.
std::string ExportTree(const TRemoteTree& tree, const TRemoteNode* start, bool foldersOnly);

} // namespace tarnwick
