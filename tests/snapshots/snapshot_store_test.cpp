// Saving and loading snapshots through the store, the text export, and the files a snapshot's
// nodes give to downloads.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "client/TRemoteTree.h"
#include "snapshots/TSnapshotOps.h"
#include "store/TSnapShotDatabaseMng.h"
#include "support/TestEnv.h"

namespace tarnwick {
namespace {

// Each test gets its own temporary folder and snapshot database, and a tree in which the root
// holds folder 资料 (containing 表.xls, 2048 bytes) and then file b.txt (10 bytes). Index -1 appends
// a child at the end of its parent.
class SnapshotStore : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::MakeTempDir("tarnwick-snapshots");
        store_ = std::make_unique<TSnapShotDatabaseMng>(dir_ + "/SnapShot.db");
        TRemoteNode* root = tree_.CreateRoot();
        TFileAttr folder;
        folder.Kind = kFileKindDirectory;
        folder.Name = "资料";
        TRemoteNode* docs = tree_.InsertChild(root, -1, folder);
        TFileAttr file;
        file.Name = "表.xls";
        file.Size = 2048;
        tree_.InsertChild(docs, -1, file);
        file.Name = "b.txt";
        file.Size = 10;
        tree_.InsertChild(root, -1, file);
    }
    // The store is destroyed before its folder is removed, so the database file is not deleted
    // while the store still holds it.
    void TearDown() override {
        store_.reset();
        std::filesystem::remove_all(dir_);
    }
    // Memo, time and site type are fixed, so tests vary only mode, name and owner. Owner defaults
    // to 7 so that a test can contrast it with owner 8.
    TSnapshotSaveRequest Request(TSnapshotSaveMode mode, const std::string& name, int32_t owner = 7) {
        TSnapshotSaveRequest r;
        r.Mode = mode;
        r.Name = name;
        r.Memo = "备注";
        r.Time = EncodeDateTime(2025, 1, 2, 3, 4, 5);
        r.AssociateID = owner;
        r.Type = TSiteType::Site;
        return r;
    }

    std::string dir_;
    std::unique_ptr<TSnapShotDatabaseMng> store_;
    TRemoteTree tree_;
};

// `open` is both input and output. Save overwrites the snapshot it names when the owner matches.
// SaveAsNew always adds a record, and its id is above the first. Save for a different owner adds a
// record of its own.
TEST_F(SnapshotStore, SaveModesAddOverwriteAndNeverTouchAnotherOwnersSnapshot) {
    const TSnapshotEntries entries = CaptureTree(tree_);
    std::string error;
    // Starting from -1, the first Save has nothing to overwrite, so it adds a record and writes
    // that record's id back into `open`.
    int32_t open = -1;
    ASSERT_TRUE(SaveSnapshot(*store_, entries, Request(TSnapshotSaveMode::Save, "一"), open, error));
    const int32_t first = open;
    EXPECT_EQ(first, store_->LastSnapshotID());
    ASSERT_TRUE(SaveSnapshot(*store_, entries, Request(TSnapshotSaveMode::Save, "二"), open, error));
    EXPECT_EQ(open, first); // overwritten
    ASSERT_TRUE(SaveSnapshot(*store_, entries, Request(TSnapshotSaveMode::SaveAsNew, "三"), open, error));
    EXPECT_GT(open, first);
    // The snapshot left open belongs to owner 7: saving for owner 8 adds its own.
    const int32_t ofSeven = open;
    ASSERT_TRUE(SaveSnapshot(*store_, entries, Request(TSnapshotSaveMode::Save, "四", 8), open, error));
    EXPECT_NE(open, ofSeven);
    // Nothing to save.
    EXPECT_FALSE(SaveSnapshot(*store_, {}, Request(TSnapshotSaveMode::Save, "空"), open, error));

    // Owner 7 ends with two snapshots: "一" overwritten as "二", plus "三". Owner 8 has one. An owner
    // of -1 lists all three.
    const TSnapShotInfos seven = store_->ListSnapshots(7, TSiteType::Site);
    ASSERT_EQ(seven.size(), 2u);
    EXPECT_EQ(store_->ListSnapshots(-1, TSiteType::Site).size(), 3u);
    std::string name, memo;
    // The first id now carries the overwriting title "二" with the shared memo.
    ASSERT_TRUE(store_->GetSnapshotTitle(first, name, memo));
    EXPECT_EQ(name, "二");
    EXPECT_EQ(memo, "备注");

    TRemoteTree back;
    ASSERT_TRUE(LoadSnapshot(*store_, first, back, error)) << error;
    EXPECT_NE(back.FindNode("/资料/表.xls"), nullptr);
    // An id that was never saved fails to load.
    EXPECT_FALSE(LoadSnapshot(*store_, 999, back, error));

    // Deleting owner 7's snapshots leaves owner 8's single snapshot in place.
    store_->DeleteSiteSnapshots(7, TSiteType::Site);
    EXPECT_TRUE(store_->ListSnapshots(7, TSiteType::Site).empty());
    EXPECT_EQ(store_->ListSnapshots(8, TSiteType::Site).size(), 1u);
}

