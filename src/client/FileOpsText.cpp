#include "client/FileOpsText.h"

#include "client/RemoteDisplay.h"
#include "client/TRemoteTree.h"
#include "common/StringUtils.h"

namespace tarnwick {

std::string PermissionFromBits(const TPermissionBits& bits) {
    int digits[3] = {0, 0, 0};
    for (int group = 0; group < 3; ++group)
        for (int i = 0; i < 3; ++i)
            if (bits[static_cast<size_t>(group * 3 + i)])
                digits[group] += 4 >> i;
    // Without leading zeros: 0, 44, 644.
    const int value = digits[0] * 100 + digits[1] * 10 + digits[2];
    return std::to_string(value);
}

std::string PermissionFromAttributes(std::string_view attributeText) {
    if (attributeText.size() < 10)
        return {};
    TPermissionBits bits{};
    for (size_t i = 0; i < 9; ++i)
        bits[i] = attributeText[i + 1] != '-';
    return PermissionFromBits(bits);
}

bool ValidPermissionText(std::string_view permission) {
    if (permission.empty() || permission.size() > 3)
        return false;
    for (char c : permission)
        if (c < '0' || c > '7')
            return false;
    return true;
}

TPermissionBits PermissionBits(std::string_view permission) {
    TPermissionBits bits{};
    if (!ValidPermissionText(permission))
        return bits;
    const std::string padded = std::string(3 - permission.size(), '0') + std::string(permission);
    for (size_t group = 0; group < 3; ++group) {
        const int digit = padded[group] - '0';
        for (size_t i = 0; i < 3; ++i)
            bits[group * 3 + i] = (digit & (4 >> i)) != 0;
    }
    return bits;
}

std::string PercentEncode(std::string_view text, bool keepSlash) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || (keepSlash && c == '/')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

namespace {
std::string UrlScheme(TSecurityMode security) {
    switch (security) {
    case TSecurityMode::Implicit:
        return "ftps://";
    case TSecurityMode::AuthSsl:
    case TSecurityMode::AuthTls:
        return "ftpes://";
    case TSecurityMode::None:
        break;
    }
    return "ftp://";
}
} // namespace

size_t FtpUrlSchemeLength(TSecurityMode security) {
    return UrlScheme(security).size();
}

std::string BuildFtpUrl(const std::string& host, const std::string& user, const std::string& password,
                        bool withLogin, int port, const std::string& path, TSecurityMode security) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (p.empty() || p[0] != '/')
        p.insert(p.begin(), '/');
    const int ownPort = security == TSecurityMode::Implicit ? 990 : 21;
    const std::string portPart = port == ownPort ? std::string() : ":" + std::to_string(port);
    std::string url = UrlScheme(security);
    if (withLogin && !EqualsNoCase(user, "anonymous"))
        url += PercentEncode(user, false) + ":" + PercentEncode(password, false) + "@";
    return url + host + portPart + PercentEncode(p, true);
}

std::string EncodeRemoteClipboard(const std::vector<std::string>& folders,
                                  const std::vector<std::string>& files) {
    std::string out;
    for (const std::string& f : files)
        out += "0" + f + "\r\n";
    for (const std::string& f : folders)
        out += "1" + f + "\r\n";
    return out;
}

std::vector<TClipboardEntry> DecodeRemoteClipboard(std::string_view data, int* refused) {
    // Far more lines than any selection; a larger block is not ours.
    constexpr size_t kMaxEntries = 100000;
    std::vector<TClipboardEntry> out;
    int bad = 0;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = data.find('\n', pos);
        if (end == std::string_view::npos)
            end = data.size();
        std::string_view line = data.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty())
            continue;
        const char kind = line[0];
        const std::string_view path = line.substr(1);
        if ((kind != '0' && kind != '1') || path.empty() || path[0] != '/' || ContainsControlChars(path) ||
            out.size() >= kMaxEntries) {
            ++bad;
            continue;
        }
        out.push_back({kind == '1', std::string(path)});
    }
    if (refused)
        *refused = bad;
    return out;
}

std::string DeleteSummary(const std::vector<std::string>& folders, const std::vector<std::string>& files) {
    std::string text;
    if (!files.empty() && files.size() <= 10) {
        text += "有以下文件被删除:\r\n";
        for (const std::string& f : files)
            text += f + "\r\n";
        text += "\r\n";
    } else if (files.size() > 10) {
        text += "有 " + std::to_string(files.size()) + " 个文件被删除;\r\n\r\n";
    }
    if (!folders.empty() && folders.size() <= 10) {
        text += "通过智能目录过滤后，有以下目录被删除:\r\n";
        for (const std::string& f : folders)
            text += f + "\r\n";
        text += "\r\n";
    } else if (folders.size() > 10) {
        text += "有 " + std::to_string(folders.size()) + " 个目录被删除;\r\n\r\n";
    }
    return text;
}

namespace {

bool Exported(const TRemoteNode& node, bool foldersOnly) {
    if (node.Attr.Kind == kFileKindDirectory)
        return true;
    return !foldersOnly && node.Attr.Kind == kFileKindFile;
}

bool HasNextSibling(const TRemoteNode* node, bool foldersOnly) {
    if (!node->Parent)
        return false;
    const auto& siblings = node->Parent->Children;
    for (size_t i = static_cast<size_t>(node->Row()) + 1; i < siblings.size(); ++i)
        if (Exported(*siblings[i], foldersOnly))
            return true;
    return false;
}

void ExportNode(const TRemoteNode* node, const TRemoteNode* start, bool foldersOnly, std::string& out) {
    // The prefix, built from the node up to the start's level.
    std::string prefix;
    if (node != start) {
        prefix = HasNextSibling(node, foldersOnly) ? "├" : "└";
        for (const TRemoteNode* a = node->Parent; a && a != start; a = a->Parent)
            prefix = (HasNextSibling(a, foldersOnly) ? "│" : "\u3000") + prefix;
    }
    if (node->Attr.Kind == kFileKindDirectory) {
        const TSubNodeInfo info = ComputeSubNodeInfo(*node);
        out += Format("%s%s(%d folders, %d files, %s)", prefix.c_str(), (node->Attr.Name + "\t").c_str(),
                      info.Folders, info.Files, FormatSize(info.FileBytes).c_str());
    } else {
        out += prefix + node->Attr.Name + "\t" + FormatSize(node->Attr.Size);
    }
    out += "\r\n";
    for (const auto& child : node->Children)
        if (Exported(*child, foldersOnly))
            ExportNode(child.get(), start, foldersOnly, out);
}

} // namespace

std::string ExportTree(const TRemoteTree&, const TRemoteNode* start, bool foldersOnly) {
    std::string out;
    if (start && Exported(*start, false))
        ExportNode(start, start, foldersOnly, out);
    return out;
}

} // namespace tarnwick
