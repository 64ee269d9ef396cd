/*
 * A read-only log pane that queues appended lines and writes them into the document in batches, at
 * most one batch per 50 ms timer shot. AppendLine and AppendLog only queue into pending_, and
 * Flush writes the queue with each line's colour and weight, then scrolls to the end. Text,
 * SaveTo, select-all and the context menu flush first, so they see every queued line. The context
 * menu shows nothing until RegisterActions has stored the action table.
 */
#include "mainwindow/ui/TMessagePaneView.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "widgets/ui/TActionTable.h"
#include "widgets/ui/TDialogOpener.h"

namespace tarnwick {

TMessagePaneView::TMessagePaneView(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("messagePane"));
    setReadOnly(true);
    setUndoRedoEnabled(false);
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(50);
    connect(&flushTimer_, &QTimer::timeout, this, &TMessagePaneView::Flush);
}

void TMessagePaneView::SetMaxLines(int lines) {
    // A limit of zero means no limit; negative values are turned into zero as well. Past the limit
    // the document drops its oldest lines.
    document()->setMaximumBlockCount(lines > 0 ? lines : 0);
}

void TMessagePaneView::AppendLine(const QString& text, const QColor& colour, bool bold) {
    pending_.push_back({text, colour, bold});
    // The timer is only started when idle, not restarted, so a steady stream of lines still gets
    // flushed every 50 ms instead of waiting for a pause.
    if (!flushTimer_.isActive())
        flushTimer_.start();
}

void TMessagePaneView::Flush() {
    // Stopping here keeps a direct call, such as from Text, from being followed by a redundant
    // timer flush.
    flushTimer_.stop();
    if (pending_.empty())
        return;
    QTextCursor cursor(document());
    // The whole batch is applied as one edit.
    cursor.beginEditBlock();
    cursor.movePosition(QTextCursor::End);
    for (const PendingLine& line : pending_) {
        QTextCharFormat format;
        format.setForeground(line.Colour);
        format.setFontWeight(line.Bold ? QFont::Bold : QFont::Normal);
        // The first line goes into the document's empty first block.
        if (!(document()->blockCount() == 1 && document()->firstBlock().text().isEmpty() &&
              document()->isEmpty()))
            cursor.insertBlock();
        cursor.insertText(line.Text, format); // plain text: a server's "<a href=...>" stays text
    }
    cursor.endEditBlock();
    pending_.clear();
    // Each batch leaves the view scrolled to the newest line.
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

QString TMessagePaneView::Text() {
    Flush();
    return toPlainText();
}

bool TMessagePaneView::SaveTo(const QString& path) {
    Flush();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(toPlainText().toUtf8());
    // The file on disk is only replaced when every write succeeded; otherwise this returns false.
    return file.commit();
}

void TMessagePaneView::RegisterActions(TActionTable& actions, TDialogOpener& dialogs) {
    actions_ = &actions;
    actions.Add({QStringLiteral("log.selectAll"), QStringLiteral("全选"), QString(), [this] {
                     Flush();
                     selectAll();
                 }});
    actions.Add({QStringLiteral("log.clear"), QStringLiteral("清空"), QString(), [this] {
                     // The queue is dropped too, or a pending flush would bring old lines back
                     // after the clear.
                     pending_.clear();
                     flushTimer_.stop();
                     clear();
                 }});
    actions.Add({QStringLiteral("log.copy"), QStringLiteral("复制"), QString(), [this] { copy(); }});
    actions.Add({QStringLiteral("log.save"), QStringLiteral("保存..."), QString(), [this, &dialogs] {
                     dialogs.Open<QFileDialog>([this](QWidget* parent) {
                         auto* dialog = new QFileDialog(parent, QStringLiteral("保存消息"), QString(),
                                                        QStringLiteral("文本文件 (*.txt)"));
                         dialog->setAcceptMode(QFileDialog::AcceptSave);
                         connect(dialog, &QFileDialog::fileSelected, this, [this](QString path) {
                             if (path.isEmpty())
                                 return;
                             // For example, "log" is saved as "log.txt", while "LOG.TXT" is kept
                             // as it is.
                             if (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
                                 path += QStringLiteral(".txt");
                             SaveTo(path);
                         });
                         return dialog;
                     });
                 }});
}

void TMessagePaneView::AppendLog(const std::string& line, TLogColour colour, bool bold) {
    AppendLine(QString::fromStdString(line),
               colour == TLogColour::Blue ? QColor(Qt::blue) : QColor(Qt::black), bold);
}

void TMessagePaneView::contextMenuEvent(QContextMenuEvent* event) {
    if (!actions_)
        return;
    Flush();
    QMenu menu(this);
    actions_->Fill(&menu, {"log.selectAll", "log.clear", "log.copy", "-", "log.save"});
    menu.exec(event->globalPos());
}

} // namespace tarnwick
