// Stored snapshots: what is saved loads back as the same tree, and damaged or hostile data loads
// without harm, with names that cannot be trusted kept away from the server.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/TRemoteTree.h"
#include "common/Charset.h"
#include "common/DateTime.h"
#include "snapshots/SnapshotCodec.h"
#include "store/PackedBytes.h"

namespace tarnwick {
namespace {

TFileAttr Entry(uint8_t kind, const std::string& name, int32_t level, int64_t size = 0, uint32_t flags = 0) {
    TFileAttr a;
    a.Kind = kind;
    a.Name = name;
    a.Level = level;
    a.Size = size;
    a.Flags = flags;
    a.AttributeText = kind == kFileKindDirectory ? "drwxr-xr-x" : "-rw-r--r--";
    return a;
}

uint32_t Bookmark(int n) {
    return kFileFlagRowBookmark | (static_cast<uint32_t>(n) << kFileFlagBookmarkShift);
}

// Folders "/", "/文档", "/文档/报告", "/图片" with files, row bookmarks and a running transfer mark.
void BuildTree(TRemoteTree& tree) {
    TRemoteNode* root = tree.CreateRoot();
    TRemoteNode* docs =
        tree.InsertChild(root, -1, Entry(kFileKindDirectory, "文档", 1, 0, kFileFlagListRequested));
    TRemoteNode* report = tree.InsertChild(docs, -1, Entry(kFileKindDirectory, "报告", 2));
    TFileAttr file = Entry(kFileKindFile, "年度总结.docx", 3, 123456, Bookmark(3) | kFileFlagDownloading);
    file.Date = EncodeDateTime(2024, 2, 29, 13, 45, 10);
    file.StatusText = "正在下载";
    tree.InsertChild(report, -1, file);
    tree.InsertChild(docs, -1, Entry(kFileKindFile, "说明 readme.txt", 2, 42, Bookmark(9)));
    TRemoteNode* pics = tree.InsertChild(root, -1, Entry(kFileKindDirectory, "图片", 1, 0, Bookmark(0)));
    tree.InsertChild(pics, -1, Entry(kFileKindFile, "a.jpg", 2, 7));
}

std::vector<std::string> Paths(const TRemoteTree& tree) {
    std::vector<std::string> out;
    tree.ForEach([&](TRemoteNode* n) { out.push_back(tree.NodePath(n)); });
    return out;
}

// Stored snapshots of the shapes a server can produce: 100,000 nested folders (a tree that deep is
// taken apart without a stack frame per level) and 80,000 files in one folder (each appended,
// never looked up among its siblings).
TEST(SnapshotCodec, VeryDeepAndVeryWideTreesLoadAndGo) {
    {
        TSnapshotEntries deep;
        deep.push_back(Entry(kFileKindDirectory, "/", 0));
        for (int i = 1; i <= 100000; ++i)
            deep.push_back(Entry(kFileKindDirectory, "d", i));
        auto tree = std::make_unique<TRemoteTree>();
        FillTreeFromEntries(*tree, deep);
        size_t nodes = 0;
        tree->ForEach([&](TRemoteNode*) { ++nodes; });
        EXPECT_EQ(nodes, deep.size());
        EXPECT_EQ(CaptureTree(*tree).size(), deep.size());
        tree.reset();
    }
    TSnapshotEntries wide;
    wide.push_back(Entry(kFileKindDirectory, "/", 0));
    for (int i = 0; i < 80000; ++i)
        wide.push_back(Entry(kFileKindFile, "f" + std::to_string(i), 1, i));
    TRemoteTree tree;
    FillTreeFromEntries(tree, wide);
    const TRemoteNode* root = tree.Root();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->Children.size(), 80000u);
    EXPECT_EQ(root->Children.front()->Attr.Name, "f0");
    EXPECT_EQ(root->Children.back()->Attr.Name, "f79999");
}

TEST(SnapshotCodec, TreeWithChineseNamesAndRowBookmarksRoundTrips) {
    TRemoteTree tree;
    BuildTree(tree);
    const TSnapshotEntries saved = CaptureTree(tree);
    ASSERT_EQ(saved.size(), 7u);
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress);
        TBytes stored;
        std::string error;
        ASSERT_TRUE(EncodeSnapshotData(saved, false, compress, stored, error)) << error;
        if (!compress) {
            EXPECT_EQ(stored.size(), 7 * kSnapshotEntrySize);
        }
        TSnapshotEntries loaded;
        ASSERT_TRUE(DecodeSnapshotData(stored, compress, loaded, error)) << error;
        TRemoteTree back;
        FillTreeFromEntries(back, loaded);
        EXPECT_EQ(Paths(back), Paths(tree));
        const TSnapshotEntries again = CaptureTree(back);
        ASSERT_EQ(again.size(), saved.size());
        for (size_t i = 0; i < saved.size(); ++i) {
            SCOPED_TRACE(saved[i].Name);
            TFileAttr expected = saved[i];
            expected.Flags &= ~(kFileFlagDownloading | kFileFlagUploading);
            EXPECT_EQ(again[i], expected);
        }
        const TRemoteNode* file = back.FindNode("/文档/报告/年度总结.docx");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->Attr.Flags & (kFileFlagRowBookmark | kFileFlagBookmarkMask), Bookmark(3));
        EXPECT_TRUE(IsTransferableNode(file->Attr));
    }
}

