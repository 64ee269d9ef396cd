#include "mainwindow/ui/TMessagePaneView.h"

#include <QContextMenuEvent>
#include <QFileDialog>
#include <QMenu>
#include <QSaveFile>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

namespace tarnwick {

TMessagePaneView::TMessagePaneView(QWidget* parent) : QTextBrowser(parent) {
    setObjectName(QStringLiteral("messagePane"));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
}

void TMessagePaneView::SetMaxLines(int lines) {
    document()->setMaximumBlockCount(lines > 0 ? lines : 0);
}

void TMessagePaneView::AppendLine(const QString& text, const QColor& colour, bool bold) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(colour);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    // The first line goes into the document's empty first block.
    if (!(document()->blockCount() == 1 && document()->firstBlock().text().isEmpty() &&
          document()->isEmpty()))
        cursor.insertBlock();
    cursor.insertText(text, format); // plain text: a server's "<a href=...>" stays text
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

bool TMessagePaneView::SaveTo(const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    file.write(toPlainText().toUtf8());
    return file.commit();
}

void TMessagePaneView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("全选"), this, &QTextEdit::selectAll);
    menu.addAction(QStringLiteral("清空"), this, &QTextEdit::clear);
    menu.addAction(QStringLiteral("复制"), this, &QTextEdit::copy);
    menu.addSeparator();
    menu.addAction(QStringLiteral("保存..."), this, [this] {
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("保存消息"), QString(),
                                                    QStringLiteral("文本文件 (*.txt)"));
        if (path.isEmpty())
            return;
        if (!path.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive))
            path += QStringLiteral(".txt");
        SaveTo(path);
    });
    menu.exec(event->globalPos());
}

} // namespace tarnwick
