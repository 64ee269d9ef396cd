#pragma once
// The message pane: log lines inserted as plain text in their colour (never parsed as markup),
// an optional line limit, and a context menu to select all, clear, copy and save. It is the log
// feature's widget.
//
// Lines arrive in bursts (about ten per transferred file): they are gathered and inserted together
// a few times a second, and the plain-text layout only lays out the lines in view, so that the
// hand-overs of a session's threads never wait for the text layout of each line. Text() and every command of
// the pane see the gathered lines as well.
#include <QColor>
#include <QPlainTextEdit>
#include <QTimer>
#include <vector>

#include "mainwindow/log/TLogSurface.h"

namespace tarnwick {

class TActionTable;
class TDialogOpener;

class TMessagePaneView final : public QPlainTextEdit, public TLogSurface {
    Q_OBJECT
public:
    explicit TMessagePaneView(QWidget* parent = nullptr);
    // The pane's commands ("log.*"), shown in its context menu.
    void RegisterActions(TActionTable& actions, TDialogOpener& dialogs);

    void AppendLine(const QString& text, const QColor& colour, bool bold);
    // 0 keeps every line.
    void SetMaxLines(int lines);
    bool SaveTo(const QString& path);
    // The whole text, with the lines not yet laid out.
    QString Text();
    // Lays out the gathered lines now.
    void Flush();

    // TLogSurface
    void AppendLog(const std::string& line, TLogColour colour, bool bold) override;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    struct PendingLine {
        QString Text;
        QColor Colour;
        bool Bold = false;
    };
    TActionTable* actions_ = nullptr;
    std::vector<PendingLine> pending_;
    QTimer flushTimer_;
};

} // namespace tarnwick