// The snapshot is saved raw. Its bytes are deflated outside the store and written back with the
// compressed flag set. The info must then report the flag and the new, smaller size, and loading
// must inflate back to the same entries as the original tree.
TEST_F(SnapshotStore, CompressedLaterKeepsTheContentAndShrinks) {
    TSnapshotSaveRequest r = Request(TSnapshotSaveMode::SaveAsNew, "x");
    r.Compress = false;
    int32_t id = -1;
    std::string error;
    ASSERT_TRUE(SaveSnapshot(*store_, CaptureTree(tree_), r, id, error));
    // `compressed` starts as true, so the expectation below proves that GetSnapshotData wrote
    // false into it.
    bool compressed = true;
    TBytes data;
    ASSERT_TRUE(store_->GetSnapshotData(id, compressed, data));
    EXPECT_FALSE(compressed);
    TBytes deflated;
    ASSERT_TRUE(DeflateSnapshot(data, deflated, error));
    store_->UpdateSnapshotData(id, true, deflated);
    TSnapShotInfo info;
    ASSERT_TRUE(store_->GetSnapshotInfo(id, info));
    EXPECT_TRUE(info.IsCompress);
    EXPECT_EQ(info.Size, static_cast<int32_t>(deflated.size()));
    EXPECT_LT(info.Size, static_cast<int32_t>(data.size()));
    TRemoteTree back;
    ASSERT_TRUE(LoadSnapshot(*store_, id, back, error)) << error;
    EXPECT_EQ(CaptureTree(back), CaptureTree(tree_));
}

// Each line is the tree prefix, the name, a tab, then a file's size or a folder's summary. The
// summary counts only direct children: the root shows 1 folder, 1 file and 10 B, not 2058 B,
// because 表.xls sits inside 资料. 2048 bytes renders as "2 KB".
TEST_F(SnapshotStore, ExportDrawsTheTreeLines) {
    TRemoteNode* root = tree_.Root();
    TFileAttr folder;
    folder.Kind = kFileKindDirectory;
    folder.Name = "空";
    // Index 0 inserts 空 before 表.xls, so 空 gets ├ and 表.xls stays last with └. The │ in front of
    // both continues 资料's line, because 资料 is not the root's last child.
    tree_.InsertChild(tree_.FindNode("/资料"), 0, folder);
    EXPECT_EQ(ExportTreeText(tree_, root, false), "/\t(1 folders, 1 files, 10 B)\n"
                                                  "├资料\t(1 folders, 1 files, 2 KB)\n"
                                                  "│├空\t(0 folders, 0 files, 0 B)\n"
                                                  "│└表.xls\t2 KB\n"
                                                  "└b.txt\t10 B\n");
    // With true, only 资料 and its sub-folder 空 appear and 表.xls is left out. The exported part
    // keeps the prefix it has in the whole tree (├), not one drawn as if 资料 were alone.
    EXPECT_EQ(ExportTreeText(tree_, tree_.FindNode("/资料"), true), "├资料\t(1 folders, 1 files, 2 KB)\n"
                                                                    "│├空\t(0 folders, 0 files, 0 B)\n");
    // Below a last child the line goes on as a full-width blank.
    folder.Name = "末";
    // 末 is appended last under the root. Its child's line therefore starts with U+3000 instead of
    // │, then └ because 子 is its only child, and a default size of 0 B.
    TRemoteNode* last = tree_.InsertChild(root, -1, folder);
    TFileAttr file;
    file.Name = "子";
    EXPECT_EQ(ExportTreeText(tree_, tree_.InsertChild(last, -1, file), false), "\u3000└子\t0 B\n");
}

// The selection holds 表.xls, its folder 资料, a root entry named ".." and an entry flagged
// kFileFlagNameCut inside 资料. The results are exactly one download and two refusals, in tree
// order.
TEST_F(SnapshotStore, DownloadsMirrorTheTreeAndRefuseUntrustedNames) {
    TFileAttr bad;
    bad.Name = "..";
    TRemoteNode* dots = tree_.InsertChild(tree_.Root(), -1, bad);
    bad.Name = "cut";
    bad.Flags = kFileFlagNameCut;
    TRemoteNode* cut = tree_.InsertChild(tree_.FindNode("/资料"), -1, bad);
    const std::string local = dir_ + "/down";
    std::filesystem::create_directories(local);
    std::vector<TSnapshotDownload> downloads;
    std::vector<TSnapshotRefusal> refused;
    SnapshotDownloads(tree_, {tree_.FindNode("/资料/表.xls"), tree_.FindNode("/资料"), dots, cut}, local,
                      downloads, refused);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(downloads[0].RemotePath, "/资料/表.xls");
    // The local path is the local root joined with the full remote path, so the folder structure
    // below the root is kept.
    EXPECT_EQ(downloads[0].LocalPath, local + "/资料/表.xls");
    EXPECT_EQ(downloads[0].Size, 2048);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].RemotePath, "/..");
    EXPECT_EQ(refused[1].RemotePath, "/资料/cut");
}

} // namespace
} // namespace tarnwick
