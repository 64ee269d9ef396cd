#pragma once
// "DB/History.db": the last uploads, downloads, edits and deletions made on stored sites and
// favourites, each with its file and folder lists, its target folder and a one-line summary.
#include "common/DateTime.h"
#include "common/Modes.h"
#include "store/TDatabaseMng.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick {

// Operation types of a history entry.
enum : int { kHistoryUpload = 0, kHistoryDownload = 1, kHistoryEdit = 4, kHistoryDelete = 5 };

// The target text of a deletion (it has none; the column is never empty).
inline constexpr const char* kHistoryDeleteTarget = "c:\\";

struct THistoryRecord {
    int32_t ID = 0;
    int32_t SiteID = 0;
    TSiteType SiteType = TSiteType::Site;
    int OperatorType = 0;
    TDateTime ModifyDatetime = 0;
    std::vector<std::string> FileList;
    std::vector<std::string> DirList;
    bool HasFileList = false; // the column is not NULL
    bool HasDirList = false;
    std::string DestDir;
    std::string Note;
};

// The stored text of a list: one path a line, each line ended by CR LF; "" for none.
std::string HistoryListText(const std::vector<std::string>& paths);
// Back from the stored text (empty lines are dropped).
std::vector<std::string> HistoryListFromText(const std::string& text);
// Short(x): a text of fewer than 24 UTF-16 units stays, a longer one becomes its first 10 and last
// 10 units around "...", never splitting a character.
std::string ShortHistoryText(const std::string& text);
// The summary shown as the menu caption of an entry.
std::string RenderHistoryNote(int operatorType, const std::vector<std::string>& folders,
                              const std::vector<std::string>& files, const std::string& destDir);

class THistoryMng : public TDatabaseMng {
public:
    explicit THistoryMng(const std::string& path) : TDatabaseMng(path) { THistoryMng::CreateTables(); }
    void CreateTables() override;

    // A new entry stamped now; an edit without files stores nothing and gives false.
    bool AddHistory(int32_t siteId, TSiteType siteType, const std::string& destDir,
                    const std::vector<std::string>& dirList, const std::vector<std::string>& fileList,
                    int operatorType, TDateTime now);
    // The entry with the same owner, type, target and list texts ("" for an absent list).
    bool LookupHistory(int32_t siteId, TSiteType siteType, const std::string& destDir,
                       const std::string& dirText, const std::string& fileText, int operatorType,
                       int32_t& id);
    bool TouchHistory(int32_t id, TDateTime time);
    // False when the entry is gone.
    bool ReadHistory(int32_t id, THistoryRecord& record);
    bool DeleteHistory(int32_t id);
    // The history of a site or favourite, when the owner is deleted.
    bool DeleteSiteHistory(int32_t siteId, TSiteType siteType);
    // The entries of one owner, the most recently used first.
    std::vector<THistoryRecord> ListHistory(int32_t siteId, TSiteType siteType);
    // Every entry, grouped by owner, the most recently used first within one.
    std::vector<THistoryRecord> ListAllHistory();
};

} // namespace tarnwick
