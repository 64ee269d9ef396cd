#pragma once
// The site manager's bulk work on the site tree, without any window: rewriting the relation rows
// after the tree changed, exporting a group (or one site) to a ".tsd" file and importing such a
// file below a group.
#include "store/TSiteDatabaseMng.h"
#include "store/TSiteTree.h"

#include <string>

namespace tarnwick {

// Replaces every relation row with the tree's pre-order listing, in one transaction: a failure
// keeps the rows as they were. Raises TStoreError on a database error.
void RewriteRelations(TSiteDatabaseMng& sites, const TSiteTree& tree);

// Writes a site node, or the contents of a group or the root, to a new file (mode 0600; an
// existing file of that name is replaced). False with error set when it could not be written.
bool ExportSites(TSiteDatabaseMng& sites, const TSiteTree& tree, const TSiteTreeNode* node,
                 const std::string& file, std::string& error);

enum class TImportResult { Ok, InvalidFile, IncompatibleVersion, Failed };

// Imports a file below target (a group or the root): the file's nodes in its order and at its
// levels (relative to its first row, clamped to stay below target), each stored as a new site,
// then the relations rewritten; all in one transaction of the site database, so a failure leaves
// both the database and the tree as they were. message gets the text to show on failure:
// "无效的站点文件。", "你导入的站点文件版本和当前版本不兼容。" or the engine's message.
TImportResult ImportSites(TSiteDatabaseMng& sites, TSiteTree& tree, TSiteTreeNode* target,
                          const std::string& file, std::string& message, int* importedCount = nullptr);

} // namespace tarnwick
