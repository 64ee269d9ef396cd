#pragma once
// One remote file entry: what a listing line becomes, the node data of every remote view, and
// what snapshots store in fixed-width form. The listing parser fills kind, name, size, date and
// attribute text and sets icon to 0; status text, level and flags belong to the views.
#include <cstdint>
#include <string>

namespace tarnwick {

// Values of TFileAttr::Kind.
enum : uint8_t {
    kFileKindFile = 0,
    kFileKindDirectory = 1,
    kFileKindAd = 2, // an advertising row that the remote view adds to a listing
};

// Bits of TFileAttr::Flags, kept by the remote views.
enum : uint32_t {
    kFileFlagDownloading = 1u << 0,   // a download runs on this file or inside this folder
    kFileFlagUploading = 1u << 1,     // an upload runs on this file or inside this folder
    kFileFlagDownloaded = 1u << 2,    // downloaded during this connection
    kFileFlagUploaded = 1u << 3,      // uploaded during this connection
    kFileFlagListRequested = 1u << 4, // a listing of this folder was requested or has arrived
    kFileFlagRowBookmark = 1u << 5,   // the node carries a row bookmark (number in bits 28-31)
    kFileFlagNameCut = 1u << 6,       // read back from a stored copy that cut or changed the name: it
                                      // names no file on the server, so nothing is done with it there
    kFileFlagBookmarkShift = 28,      // shift of the bookmark number 0-9
    kFileFlagBookmarkMask = 0xFu << 28,
};

struct TFileAttr {
    uint8_t Kind = kFileKindFile;
    std::string Name;          // file or directory name, no path (UTF-8)
    int64_t Size = 0;          // bytes; 0 for directories of DOS listings
    double Date = 0;           // modification time as listed, days since 1899-12-30 (DateTime.h); 0 = none
    int32_t Icon = 0;          // icon index, 0 until the view looks it up
    std::string AttributeText; // Unix: the permission field as listed; DOS: "DIR" or "-"
    std::string StatusText;    // set by the views, shown in brackets
    int32_t Level = 0;         // tree level of the node when the view made it
    uint32_t Flags = 0;        // kFileFlag* marks

    bool IsDirectory() const { return Kind == kFileKindDirectory; }
    bool operator==(const TFileAttr&) const = default;
};

} // namespace tarnwick
