// A folder tree through the window's transfer path, for bench/tree_bench.sh: the main window
// (offscreen, on a scratch program folder) connects to a server and downloads a remote folder into
// a local one, or uploads a local folder into a remote one, with the same operations the remote
// view's and the local pane's commands run. Ends with status 0 once the queue is empty, and prints the
// seconds from the start of the transfer to its end.
//
//   window_tree_bench HOST PORT USER down REMOTE-FOLDER LOCAL-TARGET
//   window_tree_bench HOST PORT USER up LOCAL-FOLDER REMOTE-TARGET
// The password comes from TARNWICK_PASSWORD.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/transfer/TTransferController.h"
#include "mainwindow/ui/QtMainThread.h"
#include "store/TStores.h"
#include "window/TfmTarnwickMain.h"

using namespace tarnwick;

namespace {

// Runs the event loop (as the program does: asleep until an event arrives) until pred holds;
// false after limitMs. pred is looked at every few milliseconds.
bool WaitFor(const std::function<bool()>& pred, int limitMs) {
    QEventLoop loop;
    QTimer check;
    QElapsedTimer clock;
    clock.start();
    bool held = pred();
    QObject::connect(&check, &QTimer::timeout, [&] {
        held = pred();
        if (held || clock.elapsed() > limitMs)
            loop.quit();
    });
    if (!held) {
        check.start(5);
        loop.exec();
    }
    return held;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s HOST PORT USER down|up FROM TO\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string home =
        std::filesystem::temp_directory_path() / ("tarnwick-window-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    setenv("TARNWICK_HOME", home.c_str(), 1);
    QApplication app(argc, argv);
    int status = 1;
    {
        TStores stores(home);
        QtMainThread mainThread;
        TQFtpClient session(mainThread);
        TStoreConnectStores connectStores(stores);
        TfmTarnwickMain window(session, stores, connectStores, nullptr);
        window.show();

        TTemporaryConnect target;
        target.Host = argv[1];
        target.Port = static_cast<uint16_t>(std::atoi(argv[2]));
        target.User = argv[3];
        target.Password = std::getenv("TARNWICK_PASSWORD") ? std::getenv("TARNWICK_PASSWORD") : "";
        window.Logic().Flow().ConnectTemporary(target);
        TTransferController& transfers = *window.Logic().Transfers();
        auto settled = [&] {
            return session.IsConnected() && session.IsIdle() && !transfers.Walk().Running() &&
                   !transfers.Operations().Scanning();
        };
        if (!WaitFor(settled, 30000)) {
            std::fprintf(stderr, "no connection\n");
        } else {
            const std::string mode = argv[4], from = argv[5], to = argv[6];
            const auto began = std::chrono::steady_clock::now();
            std::vector<std::string> filteredOut;
            const bool started =
                mode == "down"
                    ? transfers.Operations().DownloadItems({from}, {}, true, true, false, false, to,
                                                           filteredOut)
                    : transfers.Operations().UploadItems({}, {from}, false, true, true, false, true, to);
            if (started && WaitFor(settled, 3600 * 1000)) {
                const double seconds =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
                std::printf("%.3f\n", seconds);
                status = 0; // the script compares the copy with its source
            }
        }
        session.Reset();
    }
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
    return status;
}
