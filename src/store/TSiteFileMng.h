#pragma once
// What the site database and an exported site file (".tsd") share: the version table, the
// relation rows of the tree and the SiteData rows with their enciphered passwords.
#include "common/Modes.h"
#include "store/PasswordCipher.h"
#include "store/SiteInfo.h"
#include "store/TDatabaseMng.h"

#include <vector>

namespace tarnwick {

class TSiteFileMng : public TDatabaseMng {
public:
    using TDatabaseMng::TDatabaseMng;

    void SetCipherKey(const std::string& key) { Key = key; }
    const std::string& CipherKey() const { return Key; }

    bool AddRelation(int32_t rIndex, int32_t rLevel, const std::string& siteName, TSiteType siteType,
                     int32_t siteId);
    // The relation rows in stored order; more than maxRows rows raise TStoreError.
    std::vector<TSiteRelationData> ReadRelations(size_t maxRows = 1000000);
    int32_t GetVersionNo(); // 0 when the version row is missing
    // "select * from SiteData where SiteID=:0". False when there is no such row (out untouched).
    // A damaged password raises TStoreError ("Invalid buffer size for decryption").
    bool GetSite(int32_t siteId, SiteInfo& out, bool withOptions = true, bool withTraffic = false);

protected:
    void CreateCommonTables(); // SiteVersion with its row, SiteRelation
    SiteInfo ReadSiteRow(const TDbQuery& q, bool withOptions, bool withTraffic) const;
    // Binds SiteType, ServerName, ServerAddr, UserName, PWD (enciphered), LocalPath, ServerViewType,
    // ServerViewID, RemotePath and Option (NULL when empty), in that order, from parameter first on.
    void BindSiteColumns(TDbQuery& q, int first, const SiteInfo& s) const;

private:
    std::string Key = DefaultSiteKey;
};

} // namespace tarnwick
