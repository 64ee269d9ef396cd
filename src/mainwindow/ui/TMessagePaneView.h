#pragma once
// The message pane: log lines inserted as plain text in their colour (never parsed as markup),
// an optional line limit, and a context menu to select all, clear, copy and save. It is the log
// feature's widget.
#include <QTextBrowser>

#include "mainwindow/log/TLogSurface.h"

namespace tarnwick {

class TActionTable;
class TDialogOpener;

class TMessagePaneView final : public QTextBrowser, public TLogSurface {
    Q_OBJECT
public:
    explicit TMessagePaneView(QWidget* parent = nullptr);
    // The pane's commands ("log.*"), shown in its context menu.
    void RegisterActions(TActionTable& actions, TDialogOpener& dialogs);

    void AppendLine(const QString& text, const QColor& colour, bool bold);
    // 0 keeps every line.
    void SetMaxLines(int lines);
    bool SaveTo(const QString& path) const;

    // TLogSurface
    void AppendLog(const std::string& line, TLogColour colour, bool bold) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TActionTable* actions_ = nullptr;
};

} // namespace tarnwick
