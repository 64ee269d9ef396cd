#pragma once
// The main window's own state around its one interactive session.
#include <cstdint>
#include <string>

#include "store/TTrafficStatistics.h"

namespace tarnwick {

// SiteType values of what is connected.
enum : int { kSiteTypeSite = 0, kSiteTypeFavorite = 3, kSiteTypeNone = 4, kSiteTypeTemporary = 5 };

struct TMainWindowState {
    int CurrentSiteType = kSiteTypeNone;
    int32_t CurrentSiteID = -1;
    std::string SiteDisplayName; // the connected site's name, shown at the root
    // Shown at the root instead of the server's system type: the sample site of the screenshots
    // has no server that could answer SYST.
    std::string SampleSystemType;
    std::string InitialRemoteDir; // listed after login
    bool SiteKeepAlive = false;
    int SiteKeepAliveCommand = 0;
    std::string ServerLocation;
    bool UserDisconnect = false; // only true while a reset asked for by the user runs
    bool QuitRequested = false;
    bool Closing = false;
    int ModalDepth = 0; // > 0 while a dialog runs inside a session event
    TTrafficStatistics SessionTraffic;
};

} // namespace tarnwick
