#include "snapshots/SnapshotCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "client/TRemoteTree.h"
#include "common/Charset.h"
#include "store/PackedBytes.h"

namespace tarnwick {

namespace {

// Offsets of the packed entry.
constexpr size_t kOffKind = 0, kOffName = 1, kOffSize = 232, kOffDate = 240, kOffIcon = 248, kOffAttr = 252,
                 kOffStatus = 263, kOffLevel = 296, kOffFlags = 300;

constexpr uint32_t kRunningMarks = kFileFlagDownloading | kFileFlagUploading;
constexpr uint32_t kBookmarkBits = kFileFlagRowBookmark | kFileFlagBookmarkMask;
// Day numbers of 0100-01-01 and 9999-12-31: anything outside is not a date.
constexpr double kFirstDay = -657434, kLastDay = 2958465;

size_t Utf8CharLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

// Text in the legacy code page, at most maxBytes, cut before a character that does not fit.
// changed: the stored bytes do not give the text back (cut, or characters the code page lacks).
std::string ToStored(const std::string& utf8, size_t maxBytes, bool& changed) {
    bool ok = false;
    std::string gbk = Utf8ToGbk(utf8, &ok);
    changed = !ok || HasRawBytes(utf8);
    if (gbk.size() <= maxBytes)
        return gbk;
    changed = true;
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const size_t n = std::min(Utf8CharLength(static_cast<unsigned char>(utf8[i])), utf8.size() - i);
        const std::string one = Utf8ToGbk(std::string_view(utf8).substr(i, n));
        if (out.size() + one.size() > maxBytes)
            break;
        out += one;
        i += n;
    }
    return out;
}

void PutStored(TBytes& b, size_t at, const std::string& stored) {
    b[at] = static_cast<uint8_t>(stored.size());
    std::memcpy(b.data() + at + 1, stored.data(), stored.size());
}

// A short string of an entry. damaged: the length byte was beyond the field, or the bytes do not
// decode (a character cut in two by another writer).
std::string FromStored(const uint8_t* entry, size_t at, size_t maxBytes, bool& damaged) {
    size_t n = entry[at];
    if (n > maxBytes) {
        n = maxBytes;
        damaged = true;
    }
    std::string raw(reinterpret_cast<const char*>(entry + at + 1), n);
    if (IsAsciiText(raw))
        return raw;
    bool ok = false;
    std::string text = GbkToUtf8(raw, &ok);
    if (ok)
        return text;
    if (IsValidUtf8(raw))
        return raw; // written by an installation that keeps UTF-8
    damaged = true;
    // A lead byte left alone at the end: the rest of its character was cut off.
    if (!raw.empty() && static_cast<unsigned char>(raw.back()) >= 0x81) {
        raw.pop_back();
        std::string shorter = GbkToUtf8(raw, &ok);
        if (ok)
            return shorter;
    }
    return text;
}

bool NameNamesNothing(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return true;
    for (unsigned char c : name)
        if (c == '/' || c < 0x20 || c == 0x7F)
            return true;
    return false;
}

uint32_t CleanFlags(uint32_t flags) {
    flags &= ~kRunningMarks;
    const uint32_t number = (flags & kFileFlagBookmarkMask) >> kFileFlagBookmarkShift;
    if (!(flags & kFileFlagRowBookmark) || number > 9)
        flags &= ~kBookmarkBits;
    return flags;
}

} // namespace

TSnapshotEntries CaptureTree(const TRemoteTree& tree) {
    TSnapshotEntries entries;
    // Pre-order with the depth of each node; the top node holds the root "/" at depth 0.
    std::vector<std::pair<const TRemoteNode*, int32_t>> stack;
    const TRemoteNode* top = tree.Top();
    for (auto it = top->Children.rbegin(); it != top->Children.rend(); ++it)
        stack.emplace_back(it->get(), 0);
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        if (node->Attr.Kind != kFileKindFile && node->Attr.Kind != kFileKindDirectory)
            continue;
        TFileAttr attr = node->Attr;
        attr.Level = depth;
        attr.Icon = 0;
        attr.Flags &= ~kRunningMarks;
        entries.push_back(std::move(attr));
        for (auto it = node->Children.rbegin(); it != node->Children.rend(); ++it)
            stack.emplace_back(it->get(), depth + 1);
    }
    return entries;
}

