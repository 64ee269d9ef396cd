/*
 * Builds the modal question shown when a transfer's target already exists: both files' dates,
 * sizes and folders, six answer buttons and the countdown settings. A TOverwriteCountdown, seeded
 * from the window options, is ticked once a second. It may put the remaining seconds on one button
 * and in the end press an answer itself. Every answer, whether clicked or pressed by the clock,
 * goes through Choose. Choose writes the settings back into the options, stops the timer and
 * accepts, leaving the result for Answer().
 */
#include "mainwindow/ui/TfmFileConfirmedDlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include "client/RemotePath.h"
#include "common/DateTime.h"
#include "common/StringUtils.h"

namespace tarnwick {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
QString TimeText(TDateTime t) {
    // A time of 0 means unknown. Any other value is printed as zero-padded year-month-day
    // hour:minute:second.
    if (t == 0)
        return QStringLiteral("修改日期: 未知");
    const DateTimeParts p = DecodeDateTime(t);
    return QStringLiteral("修改日期: ") +
           Q(Format("%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second));
}
QLabel* Plain(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText); // names come from the server
    return l;
}
} // namespace

TfmFileConfirmedDlg::TfmFileConfirmedDlg(const TOverwriteQuestion& q, TWindowOptions& options,
                                         QWidget* parent)
    : QDialog(parent), options_(options), countdown_(options.DlgOptionIndex, options.Countdown) {
    setObjectName(QStringLiteral("TfmFileConfirmedDlg"));
    setWindowTitle(q.Download ? QStringLiteral("确认文件替换 - 下载")
                              : QStringLiteral("确认文件替换 - 上传"));
    // The title bar loses its close button; the answers come from the buttons or from the
    // countdown.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint) & ~Qt::WindowCloseButtonHint);
    const QString localName = QFileInfo(Q(q.LocalPath)).fileName();
    // The icon is chosen from the file name alone, and both sides use the same icon.
    const QIcon icon = QFileIconProvider().icon(QFileInfo(localName));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Plain(QStringLiteral("该目录已存在一个名为“%1”的文件。").arg(localName), this));

    const QString localFolder = QFileInfo(Q(q.LocalPath)).absolutePath();
    const QString remoteFolder = Q(ParentRemotePath(q.RemotePath, false));
    // side adds a heading and one row: the icon, the date, the size (a negative size shows as 0)
    // and the folder.
    auto side = [&](const QString& heading, TDateTime time, int64_t size, const QString& folder) {
        layout->addWidget(Plain(heading, this));
        auto* row = new QHBoxLayout;
        auto* pic = new QLabel(this);
        pic->setPixmap(icon.pixmap(32, 32));
        row->addWidget(pic);
        auto* text = new QVBoxLayout;
        text->addWidget(Plain(TimeText(time), this));
        text->addWidget(Plain(QStringLiteral("大小: ") + Q(FormatSize(size < 0 ? 0 : size)), this));
        text->addWidget(Plain(folder, this));
        row->addLayout(text, 1);
        layout->addLayout(row);
    };
    // The first side is always the existing target and the second the incoming file. For a
    // download the local copy is replaced by the remote one; for an upload it is the other way
    // round.
    if (q.Download) {
        side(QStringLiteral("是否将目标文件"), q.LocalTime, q.LocalSize, localFolder);
        side(QStringLiteral("替换为"), q.RemoteTime, q.RemoteSize, remoteFolder);
    } else {
        side(QStringLiteral("是否将目标文件"), q.RemoteTime, q.RemoteSize, remoteFolder);
        side(QStringLiteral("替换为"), q.LocalTime, q.LocalSize, localFolder);
    }

