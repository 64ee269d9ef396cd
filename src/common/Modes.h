#pragma once
// The modes that the stores, the task files, the options and the URLs keep as small numbers. In
// code they are these enums; a number becomes a mode, and a mode a number, only where it is read
// from or written to its stored form. The values are the stored numbers.
#include <cstdint>
#include <optional>
#include <type_traits>

namespace tarnwick {

// How the control connection is secured.
enum class TSecurityMode : uint8_t {
    None = 0,     // plain FTP
    AuthSsl = 1,  // "AUTH SSL" on a plain connection, then "PBSZ 0" and "PROT P"
    Implicit = 2, // TLS from the first byte ("ftps://", port 990)
    AuthTls = 3,  // "AUTH TLS" on a plain connection ("ftpes://"), then "PBSZ 0" and "PROT P"
};

// What a site's or a favorite's password is: sent as it is, or the secret of a one-time password.
enum class TPasswordType : uint8_t {
    Plain = 0,  // "常规密码"
    OtpMd4 = 1, // "MD4(OTP S/KEY)"
    OtpMd5 = 2, // "MD5(OTP S/KEY)"
};

// How a session logs in: the password type of the site it connects to.
using TOtpMode = TPasswordType;

// How data connections are opened.
enum class TDataConnectionMode : uint8_t {
    Passive = 0, // "PASV": the client connects to the server
    Active = 1,  // "PORT": the server connects to the client
};

// What the server view shows after a login.
enum class TServerViewType : int32_t {
    RemotePath = 0, // the listing of the remote path
    View = 1,       // a saved view (snapshot), ServerViewID
};

// Where an id stored beside a site id comes from (the owner of a bookmark, a history entry or a
// snapshot, and what the window is connected to); also the kind of a node of the site tree. Wider
// than a byte: the history keeps the number it read, whatever it was.
enum class TSiteType : int32_t {
    Site = 0,     // "本地站点"
    Group = 1,    // "分组"
    Root = 2,     // "非站点分组"
    Favorite = 3, // "本地收藏夹"
    None = 4,     // "无": not connected
    Url = 5,      // "地址URL": a typed address
};

// How files are transferred.
enum class TTransferType : uint8_t {
    Binary = 0, // "TYPE I"
    Ascii = 1,  // "TYPE A"
};

// When file names are sent and read as UTF-8.
enum class TUtf8Mode : uint8_t {
    Never = 0,  // the legacy code page (or what the server's bytes look like)
    IfFeat = 1, // when FEAT lists UTF8
    Always = 2, // always, after "OPTS UTF8 ON"
};

// The stored number of a mode.
template <typename Mode> constexpr std::underlying_type_t<Mode> ToStored(Mode m) {
    static_assert(std::is_enum_v<Mode>);
    return static_cast<std::underlying_type_t<Mode>>(m);
}

// The mode a stored number names, or nothing when no mode has that number.
constexpr std::optional<TSecurityMode> SecurityModeFromStored(int64_t v) {
    if (v < 0 || v > 3)
        return std::nullopt;
    return static_cast<TSecurityMode>(v);
}

constexpr std::optional<TPasswordType> PasswordTypeFromStored(int64_t v) {
    if (v < 0 || v > 2)
        return std::nullopt;
    return static_cast<TPasswordType>(v);
}

// Whether a security mode secures the connection with TLS.
constexpr bool IsTls(TSecurityMode m) {
    return m == TSecurityMode::AuthSsl || m == TSecurityMode::Implicit || m == TSecurityMode::AuthTls;
}

// Whether a mode read from a stored number without checking is one of the named values.
constexpr bool IsKnown(TSecurityMode m) {
    return ToStored(m) <= 3;
}

constexpr bool IsKnown(TPasswordType m) {
    return ToStored(m) <= 2;
}

} // namespace tarnwick
