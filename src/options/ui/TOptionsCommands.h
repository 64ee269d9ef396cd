#pragma once
// The window's way into the options dialog: the "site.options" command ("选项...") and the
// opening of the dialog on a given page (the proxy page, the sliding-menu page), with what
// applying does to the window and its live session.
#include <functional>

namespace tarnwick {

class TActionTable;
class TDialogOpener;
class TMainWindowLogic;
class TStores;
class TfmOption;

struct TOptionsWindowHooks {
    std::function<void()> ApplyDisplay;                     // push the options into the window again
    std::function<void(bool on, int intervalMs)> KeepAlive; // the keep-alive timer of the window
};

class TOptionsCommands {
public:
    TOptionsCommands(TDialogOpener& dialogs, TMainWindowLogic& logic, TStores& stores,
                     TOptionsWindowHooks hooks);

    void RegisterActions(TActionTable& actions);
    // Opens the dialog (or raises the open one) on a page, 0-13.
    TfmOption* Open(int page = 0);

private:
    TDialogOpener& dialogs_;
    TMainWindowLogic& logic_;
    TStores& stores_;
    TOptionsWindowHooks hooks_;
};

} // namespace tarnwick