TEST(SnapshotCodec, OnlyFoldersLeavesFilesOut) {
    TRemoteTree tree;
    BuildTree(tree);
    TBytes stored;
    std::string error;
    ASSERT_TRUE(EncodeSnapshotData(CaptureTree(tree), true, true, stored, error));
    TSnapshotEntries loaded;
    ASSERT_TRUE(DecodeSnapshotData(stored, true, loaded, error));
    TRemoteTree back;
    FillTreeFromEntries(back, loaded);
    EXPECT_EQ(Paths(back), (std::vector<std::string>{"/", "/文档", "/文档/报告", "/图片"}));
}

TEST(SnapshotCodec, LevelsBuildTheTreeAndJumpsAreRepaired) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint8_t, int32_t>> kindsAndLevels; // names are n0, n1, ...
        std::vector<std::string> paths;                          // "!" marks an untransferable node
    };
    const uint8_t D = kFileKindDirectory, F = kFileKindFile;
    const std::vector<Case> cases = {
        {"levels 0 1 2 2 1",
         {{D, 0}, {D, 1}, {D, 2}, {D, 2}, {D, 1}},
         {"/", "/n1", "/n1/n2", "/n1/n3", "/n4"}},
        {"a deeper jump becomes a child", {{D, 0}, {D, 2}, {D, 5}}, {"/", "/n1", "/n1/n2"}},
        {"a file takes no children", {{D, 0}, {F, 1}, {F, 2}}, {"/", "/n1", "/n2"}},
        {"no ancestor at the level: top level",
         {{D, 0}, {D, 2}, {D, 1}, {F, 2}},
         {"/", "/n1", "!n2", "!n2/n3"}},
        {"a second level-0 node", {{D, 0}, {D, 1}, {D, 0}, {F, 1}}, {"/", "/n1", "!n2", "!n2/n3"}},
        {"levels below zero", {{D, 0}, {D, -4}}, {"/", "!n1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TSnapshotEntries entries;
        for (size_t i = 0; i < c.kindsAndLevels.size(); ++i)
            entries.push_back(Entry(c.kindsAndLevels[i].first, i == 0 ? "/" : "n" + std::to_string(i),
                                    c.kindsAndLevels[i].second));
        TRemoteTree tree;
        FillTreeFromEntries(tree, UnpackEntries(PackEntries(entries, false)));
        std::vector<std::string> got;
        tree.ForEach([&](TRemoteNode* n) {
            std::string path = tree.NodePath(n);
            // Nodes outside the root have no server path: shown by their names from the top.
            if (!IsTransferableNode(n->Attr)) {
                path.clear();
                for (const TRemoteNode* p = n; p->Parent; p = p->Parent)
                    path = p->Attr.Name + (path.empty() ? "" : "/" + path);
                path = "!" + path;
            }
            got.push_back(path);
        });
        EXPECT_EQ(got, c.paths);
    }
}

// One packed entry to be damaged by hand.
TBytes PackedEntry(const std::string& name, int32_t level, uint8_t kind = kFileKindDirectory) {
    return PackEntries({Entry(kind, name, level)}, false);
}

void SetRawName(TBytes& b, size_t entry, const std::string& bytes, int lengthByte = -1) {
    const size_t at = entry * kSnapshotEntrySize + 1;
    std::memset(b.data() + at, 0, 226);
    b[at] = static_cast<uint8_t>(lengthByte < 0 ? bytes.size() : static_cast<size_t>(lengthByte));
    std::memcpy(b.data() + at + 1, bytes.data(), std::min<size_t>(bytes.size(), 225));
}

TEST(SnapshotCodec, DamagedEntriesLoadSafely) {
    TBytes data = PackedEntry("/", 0);
    for (int i = 0; i < 7; ++i) {
        TBytes more = PackedEntry("x", 1, i % 2 ? kFileKindFile : kFileKindDirectory);
        data.insert(data.end(), more.begin(), more.end());
    }
    const std::string gbkName = Utf8ToGbk("中文名");
    SetRawName(data, 1, gbkName.substr(0, gbkName.size() - 1)); // the last character cut in two
    SetRawName(data, 2, std::string(225, 'a'), 250);            // length byte beyond the field
    SetRawName(data, 3, "../../etc");
    SetRawName(data, 4, "a/b");
    SetRawName(data, 5, std::string("bad\x01", 4));
    data[6 * kSnapshotEntrySize] = 2; // a kind that never goes into a snapshot
    // Entry 7: bookmark number 12, running marks, a date that is not a number.
    packed::PutInt32(data, 7 * kSnapshotEntrySize + 300,
                     static_cast<int32_t>(kFileFlagRowBookmark | (12u << 28) | kFileFlagUploading));
    packed::PutDouble(data, 7 * kSnapshotEntrySize + 240, std::nan(""));
    packed::PutInt64(data, 7 * kSnapshotEntrySize + 232, -5);
    data.resize(data.size() + 100, 0xEE); // a partial entry at the end

    const TSnapshotEntries e = UnpackEntries(data);
    ASSERT_EQ(e.size(), 7u); // the unknown kind and the partial tail are left out
    EXPECT_TRUE(IsTransferableNode(e[0]));
    EXPECT_EQ(e[1].Name, "中文");
    EXPECT_EQ(e[2].Name, std::string(225, 'a'));
    for (size_t i : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(IsTransferableNode(e[i]));
        EXPECT_TRUE(IsValidUtf8(e[i].Name));
    }
    EXPECT_EQ(e[6].Flags, 0u);
    EXPECT_EQ(e[6].Date, 0);
    EXPECT_EQ(e[6].Size, 0);
    EXPECT_TRUE(IsTransferableNode(e[6]));
}

TEST(SnapshotCodec, LongAndUnstorableNamesAreCutAtACharacterAndMarked) {
    std::string longName;
    for (int i = 0; i < 150; ++i)
        longName += "长";
    const TSnapshotEntries e = UnpackEntries(
        PackEntries({Entry(kFileKindDirectory, "/", 0), Entry(kFileKindFile, longName, 1),
                     Entry(kFileKindFile, "emoji 😀", 1), Entry(kFileKindFile, std::string(225, 'x'), 1),
                     Entry(kFileKindFile, std::string(224, 'x'), 1)},
                    false));
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(e[1].Name, longName.substr(0, 112 * 3)); // 112 characters of two GBK bytes each
    EXPECT_FALSE(IsTransferableNode(e[1]));
    EXPECT_FALSE(IsTransferableNode(e[2])); // GBK has no such character
    EXPECT_FALSE(IsTransferableNode(e[3])); // a full field may have been cut by its writer
    EXPECT_TRUE(IsTransferableNode(e[4]));
}

TEST(SnapshotCodec, BadCompressedDataIsRefused) {
    // A small stream that inflates to far more than the cap.
    const TBytes zeros(8 << 20, 0);
    TBytes bomb;
    std::string error;
    ASSERT_TRUE(DeflateSnapshot(zeros, bomb, error));
    ASSERT_LT(bomb.size(), 20000u);
    TBytes good;
    ASSERT_TRUE(DeflateSnapshot(PackEntries({Entry(kFileKindDirectory, "/", 0)}, false), good, error));
    TBytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
    TBytes garbage(good);
    garbage[2] ^= 0xFF;
    garbage[3] ^= 0xFF;
    const std::vector<std::pair<const char*, TBytes>> cases = {
        {"zip bomb", bomb}, {"truncated", truncated}, {"garbage", garbage}, {"not zlib", TBytes(600, 'x')}};
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        TSnapshotEntries entries;
        error.clear();
        EXPECT_FALSE(DecodeSnapshotData(bytes, true, entries, error, 1 << 20));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(entries.empty());
    }
    // Uncompressed data over the cap is refused too, without reading it.
    TSnapshotEntries entries;
    EXPECT_FALSE(DecodeSnapshotData(TBytes((1 << 20) + 304, 0), false, entries, error, 1 << 20));
}

} // namespace
} // namespace tarnwick
