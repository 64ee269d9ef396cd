/*
 * Registers the "site.options" action and opens TfmOption through the dialog opener. The factory
 * builds a TOptionsEdit over the stores' configuration and wires the apply hooks. Key changes go
 * to ChangeCipherKey on the stores, connection changes go to ApplyChangedConnectionOptions on the
 * logic's live session, and display changes go to the window's hook. ShowPage then selects the
 * requested page on the dialog the opener returns.
 */
#include "options/ui/TOptionsCommands.h"

#include "engine/TQFtpClient.h"
#include "mainwindow/TMainWindowLogic.h"
#include "options/CipherKeyChange.h"
#include "options/OptionsSession.h"
#include "options/ui/TfmOption.h"
#include "store/TStores.h"
#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"

namespace tarnwick {

TOptionsCommands::TOptionsCommands(TDialogOpener& dialogs, TMainWindowLogic& logic, TStores& stores,
                                   TOptionsWindowHooks hooks)
    : dialogs_(dialogs), logic_(logic), stores_(stores), hooks_(std::move(hooks)) {}

void TOptionsCommands::RegisterActions(TActionTable& actions) {
    actions.Add({QStringLiteral("site.options"), QStringLiteral("选项..."),
                 QStringLiteral("设置Tarnwick的选项"), [this] { Open(0); }});
}

TfmOption* TOptionsCommands::Open(int page) {
    TfmOption* dialog = dialogs_.Open<TfmOption>([this, page](QWidget* parent) {
        TStores& stores = stores_;
        TfmOption::Hooks hooks;
        hooks.Apply.ChangeKey = [&stores](TCipherKey which, const std::string& key) {
            ChangeCipherKey(stores, which, key);
        };
        hooks.Apply.ApplyConnection = [this](const std::set<std::string>& sections) {
            // Read when Apply runs, not when the dialog opens, so it follows the site connected at
            // that moment.
            const bool site = logic_.State().CurrentSiteType == TSiteType::Site;
            const TKeepAliveSetting keepAlive = ApplyChangedConnectionOptions(
                logic_.Session(), *stores_.Config, sections, sections.count("Proxy") > 0, site);
            // A saved site keeps its own keep-alive; otherwise the new setting runs at once.
            if (!site && sections.count("Connect") && hooks_.KeepAlive)
                hooks_.KeepAlive(keepAlive.Enabled, keepAlive.IntervalSeconds * 1000);
        };
        hooks.Apply.ApplyDisplay = [this] {
            if (hooks_.ApplyDisplay)
                hooks_.ApplyDisplay();
        };
        auto edit =
            std::make_unique<TOptionsEdit>(*stores_.Config, stores_.ReferencedProxyIds(), stores_.Folder());
        return new TfmOption(std::move(edit), std::move(hooks), page, parent);
    });
    dialog->ShowPage(page);
    return dialog;
}

} // namespace tarnwick
