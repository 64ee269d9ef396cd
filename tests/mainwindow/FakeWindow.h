#pragma once
// The main window's widgets for the logic tests: one small fake per feature, put together, plus
// the window's posted messages (run when the test says so).
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "mainwindow/TWindowSurfaces.h"
#include "mainwindow/fakes/FakeConnectionSurface.h"
#include "mainwindow/fakes/FakeLog.h"
#include "mainwindow/fakes/FakePrompts.h"
#include "mainwindow/fakes/FakeRemoteSurface.h"
#include "mainwindow/fakes/FakeStores.h"
#include "mainwindow/fakes/FakeTransferSurface.h"
#include "support/TestEnv.h"

namespace tarnwick::test {

// Points TARNWICK_HOME at a fresh folder for the lifetime of the object.
struct ScopedHome {
    std::string Path = MakeTempDir("tarnwick-mw-");
    ScopedHome() { setenv("TARNWICK_HOME", Path.c_str(), 1); }
    ~ScopedHome() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
};

struct FakeQueueSurface : TQueueSurface {
    std::string Header;
    void SetQueueHeader(const std::string& text) override { Header = text; }
    void QueueChanged() override {}
};

struct FakeMessages : TWindowMessages {
    std::deque<std::function<void()>> Posted;
    void Post(std::function<void()> fn) override { Posted.push_back(std::move(fn)); }
    // Runs the window's posted messages, including those they post.
    void RunPosted() {
        while (!Posted.empty()) {
            auto fn = std::move(Posted.front());
            Posted.pop_front();
            fn();
        }
    }
};

struct FakeWindow {
    FakeLog Log;
    FakeTransferSurface Transfer;
    FakeRemoteSurface Remote;
    FakeRemoteLabels Labels;
    FakeConnectionSurface Connection;
    FakeQueueSurface Queue;
    FakeMessages Messages;

    TWindowSurfaces Surfaces() { return {Log, Transfer, Remote, Labels, Connection, Queue, Messages}; }
};

} // namespace tarnwick::test
