/*
 * Copies sites between the site database and a separate site file, and keeps the stored relation
 * rows in step with the tree. RewriteRelations replaces every relation row with the tree's current
 * order. ExportSites writes a node's subtree into a new owner-only file, one relation row and one
 * site row per node. ImportSites checks a file, then adds each row as a site and a tree node under
 * a chosen group in one transaction, rewriting the relations afterwards. If the import fails, the
 * nodes added so far are detached again.
 */
#include "store/SiteTreeTransfer.h"

#include "common/Charset.h"
#include "store/TSiteImportExportMng.h"
#include "store/TSiteOptions.h"
#include "store/TStoreError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace tarnwick {

namespace fs = std::filesystem;

void RewriteRelations(TSiteDatabaseMng& sites, const TSiteTree& tree) {
    TDbTransaction tx(sites);
    sites.ClearRelations();
    int index = 0;
    tree.ForEach([&](TSiteTreeNode& node) {
        // The index is taken before the root check, so the root uses one position and the stored
        // indices count it.
        const int absolute = index++;
        if (&node == tree.Root())
            return;
        sites.AddRelation(absolute, node.Depth(), node.Text, node.SiteType, node.SiteID);
    });
    tx.Commit();
}

namespace {

// The row of a node for the export file: the stored site, or (when its row went missing) what the
// node itself knows.
SiteInfo ExportRow(TSiteDatabaseMng& sites, const TSiteTreeNode& node) {
    SiteInfo s;
    // When the row is missing, a group gets the group blob and a site the default options, with
    // the current time as its creation time. Any type other than Group is exported as Site.
    if (!sites.GetSite(node.SiteID, s, true, false)) {
        s = SiteInfo();
        s.ServerName = node.Text;
        s.Options =
            node.SiteType == TSiteType::Group ? TSiteOptions::GroupBlob() : TSiteOptions::Defaults().Encode();
        s.BuildSiteDateTime = Now();
    }
    s.SiteID = node.SiteID;
    s.SiteType = node.SiteType == TSiteType::Group ? TSiteType::Group : TSiteType::Site;
    return s;
}

void ExportNode(TSiteDatabaseMng& sites, const TSiteTree& tree, TSiteImportExportMng& out,
                const TSiteTreeNode& node) {
    // Preorder: the node's relation row, then its site row, then its children, but only for a
    // group.
    const TSiteType type = node.SiteType == TSiteType::Group ? TSiteType::Group : TSiteType::Site;
    out.AddRelation(tree.AbsoluteIndex(&node), node.Depth(), node.Text, type, node.SiteID);
    out.AddSiteKeepId(ExportRow(sites, node));
    if (type == TSiteType::Group)
        for (const auto& child : node.Children)
            ExportNode(sites, tree, out, *child);
}

// Exported files hold passwords: only the owner may read them.
bool CreatePrivateFile(const std::string& file, std::string& error) {
    std::error_code ec;
    // O_EXCL refuses an existing file, so any old one is removed first. If a file reappears
    // between the two calls, the open fails instead of writing into it. The descriptor is closed
    // at once because the export reopens the file by path.
    fs::remove(file, ec);
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    ::close(fd);
    return true;
}

} // namespace

