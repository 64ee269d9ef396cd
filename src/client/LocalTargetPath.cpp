#include "client/LocalTargetPath.h"

#include <filesystem>
#include <system_error>

namespace tarnwick {

namespace fs = std::filesystem;

std::string UnsafeLocalNameReason(std::string_view name) {
    if (name.empty())
        return "名称为空";
    if (name == "." || name == "..")
        return "名称不能是 \".\" 或 \"..\"";
    for (unsigned char c : name) {
        if (c == '/' || c == '\\')
            return "名称含有路径分隔符";
        if (c < 0x20 || c == 0x7F)
            return "名称含有控制字符";
    }
    return {};
}

std::string PrintableName(std::string_view name) {
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

bool IsInside(const fs::path& root, const fs::path& p) {
    auto r = root.begin(), re = root.end();
    auto i = p.begin(), ie = p.end();
    for (; r != re; ++r, ++i) {
        if (r->empty() && std::next(r) == re)
            break; // a trailing separator of the root
        if (i == ie || *i != *r)
            return false;
    }
    return true;
}

} // namespace

bool LocalPathStaysInside(const std::string& target, const std::string& path) {
    std::error_code ec;
    const fs::path root = fs::path(target).lexically_normal();
    const fs::path normal = fs::path(path).lexically_normal();
    if (!root.is_absolute() || !IsInside(root, normal))
        return false;
    // The deepest part that exists decides where a write really lands (a link planted in the
    // target folder earlier would otherwise lead out of it).
    fs::path existing = normal;
    while (!existing.empty() && !fs::exists(fs::symlink_status(existing, ec)))
        existing = existing.parent_path();
    const fs::path realRoot = fs::weakly_canonical(root, ec);
    if (ec)
        return false;
    // A link at the end is followed by the write as well; one that leads nowhere is refused, as
    // the write would create its target wherever it points.
    const bool link = fs::is_symlink(fs::symlink_status(existing, ec));
    const fs::path realExisting = link ? fs::canonical(existing, ec) : fs::weakly_canonical(existing, ec);
    if (ec)
        return false;
    return IsInside(realRoot, realExisting);
}

TLocalPathResult BuildLocalPath(const std::string& target, const std::vector<std::string>& names) {
    TLocalPathResult r;
    fs::path p = fs::path(target);
    for (const std::string& part : names) {
        if (std::string why = UnsafeLocalNameReason(part); !why.empty()) {
            r.Component = part;
            r.Reason = std::move(why);
            return r;
        }
        p /= part;
    }
    const std::string joined = p.lexically_normal().string();
    if (!LocalPathStaysInside(target, joined)) {
        r.Component = names.empty() ? std::string() : names.back();
        r.Reason = "路径超出目标文件夹";
        return r;
    }
    r.Ok = true;
    r.Path = joined;
    return r;
}

} // namespace tarnwick
