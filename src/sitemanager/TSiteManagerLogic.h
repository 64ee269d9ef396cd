#pragma once
// What the site manager and the favourites dialog do, without any window: the field checks with
// their messages, the ranges of the option pages, the edit copy of a site (to ask about unsaved
// changes), the edits of the site tree against the stores, the search and its remembered texts.
#include "common/Modes.h"
#include "store/SiteInfo.h"
#include "store/TSiteDatabaseMng.h"
#include "store/TSiteOptions.h"
#include "store/TSiteTree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class TStores;

// The editor field a check failed at.
enum class TSiteField : uint8_t { None, Name, Port, Address, User, Password, Note };

struct TSiteFieldProblem {
    TSiteField Field = TSiteField::None;
    std::string Message;
    explicit operator bool() const { return Field != TSiteField::None; }
};

// The editor's texts as typed.
struct TSiteFieldsInput {
    std::string Name, Port, Address, User, Password, Note;
};

enum class TCheckPurpose : uint8_t { Save, Login };

// The site manager's check before "保存" and "登录"; selectedType is the selected node's SiteType
// (a group or the root is checked for its name only).
TSiteFieldProblem ValidateSiteFields(const TSiteFieldsInput& in, TSiteType selectedType,
                                     TCheckPurpose purpose);
// The favourites dialog's check (its own messages).
TSiteFieldProblem ValidateFavoriteFields(const TSiteFieldsInput& in);

// The characters no address (nor favourite name) may hold, and the message naming them.
inline constexpr std::string_view IllegalAddressChars = "|\"'/\\<>";
std::string IllegalCharsMessage();

// The range of a numeric field of the option pages, by its key in the connection field table.
struct TSpinRange {
    int32_t Min = 0, Max = 0;
};
std::optional<TSpinRange> SiteOptionRange(std::string_view key);
// Puts every numeric field into its range (a stored value out of range shows as the nearest bound).
void ClampToRanges(TSiteOptions& options);

// What the editor holds for one site; two copies compare equal when nothing would be saved.
struct TSiteEdit {
    SiteInfo Site;
    TSiteOptions Options;
};
bool SameEdit(const TSiteEdit& a, const TSiteEdit& b);
// The question when a changed site is about to be left.
std::string UnsavedChangesQuestion(const std::string& name);

// The edits of the site tree. Every change is one transaction of the site database (a deletion
// reaches the dependents' files too, all or nothing); on a failure the tree is put back as it
// was and TStoreError is raised.
class TSiteTreeEditor {
public:
    explicit TSiteTreeEditor(TStores& stores);

    bool VersionOk();
    void Load();
    TSiteTree& Tree() { return tree_; }

    // Where a new node goes for the selected node: the node itself when it is the root or a group,
    // else the site's group.
    static TSiteTreeNode* NewNodeParent(TSiteTreeNode* selected);
    // A group (first child) or a site with the defaults (last child) below NewNodeParent; nullptr
    // when the trimmed name is empty. The name is stored as typed.
    TSiteTreeNode* CreateGroup(TSiteTreeNode* selected, const std::string& name);
    TSiteTreeNode* CreateSite(TSiteTreeNode* selected, const std::string& name);
    bool Rename(TSiteTreeNode* node, const std::string& name);
    // Saves a site's edit copy (name, login, paths, options) and renames its node.
    bool SaveSite(TSiteTreeNode* node, const TSiteEdit& edit);
    // False when the target is refused by the drop rule.
    bool Move(TSiteTreeNode* node, TSiteTreeNode* target);
    // The node with everything below it and every site's bookmarks, snapshots, cases and history.
    bool Delete(TSiteTreeNode* node);

    std::vector<TSiteSearchResult> Search(TSiteDatabaseMng::TSearchField field, const std::string& text,
                                          bool useDates, TDateTime from, TDateTime to);

private:
    TSiteTreeNode* Create(TSiteTreeNode* selected, const std::string& name, bool group);
    TStores& stores_;
    TSiteTree tree_;
};

// The remembered search texts ("Config/sskf.dat", one per line, newest first).
class TSearchTexts {
public:
    void Load(const std::string& path);
    bool Save(const std::string& path) const;
    // A non-empty text not in the list yet goes to its top.
    void Remember(const std::string& text);
    const std::vector<std::string>& Items() const { return items_; }

private:
    std::vector<std::string> items_;
};

// "搜索结果: 站点 %d 个, 分组 %d 个"
std::string SearchStatusText(const std::vector<TSiteSearchResult>& results);

} // namespace tarnwick
