/*
 * Walks local folder trees depth first on one worker thread and hands each report to the main
 * thread through post_. Deliver wraps every report with its scan's generation. Start raises the
 * generation and Stop sets the shared live counter to 0, so callbacks still queued from a stopped
 * or earlier scan see a mismatch and do nothing. running_ is cleared by the final ScanDone
 * callback on the main thread, or by Stop.
 */
#include "client/TDiskScanner.h"

#include <filesystem>
#include <system_error>

namespace tarnwick {

namespace fs = std::filesystem;

TDiskScanner::TDiskScanner(TDiskScannerListener& listener, Post post)
    : listener_(listener), post_(std::move(post)) {}

TDiskScanner::~TDiskScanner() {
    // Stop joins the worker, so the thread is finished before the members it uses are destroyed.
    Stop();
}

bool TDiskScanner::Start(std::vector<std::string> roots, TDiskScanOptions options) {
    if (running_)
        return false;
    // A finished scan's thread must be joined before worker_ is assigned again, because assigning
    // to a joinable std::thread calls std::terminate.
    if (worker_.joinable())
        worker_.join();
    stop_ = false;
    running_ = true;
    const uint64_t generation = ++generation_;
    // The generation is published before the thread starts, so the first report already matches.
    live_->store(generation);
    worker_ = std::thread([this, roots = std::move(roots), options = std::move(options),
                           generation]() mutable { Run(std::move(roots), std::move(options), generation); });
    return true;
}

void TDiskScanner::Stop() {
    stop_ = true;
    live_->store(0); // whatever is still posted is dropped
    if (worker_.joinable())
        worker_.join();
    running_ = false;
}

void TDiskScanner::Deliver(uint64_t generation, std::function<void()> fn) {
    // A weak reference lets a callback that runs after the scanner is gone find no counter and
    // skip fn.
    std::weak_ptr<std::atomic<uint64_t>> live = live_;
    post_([live, generation, fn = std::move(fn)] {
        auto l = live.lock();
        if (l && l->load() == generation)
            fn();
    });
}

void TDiskScanner::Run(std::vector<std::string> roots, TDiskScanOptions options, uint64_t generation) {
    int unreadable = 0;
    for (const std::string& root : roots) {
        // Depth first, each folder reported before its contents, so that MKD precedes the STORs
        // inside it. An explicit stack: a deep tree must not exhaust the thread's stack.
        std::vector<fs::path> pending{fs::path(root)};
        while (!pending.empty() && !stop_) {
            const fs::path folder = pending.back();
            pending.pop_back();
            // The folder is reported before it is opened, so an unreadable folder is still
            // reported as well as counted.
            Deliver(generation, [this, root, f = folder.string()] { listener_.ScanFolder(root, f); });
            std::error_code ec;
            fs::directory_iterator it(folder, fs::directory_options::none, ec);
            if (ec) {
                ++unreadable;
                continue;
            }
            std::vector<fs::path> subfolders;
            // An iteration error stops reading this folder and is counted after the loop.
            for (; it != fs::directory_iterator() && !stop_; it.increment(ec)) {
                if (ec)
                    break;
                const fs::directory_entry& e = *it;
                const std::string name = e.path().filename().string();
                if (!options.IncludeHidden && !name.empty() && name[0] == '.')
                    continue;
                std::error_code sec;
                // symlink_status describes the entry itself. A link to a folder is therefore not a
                // directory here: it reaches the link branch and is skipped there because its
                // target is not a regular file.
                const fs::file_status own = e.symlink_status(sec);
                if (sec)
                    continue;
                if (fs::is_directory(own)) {
                    subfolders.push_back(e.path());
                    continue;
                }
                // A link is followed only when asked to, and only to a regular file.
                if (fs::is_symlink(own)) {
                    const fs::file_status target = e.status(sec);
                    if (!options.FollowFileLinks || sec || !fs::is_regular_file(target)) {
                        Deliver(generation,
                                [this, root, p = e.path().string()] { listener_.ScanSkippedLink(root, p); });
                        continue;
                    }
                } else if (!fs::is_regular_file(own)) {
                    continue;
                }
                // file_size follows links, so a followed link reports the size of its target.
                const auto size = static_cast<int64_t>(fs::file_size(e.path(), sec));
                if (sec)
                    continue;
                const std::string path = e.path().string();
                if (options.FileFilter && !options.FileFilter(path, size))
                    continue;
                Deliver(generation, [this, root, path, size] { listener_.ScanFile(root, path, size); });
            }
            // A listing that broke partway counts as unreadable. What was read before the break,
            // subfolders included, is still reported and walked.
            if (ec)
                ++unreadable;
            // Reversed onto the stack, so folders come out in the order they were read.
            for (auto s = subfolders.rbegin(); s != subfolders.rend(); ++s)
                pending.push_back(*s);
        }
    }
    // A stopped scan sends no ScanDone.
    if (stop_)
        return;
    Deliver(generation, [this, unreadable] {
        // running_ is cleared on the main thread, inside the delivered callback, so Running stays
        // true until the listener hears ScanDone.
        running_ = false;
        listener_.ScanDone(unreadable);
    });
}

} // namespace tarnwick
