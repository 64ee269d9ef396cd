#pragma once
// The one configuration object: every option of "Config/Config.ini" (TConfigOptions), the window
// layout of "Config/LayerConfig.ini" and the proxy list of "Config/ProxyConfig.pcf".
// Missing files or keys give the defaults. Writing is atomic and keeps keys of other sections.
#include "store/LayoutState.h"
#include "store/TConfigOptions.h"
#include "store/TSetupProxy.h"

#include <string>
#include <variant>
#include <vector>

namespace tarnwick {

// One key of Config.ini and the option it holds; ConfigKeys() lists every key in file order, the
// connection settings taken from their field table.
using TConfigMember =
    std::variant<int32_t TConfigOptions::*, int64_t TConfigOptions::*, bool TConfigOptions::*,
                 std::string TConfigOptions::*, double TConfigOptions::*>;
struct TConfigKey {
    const char* Section;
    const char* Key;
    bool ViewState; // [Option], [Visible], [LocalView]: read and written with the view state
    TConfigMember Member;
};
const std::vector<TConfigKey>& ConfigKeys();

class TConfigManage : public TConfigOptions {
public:
    // Folders default to the program folder's "Config" and the program folder itself.
    explicit TConfigManage(const std::string& configFolder = "", const std::string& programFolder = "");

    void ResetDefaults(); // every option back to the defaults of a fresh installation

    // Config.ini without [Option], [Visible] and [LocalView]; then the proxy list.
    void LoadOptions();
    bool SaveOptions();
    // [Option], [Visible], [LocalView] of Config.ini.
    void LoadViewState();
    bool SaveViewState();
    // LayerConfig.ini; saving happens only when IsExitAutoSaveLayerout is on.
    void LoadLayout();
    bool SaveLayout();

    // The proxy list. Loading a file of another version or a damaged file keeps the list empty
    // and leaves the text to show in ProxyListMessage (empty otherwise).
    bool LoadProxyList();
    bool SaveProxyList(); // false when the file could not be written (skipped silently by callers)
    const TSetupProxyItem* FindProxy(int32_t id) const;
    // An id no proxy has and nothing refers to: 1 + the largest of the list's ids, of the ids in
    // referencedIds (sites, favourites, tasks) and of the address verification's proxy id.
    int32_t NewProxyId(const std::vector<int32_t>& referencedIds) const;
    // Export of the options dialog (file mode 0600); import appends every record with a fresh id.
    bool ExportProxyFile(const std::string& path, const TSetupProxy& list) const;
    bool ImportProxyFile(const std::string& path, const std::vector<int32_t>& referencedIds,
                         std::string& message);

    std::string ConfigIniPath() const { return ConfigDir + "/Config.ini"; }
    std::string LayerConfigIniPath() const { return ConfigDir + "/LayerConfig.ini"; }
    std::string ProxyFilePath() const { return ConfigDir + "/ProxyConfig.pcf"; }

    TSetupProxy ProxyList;
    TLayoutState Layout;
    std::string ProxyListMessage;

private:
    void LoadSections(bool viewState);
    bool SaveSections(bool viewState);

    std::string ConfigDir;
    std::string ProgramDir;
};

} // namespace tarnwick
