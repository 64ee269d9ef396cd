#pragma once
// An exported site file (".tsd"): the site database's layout, but SiteID is an ordinary column
// (the exported ids are kept) and there is no traffic record.
//
// Export files are created with ReadWrite; a file to import comes from somewhere else and is
// opened with ReadOnlyUntrusted (a private read-only copy; nothing is created or upgraded).
#include "store/TSiteFileMng.h"

namespace tarnwick {

class TSiteImportExportMng final : public TSiteFileMng {
public:
    explicit TSiteImportExportMng(const std::string& path, OpenMode mode = OpenMode::ReadWrite);

    void CreateTables() override;
    // True when the file holds the three tables of a site file.
    bool HasSiteTables();
    // Inserts the row with its own SiteID (password enciphered, empty Options as NULL).
    bool AddSiteKeepId(const SiteInfo& info);
};

} // namespace tarnwick
