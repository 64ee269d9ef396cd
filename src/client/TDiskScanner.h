#pragma once
// The upload's disk scanner: walks local folder trees on a worker thread and reports each folder
// (before anything inside it) and each file to the main thread, where the uploads are queued.
// Symbolic links are not followed unless asked for (a link in a folder can point at anything on the
// disk, a private key as well): each one left out is reported. Links to folders are never
// followed (they can loop). Folders that cannot be read are skipped and counted.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarnwick {

struct TDiskScanOptions {
    bool IncludeHidden = false;   // names beginning with "."
    bool FollowFileLinks = false; // links to regular files count as those files
    // Further test of each file found (the upload filter); null passes everything.
    std::function<bool(const std::string& path, int64_t size)> FileFilter;
};

class TDiskScannerListener {
public:
    virtual ~TDiskScannerListener() = default;
    virtual void ScanFolder(const std::string& root, const std::string& folder) = 0;
    virtual void ScanFile(const std::string& root, const std::string& path, int64_t size) = 0;
    // A symbolic link that was left out.
    virtual void ScanSkippedLink(const std::string& root, const std::string& path) = 0;
    // unreadable: folders skipped because they could not be read.
    virtual void ScanDone(int unreadable) = 0;
};

class TDiskScanner {
public:
    // post runs a function later on the main thread (the window's own queue, a loop in tests).
    using Post = std::function<void(std::function<void()>)>;
    TDiskScanner(TDiskScannerListener& listener, Post post);
    ~TDiskScanner();
    TDiskScanner(const TDiskScanner&) = delete;
    TDiskScanner& operator=(const TDiskScanner&) = delete;

    // Main thread. False when a scan runs already.
    bool Start(std::vector<std::string> roots, TDiskScanOptions options);
    // Ends the scan at once; nothing more is reported, not even ScanDone.
    void Stop();
    // From Start until ScanDone was delivered (or Stop).
    bool Running() const { return running_; }

private:
    void Run(std::vector<std::string> roots, TDiskScanOptions options, uint64_t generation);
    void Deliver(uint64_t generation, std::function<void()> fn);

    TDiskScannerListener& listener_;
    Post post_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    bool running_ = false;
    uint64_t generation_ = 0;
    std::shared_ptr<std::atomic<uint64_t>> live_ = std::make_shared<std::atomic<uint64_t>>(0);
};

} // namespace tarnwick
