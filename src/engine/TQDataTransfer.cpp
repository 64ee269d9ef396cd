/*
 * Helpers that the data-connection code calls one at a time. They turn transfer entries into
 * "remote|local|size" text and back, and clean and recase local file names. They read and write
 * resume offsets and add "REST 0" to retried history groups. They also give a data socket its TLS
 * or close it with a reset. No function keeps state between calls; the TLS one takes its session
 * from the shared context or from the control connection.
 */
#include "engine/TQDataTransfer.h"

#include <cctype>
#include <cerrno>
#include <charconv>

#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "common/StringUtils.h"
#include "engine/TQSocket.h"
#include "engine/TQTlsContext.h"

namespace tarnwick {

std::string TQTransferEntry::Joined() const {
    return Remote + "|" + Local + "|" + std::to_string(Size);
}

// Works from the right, so only the last two "|" split the text: "a|b|c|5" gives Remote "a|b",
// Local "c", Size 5, and "a|c|" gives Size -1. A "|" at position 0 is rejected, because no second
// separator can stand before it.
bool SplitTransferText(std::string_view parameters, TQTransferEntry& out) {
    const size_t last = parameters.rfind('|');
    if (last == std::string_view::npos || last == 0)
        return false;
    const size_t middle = parameters.rfind('|', last - 1);
    if (middle == std::string_view::npos)
        return false;
    const std::string sizeText = Trim(parameters.substr(last + 1));
    int64_t size = -1;
    if (!sizeText.empty()) {
        const char* begin = sizeText.data();
        const auto [ptr, ec] = std::from_chars(begin, begin + sizeText.size(), size);
        // The whole trimmed text must be the number: "12kb" fails instead of reading as 12.
        if (ec != std::errc() || ptr != begin + sizeText.size())
            return false;
    }
    out.Remote = std::string(parameters.substr(0, middle));
    out.Local = std::string(parameters.substr(middle + 1, last - middle - 1));
    // Any negative size, such as "-7", is stored as the unknown value -1.
    out.Size = size < 0 ? -1 : size;
    return true;
}

namespace {
size_t NameStart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}
} // namespace

std::string CleanLocalFileName(const std::string& localPath) {
    std::string out = localPath;
    // Only bytes after the last "/" are touched: "/tmp/a:b/c?d" becomes "/tmp/a:b/c_d".
    for (size_t i = NameStart(out); i < out.size(); ++i) {
        switch (out[i]) {
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            out[i] = '_';
            break;
        default:
            break;
        }
    }
    return out;
}

std::string ApplyNameCase(const std::string& path, uint8_t mode) {
    // Any other mode returns the path unchanged. Mode 3 lower-cases every ASCII byte of the name
    // and then raises its first byte: "/X/fILE.TXT" becomes "/X/File.txt".
    if (mode < 1 || mode > 3)
        return path;
    std::string out = path;
    const size_t start = NameStart(out);
    for (size_t i = start; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c >= 0x80)
            continue; // bytes of multi-byte characters stay as they are
        out[i] = static_cast<char>(mode == 1 ? std::toupper(c) : std::tolower(c));
    }
    // The start check covers a path ending in "/", whose name part is empty.
    if (mode == 3 && start < out.size() && static_cast<unsigned char>(out[start]) < 0x80)
        out[start] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[start])));
    return out;
}

int64_t LocalFileSize(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

std::string RestTextForDownload(int64_t localSize) {
    // A missing file (-1) asks for "REST 0", so the download starts from the beginning.
    return "REST " + std::to_string(localSize < 0 ? 0 : localSize);
}

int64_t ParseRestOffset(std::string_view parameters) {
    const std::string text = Trim(parameters);
    if (text.empty())
        return -1;
    int64_t value = -1;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // " 100 " gives 100; "abc", "1x" and "-5" all give -1.
    if (ec != std::errc() || ptr != text.data() + text.size() || value < 0)
        return -1;
    return value;
}

bool IsShortDownload(bool binary, int64_t expectedSize, int64_t position) {
    // An unknown (-1) or zero expected size never counts as short, and ASCII transfers are never
    // checked.
    return binary && expectedSize > 0 && position < expectedSize;
}

bool InsertResumeEntries(std::vector<std::string>& history, bool upload, const std::string& remote,
                         size_t maxLength) {
    // at(1) is the newest entry; a position past the oldest gives an empty string, which no prefix
    // test matches.
    auto at = [&](size_t fromEnd) -> std::string {
        return fromEnd <= history.size() ? history[history.size() - fromEnd] : std::string();
    };
    auto insertBefore = [&](size_t fromEnd, const std::string& text) {
        history.insert(history.end() - static_cast<std::ptrdiff_t>(fromEnd), text);
        if (history.size() > maxLength)
            history.erase(history.begin());
    };
    if (history.empty() || StartsWithNoCase(at(2), "REST"))
        return false;
    // [..., PASV, RETR f] becomes [..., PASV, REST 0, RETR f]. For an upload, "SIZE remote" then
    // goes in before PASV. Each insert drops the oldest entry once the list grows past maxLength.
    insertBefore(1, "REST 0");
    if (upload && !StartsWithNoCase(at(4), "SIZE") && history.size() >= 3)
        insertBefore(3, "SIZE " + remote);
    return true;
}

bool StartDataTls(TQSocket& data, TQSocket& control, TQTlsContext& context, const std::string& verifyHost) {
    // An unused session (ticket) of this context first: with TLS 1.3 servers accept each ticket
    // once, and the control connection's tickets arrive only after its first reply. Tickets that
    // data connections receive are collected too, so every transfer has a fresh one.
    SSL_SESSION* session = context.TakeSessionForReuse();
    // Both sources hand over a reference, and that reference is released once StartTls has used
    // it.
    if (!session && control.TlsHandle())
        session = SSL_get1_session(control.TlsHandle());
    data.TlsBulkReads = true;
    const bool ok = data.StartTls(context, verifyHost, session);
    if (session)
        SSL_SESSION_free(session);
    if (!ok)
        return false;
    if (SSL* ssl = data.TlsHandle())
        SSL_set_options(ssl, SSL_OP_IGNORE_UNEXPECTED_EOF);
    return true;
}

void ResetDataConnection(TQSocket& data) {
    const int handle = data.Handle.load();
    if (handle >= 0) {
        // Linger on with a zero timeout. For a handle below 0, only Close runs.
        linger hard{1, 0};
        setsockopt(handle, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    data.Close();
}

} // namespace tarnwick
