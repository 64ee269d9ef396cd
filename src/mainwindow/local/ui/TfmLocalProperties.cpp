/*
 * A read-only properties dialog for one local path, built from QFileInfo as a form of labelled
 * rows: name, location, type, size, times, owner and access rights. For a folder it counts the
 * direct entries and sums the sizes of its files. For a file it shows the size in the size format
 * and as an exact byte count. Dates use the same format index as the local pane's date column.
 */
#include "mainwindow/local/ui/TfmLocalProperties.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "client/RemoteDisplay.h"
#include "common/DateTime.h"
#include "common/StringUtils.h"
#include "mainwindow/local/LocalView.h"

namespace tarnwick {

namespace {

// The local date and time fields are packed into a TDateTime and formatted with the window's date
// format. An invalid time gives an empty row value.
QString DateText(const QDateTime& t, int format) {
    if (!t.isValid())
        return QString();
    const QDate d = t.date();
    const QTime h = t.time();
    return QString::fromStdString(LocalDateText(
        EncodeDateTime(d.year(), d.month(), d.day(), h.hour(), h.minute(), h.second()), format));
}

// Nine characters for owner, group and others, each "r", "w", "x" or "-". For example, mode 0754
// gives "rwxr-xr--".
QString Rights(QFile::Permissions p) {
    QString s;
    const std::pair<QFile::Permission, char> bits[] = {
        {QFile::ReadOwner, 'r'}, {QFile::WriteOwner, 'w'}, {QFile::ExeOwner, 'x'},
        {QFile::ReadGroup, 'r'}, {QFile::WriteGroup, 'w'}, {QFile::ExeGroup, 'x'},
        {QFile::ReadOther, 'r'}, {QFile::WriteOther, 'w'}, {QFile::ExeOther, 'x'}};
    for (const auto& [bit, c] : bits)
        s += (p & bit) ? QChar::fromLatin1(c) : QChar('-');
    return s;
}

} // namespace

TfmLocalProperties::TfmLocalProperties(QWidget* parent, const QString& path, int dateFormat)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TfmLocalProperties"));
    const QFileInfo info(path);
    setWindowTitle(info.fileName() + QStringLiteral(" 属性"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Each value is a selectable label owned by the dialog, placed in the form next to its
    // caption.
    const auto add = [&](const QString& caption, const QString& value) {
        auto* label = new QLabel(value, this);
        label->setTextFormat(Qt::PlainText); // file names are shown as they are
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, label);
    };
    add(QStringLiteral("名称:"), info.fileName());
    add(QStringLiteral("位置:"), info.absolutePath());
    // A link shows its target instead of a type taken from the extension.
    add(QStringLiteral("类型:"),
        info.isSymLink()
            ? QStringLiteral("链接") + QStringLiteral(" → ") + info.symLinkTarget()
            : QString::fromStdString(LocalTypeText(info.fileName().toStdString(), info.isDir())));
    if (info.isDir()) {
        // Only the folder's own entries: a whole tree could take long and loop through links.
        int folders = 0, files = 0;
        qint64 bytes = 0;
        // Hidden and system entries are counted, "." and ".." are not, and subfolders are not
        // entered.
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // At most 100000 entries are read. In a larger folder the counts and the size cover only
        // those entries.
        while (it.hasNext() && folders + files < 100000) {
            it.next();
            if (it.fileInfo().isDir())
                ++folders;
            else {
                ++files;
                // Only files add bytes; subfolders are counted but add no size, so "大小" is the sum
                // of the direct files.
                bytes += it.fileInfo().size();
            }
        }
        // The first argument fills %1, so the files come first and then the folders.
        add(QStringLiteral("包含:"), QStringLiteral("%1 个文件, %2 个文件夹").arg(files).arg(folders));
        add(QStringLiteral("大小:"), QString::fromStdString(FormatSize(bytes)));
    } else {
        add(QStringLiteral("大小:"),
            QString::fromStdString(FormatSize(info.size()) + " (" + FormatThousands(info.size()) + " 字节)"));
    }
    add(QStringLiteral("修改时间:"), DateText(info.lastModified(), dateFormat));
    add(QStringLiteral("访问时间:"), DateText(info.lastRead(), dateFormat));
    add(QStringLiteral("所有者:"), info.owner() + QStringLiteral(" / ") + info.group());
    add(QStringLiteral("权限:"), Rights(info.permissions()));
    layout->addLayout(form);
    // The only button is Ok, which just closes the dialog.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("确定"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

} // namespace tarnwick