TBytes PackEntries(const TSnapshotEntries& entries, bool onlyFolders) {
    TBytes out;
    size_t count = 0;
    for (const TFileAttr& e : entries)
        if (e.Kind == kFileKindDirectory || (e.Kind == kFileKindFile && !onlyFolders))
            ++count;
    out.assign(count * kSnapshotEntrySize, 0);
    size_t at = 0;
    for (const TFileAttr& e : entries) {
        if (!(e.Kind == kFileKindDirectory || (e.Kind == kFileKindFile && !onlyFolders)))
            continue;
        uint8_t* entry = out.data() + at;
        TBytes one(kSnapshotEntrySize, 0);
        bool nameChanged = false, unused = false;
        one[kOffKind] = e.Kind;
        PutStored(one, kOffName, ToStored(e.Name, kSnapshotNameBytes, nameChanged));
        packed::PutInt64(one, kOffSize, e.Size);
        packed::PutDouble(one, kOffDate, e.Date);
        packed::PutInt32(one, kOffIcon, 0);
        PutStored(one, kOffAttr, ToStored(e.AttributeText, kSnapshotAttrBytes, unused));
        PutStored(one, kOffStatus, ToStored(e.StatusText, kSnapshotStatusBytes, unused));
        packed::PutInt32(one, kOffLevel, e.Level);
        uint32_t flags = e.Flags & ~kRunningMarks;
        // The stored name is not the server's any more: it must never be used there.
        if (nameChanged && e.Name != "/")
            flags |= kFileFlagNameCut;
        packed::PutInt32(one, kOffFlags, static_cast<int32_t>(flags));
        std::memcpy(entry, one.data(), kSnapshotEntrySize);
        at += kSnapshotEntrySize;
    }
    return out;
}

TSnapshotEntries UnpackEntries(const TBytes& packed) {
    TSnapshotEntries entries;
    const size_t count = packed.size() / kSnapshotEntrySize; // a partial tail is ignored
    entries.reserve(count);
    TBytes one(kSnapshotEntrySize);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* entry = packed.data() + i * kSnapshotEntrySize;
        if (entry[kOffKind] != kFileKindFile && entry[kOffKind] != kFileKindDirectory)
            continue;
        std::memcpy(one.data(), entry, kSnapshotEntrySize);
        TFileAttr a;
        a.Kind = entry[kOffKind];
        bool nameDamaged = false, otherDamaged = false;
        a.Name = FromStored(entry, kOffName, kSnapshotNameBytes, nameDamaged);
        a.Size = std::max<int64_t>(0, packed::GetInt64(one, kOffSize));
        a.Date = packed::GetDouble(one, kOffDate);
        if (!std::isfinite(a.Date) || a.Date < kFirstDay || a.Date > kLastDay)
            a.Date = 0;
        a.Icon = 0;
        a.AttributeText = FromStored(entry, kOffAttr, kSnapshotAttrBytes, otherDamaged);
        a.StatusText = FromStored(entry, kOffStatus, kSnapshotStatusBytes, otherDamaged);
        a.Level = packed::GetInt32(one, kOffLevel);
        a.Flags = CleanFlags(static_cast<uint32_t>(packed::GetInt32(one, kOffFlags)));
        // A name that fills its field may have been cut there by the writer.
        const bool full = entry[kOffName] >= kSnapshotNameBytes;
        if (nameDamaged || full || (a.Name != "/" && NameNamesNothing(a.Name)))
            a.Flags |= kFileFlagNameCut;
        entries.push_back(std::move(a));
    }
    return entries;
}

bool DeflateSnapshot(const TBytes& packed, TBytes& out, std::string& error) {
    uLongf size = compressBound(static_cast<uLong>(packed.size()));
    out.assign(size, 0);
    const int rc =
        compress2(out.data(), &size, packed.data(), static_cast<uLong>(packed.size()), Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) {
        error = zError(rc);
        out.clear();
        return false;
    }
    out.resize(size);
    return true;
}

