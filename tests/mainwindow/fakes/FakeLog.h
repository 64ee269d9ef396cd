#pragma once
// The message pane: the lines the logic wrote, with their colours.
#include <string>
#include <utility>
#include <vector>

#include "mainwindow/log/TLogSurface.h"

namespace tarnwick::test {

struct FakeLog : TLogSurface {
    std::vector<std::pair<std::string, TLogColour>> Lines;

    void AppendLog(const std::string& line, TLogColour colour, bool) override {
        Lines.emplace_back(line, colour);
    }
    bool Contains(const std::string& text) const {
        for (const auto& [line, colour] : Lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
};

} // namespace tarnwick::test
