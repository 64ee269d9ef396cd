#pragma once
// The status bar's transfer panels, the title and the timers as last set.
#include <map>
#include <string>

#include "mainwindow/transfer/TTransferSurface.h"

namespace tarnwick::test {

struct FakeTransferSurface : TTransferSurface {
    std::map<int, std::string> Panels;
    std::string Title, ProgressCaption;
    bool SpeedTimer = false, AnimationTimer = false;

    void SetStatusPanel(int panel, const std::string& text) override { Panels[panel] = text; }
    void SetProgress(int64_t, int64_t, int64_t, const std::string& caption) override {
        ProgressCaption = caption;
    }
    void SetWindowTitle(const std::string& title) override { Title = title; }
    void SetSpeedTimer(bool on) override { SpeedTimer = on; }
    void SetAnimationTimer(bool on) override { AnimationTimer = on; }
    void ClearTransferResultsIfHidden() override {}
};

} // namespace tarnwick::test
