#pragma once
// Fakes of the window's surface, prompts and stores: they record what the logic asked for, and
// answer questions from scripted values.
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowSurface.h"
#include "mainwindow/UiPrompts.h"
#include "mainwindow/connection/TConnectStores.h"
#include "support/TestEnv.h"

namespace tarnwick::test {

// Points TARNWICK_HOME at a fresh folder for the lifetime of the object.
struct ScopedHome {
    std::string Path = MakeTempDir("tarnwick-mw-");
    ScopedHome() { setenv("TARNWICK_HOME", Path.c_str(), 1); }
    ~ScopedHome() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
};

struct FakeSurface : TMainWindowSurface {
    std::vector<std::pair<std::string, TLogColour>> Log;
    std::map<int, std::string> Panels;
    std::map<int, bool> Icons;
    std::string Title, Traffic, Selection, Path = "-", QueueHeader, HistoryText, ProgressCaption;
    bool SpeedTimer = false, AnimationTimer = false, KeepAlive = false, AdRows = true, SiteMenus = false;
    bool StoredItems = false;
    int KeepAliveMs = 0, RowMarkWidth = 0, AddressCleared = 0, HostListRefills = 0, FolderListRefills = 0;
    std::deque<std::function<void()>> Posted;

    void AppendLog(const std::string& line, TLogColour colour, bool) override {
        Log.emplace_back(line, colour);
    }
    void SetStatusText(const std::string& text) override { Panels[0] = text; }
    void SetStatusPanel(int panel, const std::string& text) override { Panels[panel] = text; }
    void ShowStatusIcon(int panel, bool shown) override { Icons[panel] = shown; }
    void SetProgress(int64_t, int64_t, int64_t, const std::string& caption) override {
        ProgressCaption = caption;
    }
    void SetWindowTitle(const std::string& title) override { Title = title; }
    void SetSpeedTimer(bool on) override { SpeedTimer = on; }
    void SetAnimationTimer(bool on) override { AnimationTimer = on; }
    void SetKeepAliveTimer(bool on, int ms) override {
        KeepAlive = on;
        KeepAliveMs = ms;
    }
    void SetTrafficLabel(const std::string& text) override { Traffic = text; }
    void SetSelectionLabel(const std::string& text) override { Selection = text; }
    void SetPathLabel(const std::string& path) override { Path = path; }
    void SetQueueHeader(const std::string& text) override { QueueHeader = text; }
    void QueueChanged() override {}
    void ClearAddressBoxes() override { ++AddressCleared; }
    void RefillHostList() override { ++HostListRefills; }
    void RefillFavoritesMenu() override {}
    void SetStoredSiteItemsEnabled(bool enabled) override { StoredItems = enabled; }
    void SetHistoryMenuText(const std::string& text) override { HistoryText = text; }
    void SetSiteMenus(bool loggedIn) override { SiteMenus = loggedIn; }
    void LocalGoTo(const std::string&) override {}
    void SetAdRowsMode(bool notConnected) override { AdRows = notConnected; }
    void FocusNode(int, TRemoteNode*, bool) override {}
    void SetExpanded(int, TRemoteNode*, bool) override {}
    void FolderListChanged() override { ++FolderListRefills; }
    void RowMarkWidthChanged(int width) override { RowMarkWidth = width; }
    void RootChanged() override {}
    void HidePathHint() override {}
    void ListingProgress(const std::string&, int64_t) override {}
    void ClearTransferResultsIfHidden() override {}
    void Post(std::function<void()> fn) override { Posted.push_back(std::move(fn)); }

