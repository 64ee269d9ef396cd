#pragma once
// Records of the site database: one SiteData row, a relation row, a search result, login data.
#include "common/DateTime.h"
#include "common/Modes.h"
#include "store/TDbQuery.h"
#include "store/TTrafficStatistics.h"

#include <cstdint>
#include <string>

namespace tarnwick {

struct SiteInfo {
    int32_t SiteID = 0;
    TSiteType SiteType = TSiteType::Site; // Site or Group
    std::string ServerName;
    std::string ServerAddr;
    std::string UserName;
    std::string Password; // clear in memory, enciphered at rest
    std::string LocalPath;
    TServerViewType ServerViewType = TServerViewType::RemotePath;
    int32_t ServerViewID = 0;
    std::string RemotePath;
    TBytes Options; // the SiteOptions blob; empty: none (stored as NULL)
    int32_t Port = 21;
    TDateTime BuildSiteDateTime = 0;
    TTrafficStatistics Traffic;
    TPasswordType PasswordType = TPasswordType::Plain;
};

struct TSiteRelationData {
    int32_t rIndex = 0;
    int32_t rLevel = 0;
    int32_t SiteID = 0;
    TSiteType SiteType = TSiteType::Site;
    std::string SiteName;
};

struct TSiteSearchResult {
    int32_t SiteID = 0;
    TSiteType SiteType = TSiteType::Site;
    std::string ServerName, ServerAddr, UserName;
    int32_t Port = 0;
    TDateTime BuildSiteDateTime = 0;
    std::string Note; // the note of the Option blob
};

struct TSiteLoginInfo {
    std::string ServerAddr;
    TPasswordType PasswordType = TPasswordType::Plain;
    int32_t ProxyServerID = -1;
    int32_t Port = 21;
    std::string Password;
    std::string UserName;
};

} // namespace tarnwick
