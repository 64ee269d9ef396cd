#pragma once
// What a connection is made to: a stored site, a local favourite, a background task or an address
// typed by the user. One value, checked in one place, set up onto a session in one place
// (SessionSetup.h) for the window, tarnwick-cli, tasks and the tools.
#include "common/Modes.h"
#include "store/TSiteOptions.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwick {

struct SiteInfo;
struct FavoriteInfo;

enum class TTargetKind : uint8_t { Site, Favorite, Task, Address };

struct TConnectTarget {
    TTargetKind Kind = TTargetKind::Address;
    int32_t Id = -1; // the site's, favourite's or task's id
    std::string Name;
    std::string Host;
    int32_t Port = 21;
    std::string User;
    std::string Password;
    TOtpMode OtpMode = TOtpMode::Plain;
    std::string LocalPath;
    std::string RemotePath; // the folder to open first ("" for the login folder)
    // Sites bring their own options; every other target uses the program-wide ones with this proxy
    // (-1 or 0: none).
    std::optional<TSiteOptions> SiteOptions;
    int32_t ProxyId = -1;
};

enum class TTargetProblem : uint8_t { None, NoAddress, NoPort, NoUser };

// What is missing before the target can be connected: the address (blank after trimming), a port
// in 1-65535 or the user name (blank after trimming).
TTargetProblem CheckTarget(const TConnectTarget& target);
// The message for a problem, worded for where the target is stored ("" for None).
std::string TargetProblemText(TTargetKind kind, TTargetProblem problem);
// Both together: "" when the target can be connected.
std::string ValidateTarget(const TConnectTarget& target);

// Stored records as targets. Host is trimmed; a one-time-password mode out of range is plain.
TConnectTarget TargetFromSite(const SiteInfo& site);
TConnectTarget TargetFromFavorite(const FavoriteInfo& favorite);

// The fields every stored record shares (ServerName, ServerAddr, Port, UserName, Password,
// PasswordType, LocalPath, RemotePath), for records of other layers that carry the same names.
std::string TrimmedHost(const std::string& address);
template <typename Record> TConnectTarget TargetFromRecord(TTargetKind kind, int32_t id, const Record& r) {
    TConnectTarget t;
    t.Kind = kind;
    t.Id = id;
    t.Name = r.ServerName;
    t.Host = TrimmedHost(r.ServerAddr);
    t.Port = r.Port;
    t.User = r.UserName;
    t.Password = r.Password;
    t.OtpMode = IsKnown(r.PasswordType) ? r.PasswordType : TPasswordType::Plain;
    t.LocalPath = r.LocalPath;
    t.RemotePath = r.RemotePath;
    return t;
}

} // namespace tarnwick
