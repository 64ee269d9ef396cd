#pragma once
// Conditions on remote entries, shared by highlighting, the advanced selection, the quick search
// and the server search: a key (or several, split at ":"), a kind, a date range, a size range
// and whole-name matching. Plain functions over entry records and trees.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/DateTime.h"
#include "common/TFileAttr.h"
#include "store/TConfigOptions.h"

namespace tarnwick {

class TRemoteTree;
struct TRemoteNode;

// Kinds a condition accepts (the "文件类型" list).
enum : int { kSelectFilesOnly = 0, kSelectFoldersOnly = 1, kSelectBoth = 2 };

struct TFileSelectCondition {
    std::string Key;
    int FileType = kSelectBoth;
    std::vector<std::string> Roots; // folders the advanced selection works below
    bool IsDate = false;
    TDateTime BeginTime = 0;
    TDateTime EndTime = 0;
    bool IsSize = false;
    int64_t MinSize = 0;
    int64_t MaxSize = 0;
    bool WholeName = false;
};

// True when the entry fits the condition. multiKey: the key holds several keywords split at ":",
// any of which may match (highlighting). Ad rows never match.
bool MatchFileCondition(const TFileAttr& entry, const TFileSelectCondition& condition, bool multiKey);

// Byte ranges (start, length) of name covered by any of the ":"-separated keywords, compared
// without regard to case; sorted and merged. For painting only the matching parts of a name.
std::vector<std::pair<size_t, size_t>> KeywordRanges(std::string_view name, std::string_view keys);

// The highlight condition kept in the options.
TFileSelectCondition HighlightCondition(const TConfigOptions& options);
void StoreHighlightCondition(const TFileSelectCondition& condition, TConfigOptions& options);

// The nodes below the condition's root folders (not the roots themselves) that match, each once,
// in tree order. Roots that are not in the tree give nothing: the tree is not listed again.
std::vector<TRemoteNode*> SelectMatching(const TRemoteTree& tree, const TFileSelectCondition& condition);

// What the dialogs check on OK, in this order; Field tells which control the balloon points at.
enum class TConditionField { None, Folders, Date, MinSize, MaxSize };
struct TConditionCheck {
    TConditionField Field = TConditionField::None;
    std::string Message;
    bool Ok() const { return Field == TConditionField::None; }
};
// minText/maxText: the size boxes as typed (digits only); needFolders: the selection dialog.
TConditionCheck CheckConditionInput(const TFileSelectCondition& condition, const std::string& minText,
                                    const std::string& maxText, bool needFolders);

// One hit of a search.
struct TSearchResult {
    uint8_t Kind = kFileKindFile;
    std::string Name;
    std::string ParentPath;
    int64_t Size = 0;
    TDateTime Date = 0;
    std::string AttributeText;
    std::string Path() const;
};

// The quick search's condition: the key over the whole tree, any kind, no date or size limit.
TFileSelectCondition QuickSearchCondition(const std::string& key, bool wholeName);
// Every node of the tree (the root row aside) that matches, in tree order.
std::vector<TSearchResult> SearchTree(const TRemoteTree& tree, const TFileSelectCondition& condition);
// Caption of the result panel after a search, or while the server search still runs.
std::string SearchCaption(int count, const std::string& key, bool running);

// A key entered in the search box goes to the top of the history (moved there when present).
void AddToHistory(std::vector<std::string>& history, const std::string& key);

} // namespace tarnwick
