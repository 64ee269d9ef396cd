#pragma once
// The options dialog's working copy of the configuration: the options and the proxy list are
// copied when the dialog opens, edited there, checked, and put back only by Apply, which copies
// the values that changed (nothing else, so what the window changed meanwhile - sort state, the
// site-mode menu, the last site - stays), saves the proxy list, changes cipher keys with their
// stored secrets, and tells the window which parts changed. Dropping the copy ("取消") changes
// nothing.
#include "options/OptionKeys.h"
#include "store/TConfigManage.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarnwick {

// A value that cannot be applied: the page and key of its control and the message to show.
struct TOptionProblem {
    TOptionPage Page = TOptionPage::Normal;
    std::string Key; // the control's key, or "Proxy.Name", "Proxy.Host", "Proxy.User", "Proxy.Password"
    std::string Message;
};

// One proxy as the dialog's fields hold it.
struct TProxyFields {
    std::string Name;
    uint8_t Type = 2;
    std::string Host;
    int32_t Port = 1080;
    std::string User;
    std::string Password;
};

// The proxy list's choices ("无代理" first, then each proxy of the list), as the dialog shows them.
inline constexpr const char* ProxyTypeNames[] = {"无代理", "Socks4", "Socks5", "Http  代理"};
inline constexpr const char* NoProxyName = "无代理";

// The cipher keys that can change, each with what is stored with it.
enum class TCipherKey { Site, Favorite, Proxy, NetFavorite };

// What applying needs besides the configuration. Empty members are skipped.
struct TOptionsApplyHooks {
    // Re-enciphers what is stored with the key and records the new key (Config.ini is written);
    // raises when that failed, having left everything with the old key.
    std::function<void(TCipherKey key, const std::string& newKey)> ChangeKey;
    // The connection settings changed ([Connect], [Transfer], [Charset], [SSL], [Advance],
    // IsShowAllServerFile, or the proxy list, then "Proxy" is among the sections): give them to
    // the live session.
    std::function<void(const std::set<std::string>& sections)> ApplyConnection;
    // Anything the window shows changed: push the options into it again.
    std::function<void()> ApplyDisplay;
};

struct TApplyResult {
    bool Ok = false;
    std::optional<TOptionProblem> Problem; // validation refused the values
    std::string Error;                     // a cipher key could not be changed
    std::set<std::string> Sections;        // the sections whose values changed
    bool ProxiesChanged = false;
    bool ProxyFileSaved = true;
};

// The checks of the dialog, first failure wins. Ranges are checked for the values that differ
// from original (a stored value that no control could have made is left as it is); the other
// checks always.
std::optional<TOptionProblem> ValidateOptions(const TConfigOptions& options, const TConfigOptions& original,
                                              const TSetupProxy& proxies);
// One proxy's fields: name, host (not for type "无代理"), port and credentials that fit the file.
std::optional<TOptionProblem> ValidateProxyFields(const TProxyFields& fields);

class TOptionsEdit {
public:
    // live: the program's configuration. referencedProxyIds: the proxy ids stored sites,
    // favourites and tasks refer to (a new proxy never takes one of them). programFolder: where
    // the default sounds are.
    TOptionsEdit(TConfigManage& live, std::vector<int32_t> referencedProxyIds, std::string programFolder);

    TConfigOptions& Values() { return values_; }
    const TConfigOptions& Values() const { return values_; }
    const TSetupProxy& Proxies() const { return proxies_; }
    TConfigManage& Live() { return live_; }

    // "默认(D)": every option of the dialog's pages back to its default (cipher keys excepted:
    // they are changed on purpose, never by a reset), with the dialog's own choices for the
    // reconnect count, the passive address and MODE Z.
    void ResetToDefaults();

    std::optional<TOptionProblem> Validate() const;
    TApplyResult Apply(const TOptionsApplyHooks& hooks);
    // Whether anything differs from the configuration as it was copied or last applied.
    bool Changed() const;

    // The proxy list. Rows: 0 is "无代理", row i the (i-1)th proxy.
    int ProxyRowCount() const { return static_cast<int>(proxies_.size()) + 1; }
    TProxyFields ProxyRow(int row) const;
    int32_t ProxyRowId(int row) const;
    // Appends a new proxy (name "新代理服务器" + id, Socks5, port 1080) and returns its row.
    int AddProxy();
    // Stores the fields into a row; the problem when they cannot be stored.
    std::optional<TOptionProblem> SaveProxy(int row, const TProxyFields& fields);
    // "" when the row can go, else the message ("默认代理不能删除。").
    std::string CanDeleteProxy(int row) const;
    // Removes the row; returns the row to select (the one before it).
    int DeleteProxy(int row);
    // The proxy file of other installations: export the list, import appending with fresh ids.
    std::string ExportProxies(const std::string& path) const;
    bool ImportProxies(const std::string& path, std::string& message);

private:
    int32_t NewProxyId() const;

    TConfigManage& live_;
    std::vector<int32_t> referenced_;
    std::string programFolder_;
    TConfigOptions values_;
    TConfigOptions original_; // the live values as copied or last applied
    TSetupProxy proxies_;
    TSetupProxy originalProxies_;
};

bool operator==(const TSetupProxyItem& a, const TSetupProxyItem& b);

} // namespace tarnwick
