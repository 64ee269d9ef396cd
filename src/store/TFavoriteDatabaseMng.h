#pragma once
// "DB/Favorite.db": the local favourites, a flat list of servers that connect with the global
// options and their own proxy. Passwords are enciphered with the favourite key.
#include "common/DateTime.h"
#include "common/Modes.h"
#include "store/PasswordCipher.h"
#include "store/TDatabaseMng.h"
#include "store/TSiteTree.h"
#include "store/TTrafficStatistics.h"

#include <utility>
#include <vector>

namespace tarnwick {

struct FavoriteInfo {
    int32_t ID = 0;
    std::string ServerName;
    std::string ServerAddr;
    std::string UserName;
    std::string Password; // clear in memory
    std::string LocalPath;
    std::string RemotePath;
    TServerViewType ServerViewType = TServerViewType::RemotePath;
    int32_t ServerViewID = -1;
    int32_t ProxyServerID = -1; // -1 or 0: none
    int32_t Port = 21;
    TDateTime CreateDatetime = 0;
    TTrafficStatistics Traffic;
    TPasswordType PasswordType = TPasswordType::Plain;
    // The TLS choice remembered for this favourite: -1 follow the options, else the session's
    // security mode (0 none, 1 AUTH SSL, 2 implicit, 3 AUTH TLS).
    std::optional<TSecurityMode> SecurityMode; // none: as the options say
};

struct TFavoriteLoginInfo {
    std::string ServerAddr;
    TPasswordType PasswordType = TPasswordType::Plain;
    int32_t ProxyServerID = -1;
    int32_t Port = 21;
    std::string Password;
    std::string UserName;
};

// (id, text) pairs in the order the lists show them.
using TIdTextList = std::vector<std::pair<int32_t, std::string>>;

class TFavoriteDatabaseMng final : public TDatabaseMng {
public:
    explicit TFavoriteDatabaseMng(const std::string& path);

    void CreateTables() override;
    void SetCipherKey(const std::string& key) { Key = key; }
    const std::string& CipherKey() const { return Key; }

    // Inserts a favourite (the ID of info is ignored) and returns the new id.
    int32_t AddLocalFavorite(const FavoriteInfo& info);
    // Writes every field but CreateDatetime and the traffic record.
    bool UpdateLocalFavorite(const FavoriteInfo& info);
    bool DeleteLocalFavorite(int32_t id);
    // False when there is no such row (out untouched).
    bool GetLocalFavorite(int32_t id, FavoriteInfo& out, bool withTraffic = false);
    bool GetLocalFavoriteLogin(int32_t id, TFavoriteLoginInfo& out);
    // The first favourite with that address, port and user: its id and clear password.
    bool FindLocalFavorite(const std::string& serverAddr, int32_t port, const std::string& userName,
                           int32_t& id, std::string& password);
    bool LocalFavoriteExists(const std::string& serverAddr, int32_t port, const std::string& userName,
                             const std::string& password);
    // Adds (address as name, proxy 0, created now) unless address, port and user are known.
    bool AddLocalFavoriteFromAddress(const std::string& serverAddr, int32_t port, const std::string& userName,
                                     const std::string& password);
    bool SetLocalFavoritePassword(int32_t id, const std::string& password);
    // The remembered TLS choice (-1: follow the options); a value out of range is stored as -1.
    bool SetLocalFavoriteSecurityMode(int32_t id, std::optional<TSecurityMode> mode);
    bool SaveLocalFavoriteTraffic(int32_t id, const TTrafficStatistics& traffic);
    TIdTextList ListLocalFavoriteNames(); // newest first
    TIdTextList ListLocalFavoriteHosts(); // ascending by address
    // "ServerName|ftp://user:password@host[:port]" per favourite, newest first; the password is the
    // stored enciphered text when asked for, else the clear one.
    TIdTextList ListLocalFavoriteLines(bool encipheredPasswords);
    int32_t MaxLocalFavoriteID(); // -1 when there is none
    // The root "Tarnwick 本地收藏夹" (-1, 2) with every favourite (ID, 3) below it, newest first.
    void LoadFavoriteTree(TSiteTree& tree);

    // The proxy ids the favourites name.
    std::vector<int32_t> ProxyIdsInUse();

    // Re-enciphers every stored password after the favourite key changed (one transaction).
    void ChangeCipherKey(const std::string& newKey);

private:
    std::string Key = DefaultFavoriteKey;
};

inline constexpr const char* FavoriteTreeRootText = "Tarnwick 本地收藏夹";

// An ftp URL with the login part and no path; user and password are percent-encoded where they
// hold characters that would change how the URL splits.
std::string BuildLoginUrl(const std::string& host, const std::string& user, const std::string& password,
                          int port);

} // namespace tarnwick