bool InflateSnapshot(const TBytes& stored, size_t cap, TBytes& out, std::string& error) {
    out.clear();
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        error = "inflateInit failed";
        return false;
    }
    z.next_in = const_cast<Bytef*>(stored.data());
    z.avail_in = static_cast<uInt>(stored.size());
    uint8_t chunk[64 * 1024];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        const size_t got = sizeof chunk - z.avail_out;
        if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && got > 0)) {
            // Z_BUF_ERROR without progress: the input ended inside the stream.
            error = rc == Z_BUF_ERROR ? std::string("unexpected end of compressed data")
                                      : (z.msg ? std::string(z.msg) : std::string(zError(rc)));
            inflateEnd(&z);
            out.clear();
            return false;
        }
        if (out.size() + got > cap) {
            error = "snapshot data larger than " + std::to_string(cap) + " bytes";
            inflateEnd(&z);
            out.clear();
            return false;
        }
        out.insert(out.end(), chunk, chunk + got);
    }
    inflateEnd(&z);
    return true;
}

bool DecodeSnapshotData(const TBytes& stored, bool compressed, TSnapshotEntries& entries, std::string& error,
                        size_t cap) {
    entries.clear();
    if (!compressed) {
        if (stored.size() > cap) {
            error = "snapshot data larger than " + std::to_string(cap) + " bytes";
            return false;
        }
        entries = UnpackEntries(stored);
        return true;
    }
    TBytes packed;
    if (!InflateSnapshot(stored, cap, packed, error))
        return false;
    entries = UnpackEntries(packed);
    return true;
}

bool EncodeSnapshotData(const TSnapshotEntries& entries, bool onlyFolders, bool compress, TBytes& stored,
                        std::string& error) {
    TBytes packed = PackEntries(entries, onlyFolders);
    // What is saved must load again.
    if (packed.size() > kSnapshotMaxBytes) {
        error = "snapshot data larger than " + std::to_string(kSnapshotMaxBytes) + " bytes";
        return false;
    }
    if (!compress) {
        stored = std::move(packed);
        return true;
    }
    return DeflateSnapshot(packed, stored, error);
}

void FillTreeFromEntries(TRemoteTree& tree, const TSnapshotEntries& entries) {
    tree.Clear();
    // The chain from the top-level node down to the previous node, with the levels they were
    // saved at.
    std::vector<std::pair<TRemoteNode*, int32_t>> chain;
    TRemoteNode* top = tree.Top();
    for (const TFileAttr& e : entries) {
        TFileAttr attr = e;
        const int32_t level = e.Level;
        TRemoteNode* parent = top;
        if (!chain.empty()) {
            if (level > chain.back().second && chain.back().first->IsFolder()) {
                parent = chain.back().first; // one level deeper, or a jump further down
            } else {
                while (!chain.empty() && chain.back().second > level)
                    chain.pop_back();
                if (!chain.empty() && (chain.back().second == level || !chain.back().first->IsFolder())) {
                    // Right after the node at this level (or after a file, which takes no children):
                    // that node is its parent's last child so far, so this is an append (looking
                    // its row up would make a folder of many entries cost their square).
                    parent = chain.back().first->Parent;
                    chain.pop_back();
                } else if (!chain.empty()) {
                    parent = top; // no ancestor at that level
                    chain.clear();
                } else {
                    parent = top;
                }
            }
        }
        if (parent == top)
            chain.clear();
        attr.Level = parent == top ? 0 : parent->Attr.Level + 1;
        TRemoteNode* node = tree.InsertChild(parent, -1, std::move(attr));
        chain.emplace_back(node, level);
    }
    // Only what sits below the root "/" has a path on the server.
    TRemoteNode* root = tree.Root();
    for (auto& child : top->Children) {
        if (child.get() == root)
            continue;
        std::vector<TRemoteNode*> stack{child.get()};
        while (!stack.empty()) {
            TRemoteNode* n = stack.back();
            stack.pop_back();
            n->Attr.Flags |= kFileFlagNameCut;
            for (auto& c : n->Children)
                stack.push_back(c.get());
        }
    }
    if (root) {
        root->Attr.Flags &= ~kFileFlagNameCut;
        tree.ForEach([root](TRemoteNode* n) {
            if (n != root && n->Attr.Name == "/")
                n->Attr.Flags |= kFileFlagNameCut;
        });
    }
}

} // namespace tarnwick