bool ExportSites(TSiteDatabaseMng& sites, const TSiteTree& tree, const TSiteTreeNode* node,
                 const std::string& file, std::string& error) {
    if (!node)
        return false;
    if (!CreatePrivateFile(file, error))
        return false;
    try {
        TSiteImportExportMng out(file);
        out.SetCipherKey(sites.CipherKey());
        TDbTransaction tx(out);
        // A group or the root is exported through its children only, never as a row of its own; a
        // site node is exported alone. Exceptions become error text and false.
        if (node->IsGroupOrRoot()) {
            for (const auto& child : node->Children)
                ExportNode(sites, tree, out, *child);
        } else {
            ExportNode(sites, tree, out, *node);
        }
        tx.Commit();
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

namespace {

constexpr size_t MaxTextBytes = 1024;
constexpr size_t MaxImportRows = 100000;

// Texts from another installation: valid UTF-8 of a sane length.
std::string CleanText(const std::string& text) {
    // Text that is not UTF-8 is read as GBK, then cut to at most MaxTextBytes bytes.
    std::string t = IsValidUtf8(text) ? text : GbkToUtf8(text);
    return CutUtf8(t, MaxTextBytes);
}

// The site to store for one imported row: every value checked, the options re-encoded.
SiteInfo ImportedRow(TSiteImportExportMng& in, const TSiteRelationData& row, TSiteType type) {
    SiteInfo s;
    // A relation row with no site row still imports, named by the relation row. Ports outside
    // 1–65535 become 21 and unknown password types become Plain. Re-encoding keeps only what
    // TSiteOptions decodes, and traffic starts at zero.
    const bool found = in.GetSite(row.SiteID, s, true, false);
    if (!found) {
        s = SiteInfo();
        s.ServerName = row.SiteName;
    }
    s.SiteType = type;
    s.ServerName = CleanText(s.ServerName);
    s.ServerAddr = CleanText(s.ServerAddr);
    s.UserName = CleanText(s.UserName);
    s.Password = CleanText(s.Password);
    s.LocalPath = CleanText(s.LocalPath);
    s.RemotePath = CleanText(s.RemotePath);
    if (s.Port < 1 || s.Port > 65535)
        s.Port = 21;
    if (!IsKnown(s.PasswordType))
        s.PasswordType = TPasswordType::Plain;
    if (s.ServerViewType != TServerViewType::RemotePath)
        s.ServerViewType = TServerViewType::RemotePath;
    s.Options =
        type == TSiteType::Group ? TSiteOptions::GroupBlob() : TSiteOptions::Decode(s.Options).Encode();
    DateTimeParts parts;
    // A creation time of zero or less, or one DecodeDateTime rejects, becomes the import time.
    if (s.BuildSiteDateTime <= 0 || !DecodeDateTime(s.BuildSiteDateTime, parts))
        s.BuildSiteDateTime = Now();
    s.Traffic = TTrafficStatistics();
    return s;
}

} // namespace

TImportResult ImportSites(TSiteDatabaseMng& sites, TSiteTree& tree, TSiteTreeNode* target,
                          const std::string& file, std::string& message, int* importedCount) {
    // The count is zeroed first, so every early return reports none imported.
    if (importedCount)
        *importedCount = 0;
    if (!target || !target->IsGroupOrRoot()) {
        message = "请先选择一个分组";
        return TImportResult::Failed;
    }
    std::unique_ptr<TSiteImportExportMng> in;
    std::vector<TSiteRelationData> rows;
    // A site file of this size holds tens of thousands of sites; anything larger is not one.
    constexpr uintmax_t MaxImportFileBytes = 256u * 1024 * 1024;
    std::error_code ec;
    // A missing file or a directory makes file_size fail, which is reported as an invalid file,
    // like an oversized one.
    const uintmax_t size = fs::file_size(file, ec);
    if (ec || size > MaxImportFileBytes) {
        message = "无效的站点文件。";
        return TImportResult::InvalidFile;
    }
    try {
        in = std::make_unique<TSiteImportExportMng>(file, TDatabaseMng::OpenMode::ReadOnlyUntrusted);
        in->SetCipherKey(sites.CipherKey());
        if (!in->HasSiteTables()) {
            message = "无效的站点文件。";
            return TImportResult::InvalidFile;
        }
        if (in->GetVersionNo() != DatabaseVersionNo) {
            message = "你导入的站点文件版本和当前版本不兼容。";
            return TImportResult::IncompatibleVersion;
        }
        rows = in->ReadRelations(MaxImportRows);
        for (const auto& r : rows)
            if (r.SiteType != TSiteType::Site && r.SiteType != TSiteType::Group) {
                message = "无效的站点文件。";
                return TImportResult::InvalidFile;
            }
    } catch (const std::exception&) {
        message = "无效的站点文件。";
        return TImportResult::InvalidFile;
    }
    if (rows.empty())
        return TImportResult::Ok;

    // Nodes added so far, so that a failure can take them out of the tree again.
    std::vector<TSiteTreeNode*> added;
    const int targetDepth = target->Depth();
    const int base = rows.front().rLevel;
    try {
        TDbTransaction tx(sites);
        TSiteTreeNode* current = target;
        int currentDepth = targetDepth;
        for (const auto& row : rows) {
            // Relative to the file's first row, clamped to stay below the target node and to go
            // down at most one level per row.
            const int64_t wanted = static_cast<int64_t>(row.rLevel) - base + targetDepth + 1;
            const int depth =
                static_cast<int>(std::clamp<int64_t>(wanted, targetDepth + 1, currentDepth + 1));
            TSiteTreeNode* parent = current;
            int parentDepth = currentDepth;
            while (parentDepth > depth - 1) {
                parent = parent->Parent;
                --parentDepth;
            }
            const TSiteType type = row.SiteType;
            SiteInfo s = ImportedRow(*in, row, type);
            const int32_t id = sites.AddSite(s);
            current = parent->AddChild(s.ServerName, id, type);
            added.push_back(current);
            currentDepth = depth;
        }
        RewriteRelations(sites, tree);
        tx.Commit();
    } catch (const std::exception& e) {
        // Nodes are detached newest first, so children leave before their parents.
        for (auto it = added.rbegin(); it != added.rend(); ++it)
            (*it)->Detach();
        // A stored password that does not decipher surfaces as InvalidCipherTextMessage and is
        // reported as an invalid file. Any other error keeps its own text and yields Failed.
        message = std::string(e.what()).find(InvalidCipherTextMessage) != std::string::npos
                      ? "无效的站点文件。"
                      : e.what();
        return message == "无效的站点文件。" ? TImportResult::InvalidFile : TImportResult::Failed;
    }
    if (importedCount)
        *importedCount = static_cast<int>(added.size());
    return TImportResult::Ok;
}

} // namespace tarnwick
