#include "sitemanager/TSiteManagerLogic.h"

#include "common/Charset.h"
#include "common/FileWrite.h"
#include "common/StringUtils.h"
#include "store/SiteTreeTransfer.h"
#include "store/TStores.h"

#include <algorithm>
#include <fstream>
#include <limits>

namespace tarnwick {

namespace {

size_t CharCount(std::string_view utf8) {
    size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

bool HasIllegalChar(const std::string& text) {
    return Trim(text).find_first_of(IllegalAddressChars) != std::string::npos;
}

} // namespace

std::string IllegalCharsMessage() {
    std::string m = "不能出现非法字符，如";
    for (char c : IllegalAddressChars) {
        m += ' ';
        m += c;
    }
    return m;
}

TSiteFieldProblem ValidateSiteFields(const TSiteFieldsInput& in, TSiteType selectedType,
                                     TCheckPurpose purpose) {
    const bool save = purpose == TCheckPurpose::Save;
    if (Trim(in.Name).empty())
        return {TSiteField::Name, save ? "组名或站点名不能为空" : "组名或站点名为空，或没有保存"};
    if (selectedType != TSiteType::Site)
        return {};
    if (Trim(in.Port).empty())
        return {TSiteField::Port,
                save ? "端口不能为空。FTP服务器端口一般为21" : "端口为空，或没有保存。FTP服务器端口一般为21"};
    // The box takes digits only; a number outside 1-65535 would wrap or fail later.
    bool digits = Trim(in.Port).size() <= 5;
    for (char c : Trim(in.Port))
        digits = digits && c >= '0' && c <= '9';
    if (!digits || std::stol(Trim(in.Port)) < 1 || std::stol(Trim(in.Port)) > 65535)
        return {TSiteField::Port, "服务器端口不能大于65535,一般FTP服务器端口为21."};
    if (Trim(in.Address).empty())
        return {TSiteField::Address, save ? "服务器地址不能为空，可以为域名或IP地址."
                                          : "服务器地址为空，或没有保存。可以为域名或IP地址."};
    if (HasIllegalChar(in.Address) || ContainsControlChars(in.Address))
        return {TSiteField::Address, IllegalCharsMessage()};
    if (in.User.empty())
        return {TSiteField::User, save ? "登录用户名不能为空." : "登录用户名为空，或没有保存"};
    if (in.Password.empty())
        return {TSiteField::Password, save ? "登录密码不能为空." : "登录密码为空，或没有保存"};
    // Counted in characters, and the stored form (the legacy code page) must fit too, or the end
    // of the note would be cut off silently.
    if (CharCount(in.Note) > TSiteOptions::NoteMaxBytes ||
        Utf8ToGbk(in.Note).size() > TSiteOptions::NoteMaxBytes)
        return {TSiteField::Note, Format("注释长度不能超过%d", static_cast<int>(TSiteOptions::NoteMaxBytes))};
    return {};
}

TSiteFieldProblem ValidateFavoriteFields(const TSiteFieldsInput& in) {
    if (Trim(in.Name).empty())
        return {TSiteField::Name, "服务器名称不能为空."};
    // The check leaves an empty or non-numeric port to the conversion; it is reported here.
    const std::string port = Trim(in.Port);
    bool digits = !port.empty() && port.size() <= 10;
    for (char c : port)
        digits = digits && c >= '0' && c <= '9';
    if (!digits || std::stoll(port) >= 65536 || std::stoll(port) == 0)
        return {TSiteField::Port, "服务器端口不能大于65535,一般FTP服务器端口为21."};
    if (Trim(in.Address).empty())
        return {TSiteField::Address, "服务器地址不能为空,可以为域名或IP地址."};
    if (HasIllegalChar(in.Address) || ContainsControlChars(in.Address))
        return {TSiteField::Address, IllegalCharsMessage()};
    if (Trim(in.User).empty())
        return {TSiteField::User, "登录用户名不能为空."};
    if (Trim(in.Password).empty())
        return {TSiteField::Password, "登录密码不能为空."};
    return {};
}

std::optional<TSpinRange> SiteOptionRange(std::string_view key) {
    constexpr int32_t Max = std::numeric_limits<int32_t>::max();
    static const std::pair<std::string_view, TSpinRange> ranges[] = {
        {"UploadSpeed", {4, 999999999}},
        {"DownloadSpeed", {4, 999999999}},
        {"ControlConnectTimeout", {10, Max}},
        {"ControlConnectRepeatCount", {1, Max}},
        {"ControlConnectRepeatTime", {1, Max}},
        {"CommandTimeout", {10, Max}},
        {"WaitTimeAfterGracefullyClosed", {3, Max}},
        {"RepeatCountGracefullyClosed", {10, Max}},
        {"CommandFailRepeatCount", {3, Max}},
        {"DataConnectConnectTimeout", {10, Max}},
        {"DataConnectRepeatCount", {1, Max}},
        {"DataConnectRecvSendTimeOut", {10, 4000000}},
        {"AcceptWaitTimeout", {5, Max}},
        {"DataPortMinValue", {1200, 64335}},
        {"DataPortMaxValue", {2000, 65535}},
        {"SendCommandIntervalTime", {10, 180}},
    };
    for (const auto& [k, r] : ranges)
        if (k == key)
            return r;
    return std::nullopt;
}

void ClampToRanges(TSiteOptions& options) {
    for (const TConnectionField& f : ConnectionFields()) {
        if (f.Type != TConnectionField::Kind::Int32)
            continue;
        if (const auto r = SiteOptionRange(f.Key))
            options.*f.Number = std::clamp(options.*f.Number, r->Min, r->Max);
    }
}

bool SameEdit(const TSiteEdit& a, const TSiteEdit& b) {
    const SiteInfo &x = a.Site, &y = b.Site;
    return x.ServerName == y.ServerName && x.ServerAddr == y.ServerAddr && x.UserName == y.UserName &&
           x.Password == y.Password && x.LocalPath == y.LocalPath && x.RemotePath == y.RemotePath &&
           x.ServerViewType == y.ServerViewType && x.ServerViewID == y.ServerViewID && x.Port == y.Port &&
           x.PasswordType == y.PasswordType && a.Options.Encode() == b.Options.Encode();
}

std::string UnsavedChangesQuestion(const std::string& name) {
    return "站点[" + name + "]的设置已经修改，要保存吗?";
}

// --- the tree ---------------------------------------------------------------------------------

TSiteTreeEditor::TSiteTreeEditor(TStores& stores) : stores_(stores) {}

bool TSiteTreeEditor::VersionOk() {
    return stores_.Sites->GetVersionNo() == DatabaseVersionNo;
}

void TSiteTreeEditor::Load() {
    stores_.Sites->LoadSiteTree(tree_);
}

TSiteTreeNode* TSiteTreeEditor::NewNodeParent(TSiteTreeNode* selected) {
    if (!selected)
        return nullptr;
    return selected->IsGroupOrRoot() ? selected : selected->Parent;
}

TSiteTreeNode* TSiteTreeEditor::Create(TSiteTreeNode* selected, const std::string& name, bool group) {
    TSiteTreeNode* parent = NewNodeParent(selected);
    if (!parent || Trim(name).empty())
        return nullptr;
    SiteInfo s;
    s.SiteType = group ? TSiteType::Group : TSiteType::Site;
    s.ServerName = name;
    s.Port = 21;
    s.BuildSiteDateTime = Now();
    s.Options = group ? TSiteOptions::GroupBlob() : TSiteOptions::Defaults().Encode();
    TSiteTreeNode* node = nullptr;
    try {
        TDbTransaction tx(*stores_.Sites);
        const int32_t id = stores_.Sites->AddSite(s);
        node = parent->AddChild(name, id, s.SiteType, group);
        RewriteRelations(*stores_.Sites, tree_);
        tx.Commit();
    } catch (...) {
        if (node)
            node->Detach();
        throw;
    }
    return node;
}

TSiteTreeNode* TSiteTreeEditor::CreateGroup(TSiteTreeNode* selected, const std::string& name) {
    return Create(selected, name, true);
}

TSiteTreeNode* TSiteTreeEditor::CreateSite(TSiteTreeNode* selected, const std::string& name) {
    return Create(selected, name, false);
}

bool TSiteTreeEditor::Rename(TSiteTreeNode* node, const std::string& name) {
    if (!node || node == tree_.Root() || Trim(name).empty())
        return false;
    TDbTransaction tx(*stores_.Sites);
    stores_.Sites->RenameSite(node->SiteID, name);
    stores_.Sites->RenameRelation(tree_.AbsoluteIndex(node), name);
    tx.Commit();
    node->Text = name;
    return true;
}

bool TSiteTreeEditor::SaveSite(TSiteTreeNode* node, const TSiteEdit& edit) {
    if (!node || node->SiteType != TSiteType::Site)
        return false;
    SiteInfo s = edit.Site;
    s.SiteID = node->SiteID;
    s.SiteType = TSiteType::Site;
    s.Options = edit.Options.Encode();
    TDbTransaction tx(*stores_.Sites);
    stores_.Sites->UpdateSite(s);
    stores_.Sites->RenameRelation(tree_.AbsoluteIndex(node), s.ServerName);
    tx.Commit();
    node->Text = s.ServerName;
    return true;
}

bool TSiteTreeEditor::Move(TSiteTreeNode* node, TSiteTreeNode* target) {
    if (!TSiteTree::CanMoveTo(node, target))
        return false;
    TSiteTreeNode* oldParent = node->Parent;
    const size_t oldIndex = node->IndexInParent();
    TSiteTree::MoveTo(node, target);
    try {
        RewriteRelations(*stores_.Sites, tree_);
    } catch (...) {
        // The relations stayed as they were: so does the tree.
        std::unique_ptr<TSiteTreeNode> owned = node->Detach();
        owned->Parent = oldParent;
        oldParent->Children.insert(oldParent->Children.begin() + static_cast<long>(oldIndex),
                                   std::move(owned));
        throw;
    }
    return true;
}

bool TSiteTreeEditor::Delete(TSiteTreeNode* node) {
    return stores_.DeleteSiteNode(tree_, node);
}

std::vector<TSiteSearchResult> TSiteTreeEditor::Search(TSiteDatabaseMng::TSearchField field,
                                                       const std::string& text, bool useDates, TDateTime from,
                                                       TDateTime to) {
    return stores_.Sites->SearchSites(field, text, DateOf(to), DateOf(from), useDates);
}

// --- remembered search texts --------------------------------------------------------------------

void TSearchTexts::Load(const std::string& path) {
    items_.clear();
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // A text is one line; a damaged file gives at most a bounded list of bounded lines.
    while (items_.size() < 1000 && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line.size() > 1000 || ContainsControlChars(line))
            continue;
        if (!IsValidUtf8(line))
            line = GbkToUtf8(line);
        if (std::find(items_.begin(), items_.end(), line) == items_.end())
            items_.push_back(line);
    }
}

bool TSearchTexts::Save(const std::string& path) const {
    std::string text;
    for (const std::string& item : items_)
        text += item + "\r\n";
    return WriteFileAtomic(path, text, 0600);
}

void TSearchTexts::Remember(const std::string& text) {
    if (text.empty() || ContainsControlChars(text))
        return;
    if (std::find(items_.begin(), items_.end(), text) == items_.end())
        items_.insert(items_.begin(), text);
}

std::string SearchStatusText(const std::vector<TSiteSearchResult>& results) {
    int sites = 0, groups = 0;
    for (const TSiteSearchResult& r : results)
        ++(r.SiteType == TSiteType::Group ? groups : sites);
    return Format("搜索结果: 站点 %d 个, 分组 %d 个", sites, groups);
}

} // namespace tarnwick
