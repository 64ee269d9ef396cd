/*
 * Checks and applies the options dialog's edits. Free functions validate a whole set of options
 * and the fields of one proxy. TOptionsEdit keeps a working copy (values_, proxies_) beside the
 * snapshot it was taken from (original_, originalProxies_). Options are compared and copied key by
 * key over ConfigKeys(), through each key's member pointer. Apply validates first, then changes
 * cipher keys one at a time, then copies only the differing keys into live_ and saves the proxy
 * list, re-bases the snapshot, and calls the connection and display hooks last. The proxy methods
 * work by dialog row: row 0 is the fixed "无代理" entry and row i is proxies_[i-1].
 */
#include "options/TOptionsEdit.h"

#include "common/StringUtils.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <type_traits>

namespace tarnwick {

namespace {

// The sections whose values the session takes (IsShowAllServerFile of [Normal] too).
bool IsConnectionSection(const std::string& section) {
    // A section counts when some connection field lives in it, except [Normal]. A change in
    // [Normal] reaches the session only when the changed key is itself a connection field, which
    // IsConnectionKey checks.
    for (const TConnectionField& f : ConnectionFields())
        if (EqualsNoCase(f.IniSection, section) && !EqualsNoCase(section, "Normal"))
            return true;
    return false;
}

// Matches by key name alone, case-insensitively, whatever section the key is in.
bool IsConnectionKey(const TConfigKey& key) {
    for (const TConnectionField& f : ConnectionFields())
        if (EqualsNoCase(f.Key, key.Key))
            return true;
    return false;
}

bool SameValue(const TConfigOptions& a, const TConfigOptions& b, const TConfigKey& key) {
    // key.Member is a variant of pointers to members of different types. The generic lambda is
    // instantiated for each alternative, so the comparison uses that member type's own ==.
    return std::visit([&](auto member) { return a.*member == b.*member; }, key.Member);
}

void CopyValue(TConfigOptions& to, const TConfigOptions& from, const TConfigKey& key) {
    std::visit([&](auto member) { to.*member = from.*member; }, key.Member);
}

// Integral members, bools included, read as their number; any other member reads as 0.
// ValidateOptions therefore sees an off bool gate as 0 and skips its range.
int64_t NumberOf(const TConfigOptions& o, const TConfigKey& key) {
    return std::visit(
        [&](auto member) -> int64_t {
            using T = std::remove_cvref_t<decltype(o.*member)>;
            if constexpr (std::is_integral_v<T>)
                return static_cast<int64_t>(o.*member);
            else
                return 0;
        },
        key.Member);
}

bool IsText(const TConfigKey& key) {
    return std::holds_alternative<std::string TConfigOptions::*>(key.Member);
}

// Only valid for a key that IsText accepted; for any other key std::get throws bad_variant_access.
const std::string& TextOf(const TConfigOptions& o, const TConfigKey& key) {
    return o.*std::get<std::string TConfigOptions::*>(key.Member);
}

TOptionProblem Problem(TOptionPage page, std::string key, std::string message) {
    return TOptionProblem{page, std::move(key), std::move(message)};
}

struct CipherKeyDef {
    TCipherKey Which;
    std::string TConfigOptions::*Member;
    const char* Key;
};
// Both ValidateOptions and Apply walk this table in this order, so the first bad key reported and
// the order in which keys are changed follow it.
const CipherKeyDef CipherKeys[] = {
    {TCipherKey::Site, &TConfigOptions::SiteKey, "SiteKey"},
    {TCipherKey::Favorite, &TConfigOptions::FavoriteKey, "FavoriteKey"},
    {TCipherKey::Proxy, &TConfigOptions::ProxyKey, "ProxyKey"},
    {TCipherKey::NetFavorite, &TConfigOptions::NetFavoriteKey, "NetFavoriteKey"},
};

// Name and host are cut to MaxTextBytes, the host after trimming blanks. User and password are
// copied whole; ValidateProxyFields has already bounded them.
TSetupProxyItem ItemOf(int32_t id, const TProxyFields& f) {
    TSetupProxyItem p;
    p.ID = id;
    p.Name = CutChars(f.Name, TSetupProxyItem::MaxTextBytes);
    p.Type = f.Type;
    p.Host = CutChars(Trim(f.Host), TSetupProxyItem::MaxTextBytes);
    p.Port = f.Port;
    p.User = f.User;
    p.Password = f.Password;
    return p;
}

TProxyFields FieldsOf(const TSetupProxyItem& p) {
    return TProxyFields{p.Name, p.Type, p.Host, p.Port, p.User, p.Password};
}

} // namespace

// The ID is compared as well, so the same entries under other ids still count as a changed list
// for Changed and Apply.
bool operator==(const TSetupProxyItem& a, const TSetupProxyItem& b) {
    return a.ID == b.ID && a.Name == b.Name && a.Type == b.Type && a.Host == b.Host && a.Port == b.Port &&
           a.User == b.User && a.Password == b.Password;
}

std::optional<TOptionProblem> ValidateProxyFields(const TProxyFields& f) {
    const auto at = TOptionPage::Proxy;
    if (Trim(f.Name).empty())
        return Problem(at, "Proxy.Name", "代理服务器的名称不能为空。");
    if (ContainsControlChars(f.Name))
        return Problem(at, "Proxy.Name", "代理服务器的名称不能含有控制字符。");
    // The type indexes ProxyTypeNames, so 0 to 3 are the only valid values.
    if (f.Type > 3)
        return Problem(at, "Proxy.Type", "请选择代理服务器的类型。");
    if (f.Type == 0)
        return std::nullopt; // "无代理": only the name and the type count
    const std::string host = Trim(f.Host);
    if (host.empty())
        return Problem(at, "Proxy.Host", "代理服务器的主机不能为空。域名或IP地址");
    // The host goes into the proxy's request line: no blanks or control characters.
    if (ContainsControlChars(host) || host.find(' ') != std::string::npos)
        return Problem(at, "Proxy.Host", "代理服务器的主机无效。域名或IP地址");
    if (f.Port < 1 || f.Port > 65535)
        return Problem(at, "Proxy.Port", "代理服务器的端口必须在 1 到 65535 之间。");
    // The file keeps at most 16 bytes of each (the enciphered text must fit its field).
    if (!IsStorableProxyCredential(f.User))
        return Problem(at, "Proxy.User", "代理服务器的用户名不能超过16个字节。");
    if (!IsStorableProxyCredential(f.Password))
        return Problem(at, "Proxy.Password", "代理服务器的密码不能超过16个字节。");
    return std::nullopt;
}

std::optional<TOptionProblem> ValidateOptions(const TConfigOptions& o, const TConfigOptions& original,
                                              const TSetupProxy& proxies) {
    // These checks run whether or not the value changed; only the ranges further down are limited
    // to touched values.
    if (o.DataPortMinValue > o.DataPortMaxValue)
        return Problem(TOptionPage::Connect, "DataPortMinValue", "数据端口范围最小值不能大于最大值");
    const std::string email = Trim(o.AnonymousUseEmail);
    if (email.empty())
        return Problem(TOptionPage::Normal, "AnonymousUseEmail",
                       std::string("用于匿名登录的用户名不能为空。例如: ") + DefaultAnonymousEmail);
    if (email.find('@') == std::string::npos)
        return Problem(TOptionPage::Normal, "AnonymousUseEmail",
                       std::string("邮件格式错误。例如: ") + DefaultAnonymousEmail);
    // Entries get into the list only through SaveProxy, AddProxy and the import, which keep them
    // storable; the dialog checks the selected entry's fields as they are shown.
    (void)proxies;
    if (o.IsShowBackgroundImage && Trim(o.BackgroundImageFile).empty())
        return Problem(TOptionPage::Face, "BackgroundImageFile", "请选择一个背景图形文件。");
    // Accepts 1 to 999; 0 and negatives are refused too.
    if (o.RowMarkSpace <= 0 || o.RowMarkSpace > 999)
        return Problem(TOptionPage::Show, "RowMarkSpace", "请输入一个3位数以内的数字且不能为0。");
    for (const auto& k : CipherKeys) {
        const std::string& key = o.*k.Member;
        if (key.empty())
            return Problem(TOptionPage::Security, k.Key, "密钥不能为空。");
        if (key.size() > MaxCipherKeyBytes)
            return Problem(TOptionPage::Security, k.Key, "密钥不能超过16个字节。");
    }
    // A text with a line break would end its line in Config.ini and start keys of its own.
    for (const TConfigKey& key : ConfigKeys())
        if (IsText(key) && !SameValue(o, original, key) && ContainsControlChars(TextOf(o, key)))
            return Problem(OptionPageOf(key).value_or(TOptionPage::Normal), key.Key,
                           OptionKeyName(key) + " 不能含有控制字符。");
    // A range is skipped when its key is unknown or its gate reads 0. Otherwise it is checked only
    // when the key or its gate changed. Example: stored 0 with range 1..100 passes while both are
    // untouched, but turning the gate from 0 to 1 makes it touched and the 0 fails.
    for (const TOptionRange& r : OptionRanges()) {
        const TConfigKey* key = FindOptionKey(r.Key);
        if (!key)
            continue;
        const TConfigKey* gate = r.Gate ? FindOptionKey(r.Gate) : nullptr;
        if (gate && NumberOf(o, *gate) == 0)
            continue;
        const bool touched = !SameValue(o, original, *key) || (gate && !SameValue(o, original, *gate));
        const int64_t v = NumberOf(o, *key);
        if (touched && (v < r.Min || v > r.Max))
            return Problem(OptionPageOf(*key).value_or(TOptionPage::Normal), r.Key,
                           Format("%s 的值必须在 %lld 到 %lld 之间。", OptionKeyName(*key).c_str(),
                                  static_cast<long long>(r.Min), static_cast<long long>(r.Max)));
    }
    return std::nullopt;
}

// values_ and original_ start equal, as do proxies_ and originalProxies_, so Changed() is false
// until an edit.
TOptionsEdit::TOptionsEdit(TConfigManage& live, std::vector<int32_t> referencedProxyIds,
                           std::string programFolder)
    : live_(live), referenced_(std::move(referencedProxyIds)), programFolder_(std::move(programFolder)),
      values_(live), original_(live), proxies_(live.ProxyList), originalProxies_(live.ProxyList) {}

// Only keys that have a dialog page are reset, and [Cipher] is excluded. Window state without a
// page keeps its current value.
void TOptionsEdit::ResetToDefaults() {
    TConfigOptions d;
    d.DownloadCompletedSound = programFolder_ + "/wav/download.wav";
    d.UploadCompletedSound = programFolder_ + "/wav/upload.wav";
    for (const TConfigKey& key : ConfigKeys())
        if (OptionPageOf(key) && !EqualsNoCase(key.Section, "Cipher"))
            CopyValue(values_, d, key);
    // The dialog's own defaults differ from a fresh installation's in these.
    values_.ControlConnectRepeatCount = 30;
    values_.IsUseControlChannelIPConnectWhenPasv = true;
    values_.IsEnableModeZ = true;
    values_.IsDisableModeZ = false;
    values_.DlgOptionIndex = 0;
    values_.Countdown = 30;
}

std::optional<TOptionProblem> TOptionsEdit::Validate() const {
    return ValidateOptions(values_, original_, proxies_);
}

// Compares the proxy list first, then every key against the snapshot, not against live_.
bool TOptionsEdit::Changed() const {
    if (proxies_ != originalProxies_)
        return true;
    for (const TConfigKey& key : ConfigKeys())
        if (!SameValue(values_, original_, key))
            return true;
    return false;
}

TApplyResult TOptionsEdit::Apply(const TOptionsApplyHooks& hooks) {
    TApplyResult result;
    // Trimming and cutting happen before validation: an address with surrounding blanks passes and
    // is stored trimmed. The cut values stay in values_ even when validation then refuses them.
    values_.AnonymousUseEmail = CutChars(Trim(values_.AnonymousUseEmail), MaxAnonymousEmailChars);
    values_.BackgroundImageFile = CutChars(values_.BackgroundImageFile, MaxBackgroundFileChars);
    if ((result.Problem = Validate()))
        return result;

    // Keys first: each change re-enciphers what is stored with it and is recorded at once, so
    // the files and Config.ini never disagree about a key.
    for (const auto& k : CipherKeys) {
        const std::string& wanted = values_.*k.Member;
        // Compared with the snapshot, so a key already changed by an earlier, interrupted Apply is
        // not changed twice.
        if (wanted == original_.*k.Member)
            continue;
        try {
            if (hooks.ChangeKey)
                hooks.ChangeKey(k.Which, wanted);
            else
                live_.*k.Member = wanted;
        } catch (const std::exception& e) {
            result.Error = std::string("密钥没有改变: ") + e.what();
            return result;
        }
        // Updating the snapshot here also makes the copy loop below see the key as unchanged, so
        // it does not write live_ again over what ChangeKey recorded.
        original_.*k.Member = wanted;
        result.Sections.insert("Cipher");
    }

    bool connection = false;
    for (const TConfigKey& key : ConfigKeys()) {
        if (SameValue(values_, original_, key))
            continue;
        // Only differing keys are written, so values the window changed in live_ meanwhile, under
        // keys the dialog left alone, survive.
        CopyValue(live_, values_, key);
        result.Sections.insert(key.Section);
        connection = connection || IsConnectionSection(key.Section) || IsConnectionKey(key);
    }
    if (proxies_ != originalProxies_) {
        live_.ProxyList = proxies_;
        result.ProxiesChanged = true;
        result.ProxyFileSaved = live_.SaveProxyList(); // an unwritable file is left as it is
        connection = true;
    }
    // Re-basing after copying means a second Apply with no further edits writes nothing and calls
    // no hooks.
    original_ = values_;
    originalProxies_ = proxies_;

    if (connection && hooks.ApplyConnection) {
        // A copy, so "Proxy" reaches only the connection hook while result.Sections keeps
        // Config.ini section names alone.
        std::set<std::string> sections = result.Sections;
        if (result.ProxiesChanged)
            sections.insert("Proxy");
        hooks.ApplyConnection(sections);
    }
    // Runs for any changed section, even when only "Cipher" changed.
    if (!result.Sections.empty() && hooks.ApplyDisplay)
        hooks.ApplyDisplay();
    result.Ok = true;
    return result;
}

// --- the proxy list ----------------------------------------------------------------------------

TProxyFields TOptionsEdit::ProxyRow(int row) const {
    // Row 0, -1 (no selection) and any out-of-range row all give the fixed "无代理" entry with type 0
    // and port 0.
    if (row <= 0 || row > static_cast<int>(proxies_.size()))
        return TProxyFields{NoProxyName, 0, "", 0, "", ""};
    return FieldsOf(proxies_[static_cast<size_t>(row - 1)]);
}

int32_t TOptionsEdit::ProxyRowId(int row) const {
    if (row <= 0 || row > static_cast<int>(proxies_.size()))
        return -1;
    return proxies_[static_cast<size_t>(row - 1)].ID;
}

// Never an id that is or was in use: a site that referred to a deleted proxy must not find a new
// one under its id and send its login through it.
int32_t TOptionsEdit::NewProxyId() const {
    // Example: VerifyProxyID 3, ids 1, 2 and 5 in the lists, referenced id 7: top is 7 and the new
    // id is 8. Ids deleted in the dialog still count through originalProxies_ and live_.ProxyList.
    int32_t top = std::max({0, live_.VerifyProxyID, values_.VerifyProxyID});
    for (const TSetupProxy* list :
         {&proxies_, &originalProxies_, static_cast<const TSetupProxy*>(&live_.ProxyList)})
        for (const auto& p : *list)
            top = std::max(top, p.ID);
    for (int32_t id : referenced_)
        top = std::max(top, id);
    return top + 1;
}

int TOptionsEdit::AddProxy() {
    TSetupProxyItem p;
    p.ID = NewProxyId();
    p.Name = "新代理服务器" + std::to_string(p.ID);
    p.Type = 2;
    p.Port = 1080;
    proxies_.push_back(std::move(p));
    return static_cast<int>(proxies_.size());
}

std::optional<TOptionProblem> TOptionsEdit::SaveProxy(int row, const TProxyFields& fields) {
    if (row <= 0 || row > static_cast<int>(proxies_.size()))
        return Problem(TOptionPage::Proxy, "Proxy.List", "请先选择一个代理。");
    if (auto problem = ValidateProxyFields(fields))
        return problem;
    auto& p = proxies_[static_cast<size_t>(row - 1)];
    // The row keeps its id, so stored references to it still find it.
    p = ItemOf(p.ID, fields);
    return std::nullopt;
}

std::string TOptionsEdit::CanDeleteProxy(int row) const {
    // Row 0 is refused by its own message. An empty result means the row may go.
    if (row == 0)
        return "默认代理不能删除。";
    if (row < 0 || row > static_cast<int>(proxies_.size()))
        return "请先选择一个代理。";
    return "";
}

int TOptionsEdit::DeleteProxy(int row) {
    // When refused, the returned row is the row itself, or 0 for a negative row, so the selection
    // stays. After a deletion it is row-1, which is "无代理" when the first proxy goes.
    if (!CanDeleteProxy(row).empty())
        return std::max(row, 0);
    proxies_.erase(proxies_.begin() + (row - 1));
    return row - 1;
}

std::string TOptionsEdit::ExportProxies(const std::string& path) const {
    if (proxies_.empty())
        return "没有代理服务器可导出。";
    return live_.ExportProxyFile(path, proxies_) ? "代理服务器导出完毕。" : "导出时发生错误。";
}

bool TOptionsEdit::ImportProxies(const std::string& path, std::string& message) {
    // Preset to the error text, so every early return leaves that message.
    message = "代理服务器导入时发生错误。";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const TBytes data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    TSetupProxy imported;
    // Decoded with live_.ProxyKey, not with a key edited in the dialog and not yet applied.
    if (in.bad() || DecodeProxyFile(data, live_.ProxyKey, imported) != TProxyFileStatus::Ok)
        return false;
    // The file comes from elsewhere: a record the dialog could not have saved is left out.
    for (auto& p : imported) {
        // Records that fail the proxy checks are dropped without a message. Each kept record gets
        // a new id, and since proxies_ grows as it goes, the ids follow one another: with top 8,
        // they get 9, 10 and so on.
        if (ValidateProxyFields(FieldsOf(p)))
            continue;
        p.ID = NewProxyId();
        proxies_.push_back(std::move(p));
    }
    message = "代理服务器导入完毕。";
    return true;
}

} // namespace tarnwick
