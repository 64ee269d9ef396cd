/*
 * Matches remote entries against a selection condition and applies it to trees, captions and
 * search history. MatchFileCondition is the one test: it checks kind, then the inclusive date and
 * size ranges, then the key or keywords. SelectMatching and SearchTree walk a TRemoteTree and
 * collect the nodes it accepts, while KeywordRanges finds which bytes of a name to paint.
 * HighlightCondition and StoreHighlightCondition copy the highlight condition to and from the
 * options, and CheckConditionInput checks a dialog's fields first.
 */
#include "client/TFileSelectCondition.h"

#include <algorithm>

#include "client/RemotePath.h"
#include "client/TRemoteTree.h"
#include "common/StringUtils.h"

namespace tarnwick {

namespace {

// Names are UTF-8: only ASCII letters have a case to ignore; other bytes compare as they are,
// so a match never starts or ends inside a multi-byte character of an equal text.
size_t FindNoCase(std::string_view text, std::string_view key, size_t from = 0) {
    // An empty key, or one longer than the text, finds nothing; both strings are lowered again on
    // every call.
    if (key.empty() || key.size() > text.size())
        return std::string_view::npos;
    const std::string lowText = ToLowerAscii(text), lowKey = ToLowerAscii(key);
    return lowText.find(lowKey, from);
}

// Splits at ':' and drops empty parts: "ab::c:" gives "ab" and "c", while an empty text or one of
// only colons gives no keyword at all.
std::vector<std::string_view> Keywords(std::string_view keys) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // The <= lets the piece after the last colon be read; start then passes the size and the loop
    // ends.
    while (start <= keys.size()) {
        size_t end = keys.find(':', start);
        if (end == std::string_view::npos)
            end = keys.size();
        if (end > start)
            parts.push_back(keys.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Any kind other than file or directory is rejected, whatever FileType says.
bool KindFits(uint8_t kind, int fileType) {
    if (kind == kFileKindFile)
        return fileType == kSelectFilesOnly || fileType == kSelectBoth;
    if (kind == kFileKindDirectory)
        return fileType == kSelectFoldersOnly || fileType == kSelectBoth;
    return false;
}

bool IsDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

bool MatchFileCondition(const TFileAttr& entry, const TFileSelectCondition& c, bool multiKey) {
    if (!KindFits(entry.Kind, c.FileType))
        return false;
    // Tests run kind, date, size, then key, and both ranges include their bounds.
    if (c.IsDate && (entry.Date < c.BeginTime || entry.Date > c.EndTime))
        return false;
    if (c.IsSize && (entry.Size < c.MinSize || entry.Size > c.MaxSize))
        return false;
    const std::vector<std::string_view> keys =
        multiKey ? Keywords(c.Key) : std::vector<std::string_view>{std::string_view(c.Key)};
    // No keyword (an empty key, or with multiKey one made only of colons) puts no limit on the
    // name; without multiKey the whole key is one keyword, colons included.
    if (keys.empty() || (keys.size() == 1 && keys[0].empty()))
        return true;
    for (std::string_view key : keys) {
        if (c.WholeName ? EqualsNoCase(entry.Name, key) : FindNoCase(entry.Name, key) != std::string::npos)
            return true;
    }
    return false;
}

std::vector<std::pair<size_t, size_t>> KeywordRanges(std::string_view name, std::string_view keys) {
    std::vector<std::pair<size_t, size_t>> ranges;
    // Searching again from at + 1 finds overlapping hits: "aa" in "aaa" gives (0,2) and (1,2).
    for (std::string_view key : Keywords(keys))
        for (size_t at = FindNoCase(name, key); at != std::string::npos; at = FindNoCase(name, key, at + 1))
            ranges.emplace_back(at, key.size());
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<size_t, size_t>> merged;
    for (const auto& r : ranges) {
        // The <= also joins ranges that only touch: sorted (0,2) and (1,2) merge to (0,3), and a
        // following (3,1) extends that to (0,4).
        if (!merged.empty() && r.first <= merged.back().first + merged.back().second) {
            const size_t end = std::max(merged.back().first + merged.back().second, r.first + r.second);
            merged.back().second = end - merged.back().first;
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

TFileSelectCondition HighlightCondition(const TConfigOptions& o) {
    TFileSelectCondition c;
    c.Key = o.FindKey;
    // A stored type outside 0..2 is clamped here, but StoreHighlightCondition writes the
    // condition's value back unchanged.
    c.FileType = std::clamp(o.FileSelectType, 0, 2);
    c.IsDate = o.IsDate;
    c.BeginTime = o.BeginDateTime;
    c.EndTime = o.EndDateTime;
    c.IsSize = o.IsSize;
    c.MinSize = o.MinSize;
    c.MaxSize = o.MaxSize;
    c.WholeName = o.IsWholeWord;
    return c;
}

void StoreHighlightCondition(const TFileSelectCondition& c, TConfigOptions& o) {
    o.FindKey = c.Key;
    o.FileSelectType = c.FileType;
    o.IsDate = c.IsDate;
    o.BeginDateTime = c.BeginTime;
    o.EndDateTime = c.EndTime;
    o.IsSize = c.IsSize;
    o.MinSize = c.MinSize;
    o.MaxSize = c.MaxSize;
    o.IsWholeWord = c.WholeName;
}

std::vector<TRemoteNode*> SelectMatching(const TRemoteTree& tree, const TFileSelectCondition& c) {
    // A root inside another chosen root adds nothing: every node is taken once.
    std::vector<std::string> roots;
    for (const std::string& root : c.Roots) {
        // An empty root stands for "/", and roots are compared after normalising, so the same
        // folder typed two ways is kept once.
        const std::string r = NormalizeListPath(root.empty() ? std::string("/") : root);
        if (std::none_of(c.Roots.begin(), c.Roots.end(),
                         [&](const std::string& other) {
                             const std::string o =
                                 NormalizeListPath(other.empty() ? std::string("/") : other);
                             return o != r && IsRemotePathInside(r, o);
                         }) &&
            std::find(roots.begin(), roots.end(), r) == roots.end())
            roots.push_back(r);
    }
    std::vector<TRemoteNode*> hits;
    for (const std::string& root : roots) {
        const TRemoteNode* top = tree.FindNode(root);
        if (!top)
            continue;
        std::vector<TRemoteNode*> stack;
        // Children are pushed in reverse so the first child is popped first, giving a depth-first
        // walk in tree order; the root node itself is never tested.
        for (auto it = top->Children.rbegin(); it != top->Children.rend(); ++it)
            stack.push_back(it->get());
        while (!stack.empty()) {
            TRemoteNode* n = stack.back();
            stack.pop_back();
            // multiKey is false, so a colon in the key is matched literally.
            if (MatchFileCondition(n->Attr, c, false))
                hits.push_back(n);
            for (auto it = n->Children.rbegin(); it != n->Children.rend(); ++it)
                stack.push_back(it->get());
        }
    }
    return hits;
}

TConditionCheck CheckConditionInput(const TFileSelectCondition& c, const std::string& minText,
                                    const std::string& maxText, bool needFolders) {
    // The first failing check is returned, so only one balloon shows at a time.
    if (needFolders && c.Roots.empty())
        return {TConditionField::Folders, "请至少添加一个服务器目录"};
    if (c.IsDate && c.BeginTime > c.EndTime)
        return {TConditionField::Date, "开始时间不能大于结束时间"};
    if (c.IsSize) {
        // More than 18 digits would not fit the 64-bit size: such a box counts as not filled in.
        if (!IsDigits(minText) || minText.size() > 18)
            return {TConditionField::MinSize, "请输入最小文件尺寸"};
        if (!IsDigits(maxText) || maxText.size() > 18)
            return {TConditionField::MaxSize, "请输入最大文件尺寸"};
        // Leading zeros pass the digit check: "007" and "7" both read as 7.
        if (std::stoll(minText) > std::stoll(maxText))
            return {TConditionField::MaxSize, "最小文件尺寸不能大于最大文件尺寸"};
    }
    return {};
}

std::string TSearchResult::Path() const {
    // An empty parent is joined under "/".
    return JoinRemotePath(ParentPath.empty() ? std::string("/") : ParentPath, Name);
}

TFileSelectCondition QuickSearchCondition(const std::string& key, bool wholeName) {
    TFileSelectCondition c;
    c.Key = key;
    c.FileType = kSelectBoth;
    // SearchTree does not read Roots; it visits the whole tree whatever they hold.
    c.Roots = {"/"};
    c.WholeName = wholeName;
    return c;
}

std::vector<TSearchResult> SearchTree(const TRemoteTree& tree, const TFileSelectCondition& c) {
    std::vector<TSearchResult> results;
    tree.ForEach([&](TRemoteNode* n) {
        // The tree's root row is skipped, and the key is matched whole, never split at ':'.
        if (n == tree.Root() || !MatchFileCondition(n->Attr, c, false))
            return;
        TSearchResult r;
        r.Kind = n->Attr.Kind;
        r.Name = n->Attr.Name;
        r.ParentPath = ParentRemotePath(tree.NodePath(n), false);
        r.Size = n->Attr.Size;
        r.Date = n->Attr.Date;
        r.AttributeText = n->Attr.AttributeText;
        results.push_back(std::move(r));
    });
    return results;
}

std::string SearchCaption(int count, const std::string& key, bool running) {
    // While running, the count is shown even when it is zero; the "not found" text appears only
    // after the search is done.
    if (running)
        return Format("搜索结果(正在搜索..., 已找到 %d 个\"%s\")", count, key.c_str());
    if (count == 0)
        return Format("搜索结果(已完成, 没有找到 \"%s\")", key.c_str());
    return Format("搜索结果(已完成, 找到 %d 个\"%s\")", count, key.c_str());
}

void AddToHistory(std::vector<std::string>& history, const std::string& key) {
    if (key.empty())
        return;
    // Every earlier copy is removed first (case-sensitive), so the key ends up once, at index 0;
    // nothing here limits the history's length.
    history.erase(std::remove(history.begin(), history.end(), key), history.end());
    history.insert(history.begin(), key);
}

} // namespace tarnwick
