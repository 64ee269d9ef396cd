#pragma once
// The remote views and the labels above them as last set.
#include <string>

#include "mainwindow/remote/TRemoteLabels.h"
#include "mainwindow/remote/TRemoteSurface.h"

namespace tarnwick::test {

struct FakeRemoteSurface : TRemoteSurface {
    bool AdRows = true;
    int RowMarkWidth = 0, FolderListRefills = 0;

    void SetAdRowsMode(bool notConnected) override { AdRows = notConnected; }
    void FocusNode(int, TRemoteNode*, bool) override {}
    void SetExpanded(int, TRemoteNode*, bool) override {}
    void FolderListChanged() override { ++FolderListRefills; }
    void RowMarkWidthChanged(int width) override { RowMarkWidth = width; }
    void RootChanged() override {}
    void ListingProgress(const std::string&, int64_t) override {}
};

struct FakeRemoteLabels : TRemoteLabels {
    std::string Path = "-", Selection, Traffic;

    void SetPathLabel(const std::string& path) override { Path = path; }
    void SetSelectionLabel(const std::string& text) override { Selection = text; }
    void SetTrafficLabel(const std::string& text) override { Traffic = text; }
    void HidePathHint() override {}
};

} // namespace tarnwick::test
