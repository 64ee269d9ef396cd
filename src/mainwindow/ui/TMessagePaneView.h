#pragma once
// The message pane: log lines inserted as plain text in their colour (never parsed as markup),
// an optional line limit, and a menu to select all, clear, copy and save.
#include <QTextBrowser>

namespace tarnwick {

class TMessagePaneView final : public QTextBrowser {
    Q_OBJECT
public:
    explicit TMessagePaneView(QWidget* parent = nullptr);
    void AppendLine(const QString& text, const QColor& colour, bool bold);
    // 0 keeps every line.
    void SetMaxLines(int lines);
    bool SaveTo(const QString& path) const;

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace tarnwick