    // Runs the window's posted messages, including those they post.
    void RunPosted() {
        while (!Posted.empty()) {
            auto fn = std::move(Posted.front());
            Posted.pop_front();
            fn();
        }
    }
    bool LogContains(const std::string& text) const {
        for (const auto& [line, colour] : Log)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

struct FakePrompts : UiPrompts {
    std::vector<std::string> Infos, Questions, Balloons, Trays;
    std::vector<TUiControl> BalloonControls;
    bool Answer = false;           // for AskYesNo
    bool AcceptCertificate = true; // for CertificateDialog
    std::vector<TCertificateView> Certificates;
    bool ReloginOk = false;
    TReloginData Relogin;
    int ReloginShown = 0;
    std::string TextAnswer;
    bool TextOk = true;

    void InfoBox(const std::string& text, const std::string&) override { Infos.push_back(text); }
    bool AskYesNo(const std::string& text, const std::string&) override {
        Questions.push_back(text);
        return Answer;
    }
    void ControlBalloon(TUiControl control, const std::string& text, int, bool, const std::string&) override {
        Balloons.push_back(text);
        BalloonControls.push_back(control);
    }
    void TrayBalloon(const std::string& title, const std::string&, int, int) override {
        Trays.push_back(title);
    }
    bool CertificateDialog(const TCertificateView& c) override {
        Certificates.push_back(c);
        return AcceptCertificate;
    }
    bool ReloginDialog(TReloginData& data) override {
        ++ReloginShown;
        if (ReloginOk)
            data = Relogin;
        return ReloginOk;
    }
    bool AskText(const std::string&, const std::string&, std::string& text) override {
        text = TextAnswer;
        return TextOk;
    }
};

// Favourites and sites in memory; options applied as plain settings.
struct FakeStores : TConnectStores {
    std::map<int32_t, TFavoriteRecord> Favorites;
    std::map<int32_t, TSiteRecord> Sites;
    std::map<int32_t, TTrafficStatistics> SavedFavoriteTraffic, SavedSiteTraffic;
    TSiteKeepAlive SiteKeepAlive;
    int32_t LastLoginSiteID = 0;
    int GlobalApplied = 0, SiteApplied = 0;
    // Connection settings the tests want (short timeouts, no retries).
    std::function<void(TQFtpClient&)> Settings = [](TQFtpClient& s) {
        s.ReconnectCount = 0;
        s.ConnectTimeout = 5;
        s.CommandTimeout = 20;
        s.AutoReconnect = false;
    };

    std::optional<TFavoriteRecord> GetFavorite(int32_t id) override {
        auto it = Favorites.find(id);
        if (it == Favorites.end())
            return std::nullopt;
        return it->second;
    }
    std::optional<std::pair<int32_t, std::string>> FindFavorite(const std::string& address, int32_t port,
                                                                const std::string& user) override {
        for (const auto& [id, f] : Favorites)
            if (f.ServerAddr == address && f.Port == port && f.UserName == user)
                return std::make_pair(id, f.Password);
        return std::nullopt;
    }
    void SetFavoritePassword(int32_t id, const std::string& password) override {
        Favorites[id].Password = password;
    }
    int32_t AddFavorite(const TFavoriteRecord& favorite) override {
        const int32_t id = Favorites.empty() ? 1 : Favorites.rbegin()->first + 1;
        Favorites[id] = favorite;
        Favorites[id].ID = id;
        return id;
    }
    void SaveFavoriteTraffic(int32_t id, const TTrafficStatistics& t) override {
        SavedFavoriteTraffic[id] = t;
    }
    std::vector<std::pair<int32_t, std::string>> FavoriteHosts() override {
        std::vector<std::pair<int32_t, std::string>> out;
        for (const auto& [id, f] : Favorites)
            out.emplace_back(id, f.ServerAddr);
        return out;
    }
    std::vector<std::pair<int32_t, std::string>> FavoriteNames() override {
        std::vector<std::pair<int32_t, std::string>> out;
        for (const auto& [id, f] : Favorites)
            out.emplace_back(id, f.ServerName);
        return out;
    }
    bool FavoriteExists(const std::string& a, const std::string& u, const std::string& p) override {
        for (const auto& [id, f] : Favorites)
            if (f.ServerAddr == a && f.UserName == u && f.Password == p)
                return true;
        return false;
    }
    std::vector<std::pair<int32_t, std::string>> ProxyNames() override { return {}; }
    std::optional<TSiteRecord> GetSite(int32_t id) override {
        auto it = Sites.find(id);
        if (it == Sites.end())
            return std::nullopt;
        return it->second;
    }
    void SaveSiteTraffic(int32_t id, const TTrafficStatistics& t) override { SavedSiteTraffic[id] = t; }
    void SetLastLoginSiteID(int32_t id) override { LastLoginSiteID = id; }
    TKeepAliveSetting SetupSession(TQFtpClient& session, const TConnectTarget& target) override {
        ApplyTargetLogin(session, target);
        ++(target.SiteOptions ? SiteApplied : GlobalApplied);
        Settings(session);
        return target.SiteOptions ? SiteKeepAlive : TKeepAliveSetting();
    }
};

} // namespace tarnwick::test