    // The button order must match the TOverwriteAnswer values, because each click casts its index
    // straight to the enum.
    const char* const texts[6] = {"覆盖(&O)", "续传(&R)", "跳过(&S)", "全部覆盖", "全部续传", "全部跳过"};
    auto* grid = new QGridLayout;
    grid->addWidget(Plain(QStringLiteral("操作"), this), 0, 0);
    choice_ = new QComboBox(this);
    choice_->setObjectName(QStringLiteral("countdownChoice"));
    for (const char* c : {"由用户自己选择", "倒计时后执行覆盖", "倒计时后执行续传", "倒计时后执行跳过",
                          "倒计时后执行全部覆盖", "倒计时后执行全部续传", "倒计时后执行全部跳过"})
        choice_->addItem(QString::fromUtf8(c));
    choice_->setCurrentIndex(countdown_.Choice());
    grid->addWidget(choice_, 0, 1);
    grid->addWidget(Plain(QStringLiteral("倒计时秒数"), this), 1, 0);
    seconds_ = new QComboBox(this);
    seconds_->setObjectName(QStringLiteral("countdownSeconds"));
    seconds_->setEditable(true);
    for (const char* s : {"10", "15", "20", "30", "40", "50", "60", "120", "180"})
        seconds_->addItem(QString::fromLatin1(s));
    seconds_->setEditText(QString::number(countdown_.Seconds()));
    seconds_->lineEdit()->setMaxLength(8);
    // Digits only and at most eight of them, so the text always fits an int; empty text gives 0.
    seconds_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,8}")), this));
    grid->addWidget(seconds_, 1, 1);
    for (int i = 0; i < 6; ++i) {
        captions_[i] = QString::fromUtf8(texts[i]);
        buttons_[i] = new QPushButton(captions_[i], this);
        buttons_[i]->setAutoDefault(false);
        // Buttons 0-2 fill row 0 and buttons 3-5 fill row 1, in columns 2 to 4; e.g. button 4
        // lands at row 1, column 3.
        grid->addWidget(buttons_[i], i < 3 ? 0 : 1, 2 + i % 3);
        connect(buttons_[i], &QPushButton::clicked, this,
                [this, i] { Choose(static_cast<TOverwriteAnswer>(i)); });
    }
    buttons_[5]->setToolTip(QStringLiteral("已存在的文件全部跳过"));
    // Both resume answers are enabled only when the question allows resuming.
    buttons_[1]->setEnabled(q.ResumePossible());
    buttons_[4]->setEnabled(q.ResumePossible());
    layout->addLayout(grid);
    layout->addWidget(Plain(QStringLiteral("提示：可以在系统“选项”中配置文件替换操作。"), this));

    // A new choice takes effect at once, in the countdown and in the options. Typed seconds take
    // effect only on Return: the countdown always gets them, the options only a positive number.
    connect(choice_, &QComboBox::currentIndexChanged, this, [this](int index) {
        countdown_.SetChoice(index);
        options_.DlgOptionIndex = index;
    });
    connect(seconds_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        const int n = seconds_->currentText().toInt();
        countdown_.SetSeconds(n);
        if (n > 0)
            options_.Countdown = n;
    });
    timer_ = new QTimer(this);
    timer_->setInterval(1000);
    connect(timer_, &QTimer::timeout, this, [this] {
        // The countdown pauses while the choice list is open.
        if (!choice_->view()->isVisible())
            Tick();
    });
    timer_->start();
}

TfmFileConfirmedDlg::~TfmFileConfirmedDlg() = default;

void TfmFileConfirmedDlg::Tick() {
    // Each tick restores every caption first, so only the button named by the latest tick carries
    // a number.
    for (int i = 0; i < 6; ++i)
        buttons_[i]->setText(captions_[i]);
    const TOverwriteCountdown::Tick t = countdown_.OnTick();
    if (t.Press) {
        // A disabled resume cannot be pressed by the clock either: the file is skipped instead.
        Choose(buttons_[static_cast<int>(t.Answer)]->isEnabled() ? t.Answer : TOverwriteAnswer::Skip);
        return;
    }
    if (t.ButtonWithCount >= 0)
        buttons_[t.ButtonWithCount]->setText(captions_[t.ButtonWithCount] + QStringLiteral(" ") +
                                             QString::number(t.Count));
}

void TfmFileConfirmedDlg::Choose(TOverwriteAnswer answer) {
    answer_ = answer;
    options_.DlgOptionIndex = choice_->currentIndex();
    // Seconds typed without pressing Return still reach the options here; 0 or an empty text keeps
    // the stored count.
    if (const int n = seconds_->currentText().toInt(); n > 0)
        options_.Countdown = n;
    timer_->stop();
    accept();
}

} // namespace tarnwick
