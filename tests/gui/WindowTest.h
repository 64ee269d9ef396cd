#pragma once
// The whole main window on its own stores and program folder, for the widget tests: each test gets
// a fresh TARNWICK_HOME, the window with prompts answered by a fake, and it all goes again after.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/TQFtpClient.h"
#include "mainwindow/connection/TStoreConnectStores.h"
#include "mainwindow/fakes/FakePrompts.h"
#include "mainwindow/ui/QtMainThread.h"
#include "store/TStores.h"
#include "support/TestEnv.h"
#include "window/TfmTarnwickMain.h"

namespace tarnwick::test {

// Runs the event loop until pred holds; false after limitMs.
inline bool WaitFor(const std::function<bool()>& pred, int limitMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > limitMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

class WindowTest : public ::testing::Test {
protected:
    explicit WindowTest(const char* homePrefix) : home(MakeTempDir(homePrefix)) {}

    std::string home;
    std::unique_ptr<TStores> stores;
    std::unique_ptr<QtMainThread> mainThread;
    std::unique_ptr<TQFtpClient> session;
    std::unique_ptr<TStoreConnectStores> connectStores;
    FakePrompts prompts; // questions answered without dialogs
    std::unique_ptr<TfmTarnwickMain> window;

    void SetUp() override {
        setenv("TARNWICK_HOME", home.c_str(), 1);
        stores = std::make_unique<TStores>(home);
        mainThread = std::make_unique<QtMainThread>();
        session = std::make_unique<TQFtpClient>(*mainThread);
        connectStores = std::make_unique<TStoreConnectStores>(*stores);
        window = std::make_unique<TfmTarnwickMain>(*session, *stores, *connectStores, &prompts);
    }
    void TearDown() override {
        window.reset(); // stops the session and writes the configuration
        session.reset();
        mainThread.reset();
        connectStores.reset();
        stores.reset();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    static bool WaitFor(const std::function<bool()>& pred, int limitMs = 60000) {
        return test::WaitFor(pred, limitMs);
    }
};

} // namespace tarnwick::test
