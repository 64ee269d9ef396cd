#pragma once
// The main window's own state around its one interactive session.
#include <cstdint>
#include <string>

#include "common/Modes.h"
#include "store/TTrafficStatistics.h"

namespace tarnwick {

struct TMainWindowState {
    TSiteType CurrentSiteType = TSiteType::None; // of what is connected; Url for a typed address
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
