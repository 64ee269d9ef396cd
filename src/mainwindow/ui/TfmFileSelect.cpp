/*
 * Builds the file-condition dialog in one of two modes and turns its widgets back into a
 * TFileSelectCondition. The constructor fills the shared fields from the initial condition. It
 * then adds either the server-folder list (select mode) or the highlight group (highlight mode);
 * the widgets of the other mode stay null, and the getters check for that. Condition() reads the
 * widgets as they stand. accept() runs that result through CheckConditionInput before closing, and
 * on a failure points a balloon at the bad field instead. ToQDateTime and FromQDateTime convert
 * between TDateTime and QDateTime through their calendar parts.
 */
#include "mainwindow/ui/TfmFileSelect.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolTip>
#include <QVBoxLayout>

#include "common/StringUtils.h"

namespace tarnwick {

// Splits the value into calendar parts and rebuilds them as a QDateTime, milliseconds included, so
// a round trip through FromQDateTime keeps the same instant to the millisecond.
QDateTime ToQDateTime(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.Millisecond));
}

// Inverse of ToQDateTime: reads the date and time parts as they are shown and encodes them, with
// no time-zone shift of their own.
TDateTime FromQDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

namespace {

// Builds an editable size box with a preset list; NoInsert keeps typed values from being appended
// to the list as new items.
QComboBox* SizeBox(QWidget* parent, int64_t value, bool used) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    for (const char* item : {"1024", "2084", "4096", "8192", "10240", "102400", "1024000", "10240000",
                             "102400000", "1024000000"})
        box->addItem(QString::fromLatin1(item));
    // At most 18 digits. The largest such value, 999999999999999999, still fits the int64_t read
    // back with toLongLong, so typed text cannot overflow. Empty text is allowed and reads back as
    // 0.
    box->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,18}")), box));
    // An unused size range shows an empty box rather than the stored number.
    box->setEditText(used ? QString::number(value) : QString());
    return box;
}

} // namespace

TfmFileSelect::TfmFileSelect(Mode mode, const TFileSelectCondition& initial, QStringList folders,
                             QWidget* parent)
    : QDialog(parent), mode_(mode), offered_(std::move(folders)) {
    // The object name and the title follow the mode, so one class appears as two distinct dialogs.
    setObjectName(mode == SelectMode ? QStringLiteral("TfmFileSelect") : QStringLiteral("TfmHighlight"));
    setWindowTitle(mode == SelectMode ? QStringLiteral("高级文件选择")
                                      : QStringLiteral("配置文件名高亮条件"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    key_ = new QLineEdit(QString::fromStdString(initial.Key), this);
    key_->setPlaceholderText(mode == SelectMode
                                 ? QStringLiteral("留空表示选择所有文件或目录")
                                 : QStringLiteral("留空表示高亮所有文件或目录，高亮多个关键字用冒号(:)隔开"));
    form->addRow(QStringLiteral("关键字:"), key_);
    type_ = new QComboBox(this);
    type_->addItems({QStringLiteral("仅文件"), QStringLiteral("仅目录"), QStringLiteral("文件和目录")});
    // Clamped to the three items: a stored FileType of 5 shows as the last item, and -1 as the
    // first.
    type_->setCurrentIndex(std::clamp(initial.FileType, 0, 2));
    form->addRow(QStringLiteral("文件类型:"), type_);

    // Dates: today from 00:00 to 23:59:59.999 unless a range was kept.
    const QDate today = QDate::currentDate();
    date_ = new QCheckBox(QStringLiteral("日期"), this);
    date_->setChecked(initial.IsDate);
    // A BeginTime or EndTime of 0 or less counts as unset and falls back to today's bounds.
    begin_ = new QDateTimeEdit(
        initial.BeginTime > 0 ? ToQDateTime(initial.BeginTime) : QDateTime(today, QTime(0, 0)), this);
    end_ = new QDateTimeEdit(
        initial.EndTime > 0 ? ToQDateTime(initial.EndTime) : QDateTime(today, QTime(23, 59, 59, 999)), this);
    for (QDateTimeEdit* e : {begin_, end_}) {
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        e->setCalendarPopup(true);
    }
    auto* dates = new QHBoxLayout;
    dates->addWidget(begin_);
    dates->addWidget(new QLabel(QStringLiteral("至"), this));
    dates->addWidget(end_);
    form->addRow(date_, dates);

    size_ = new QCheckBox(QStringLiteral("大小"), this);
    size_->setChecked(initial.IsSize);
    min_ = SizeBox(this, initial.MinSize, initial.IsSize);
    max_ = SizeBox(this, initial.MaxSize, initial.IsSize);
    minText_ = new QLabel(this);
    maxText_ = new QLabel(this);
    // Shows the formatted size beside a box. Text that does not parse, such as the empty string,
    // clears the label; for "1024" the label becomes the FormatSize text in parentheses.
    const auto showSize = [](QLabel* label, const QString& text) {
        bool ok = false;
        const qlonglong v = text.toLongLong(&ok);
        label->setText(ok ? QStringLiteral("(%1)").arg(QString::fromStdString(FormatSize(v))) : QString());
    };
    connect(min_, &QComboBox::editTextChanged, this,
            [this, showSize](const QString& t) { showSize(minText_, t); });
    connect(max_, &QComboBox::editTextChanged, this,
            [this, showSize](const QString& t) { showSize(maxText_, t); });
    // SizeBox set the texts before these connections existed, so the labels are filled once by
    // hand.
    showSize(minText_, min_->currentText());
    showSize(maxText_, max_->currentText());
    auto* sizes = new QHBoxLayout;
    sizes->addWidget(min_);
    sizes->addWidget(minText_);
    sizes->addWidget(new QLabel(QStringLiteral("至"), this));
    sizes->addWidget(max_);
    sizes->addWidget(maxText_);
    form->addRow(size_, sizes);
    whole_ = new QCheckBox(QStringLiteral("整字匹配"), this);
    whole_->setChecked(initial.WholeName);
    form->addRow(QString(), whole_);
    layout->addLayout(form);

    // Only select mode builds the folder list; in highlight mode folders_ stays null, which
    // Condition() checks.
    if (mode == SelectMode) {
        auto* group = new QGroupBox(QStringLiteral("服务器目录"), this);
        auto* row = new QHBoxLayout(group);
        folders_ = new QListWidget(group);
        folders_->setObjectName(QStringLiteral("selectFolders"));
        // Initial roots go through AddFolder, so empty and repeated entries are dropped.
        for (const std::string& root : initial.Roots)
            AddFolder(QString::fromStdString(root));
        auto* buttons = new QVBoxLayout;
        auto* root = new QPushButton(QStringLiteral("根目录"), group);
        auto* add = new QPushButton(QStringLiteral("添加"), group);
        auto* remove = new QPushButton(QStringLiteral("删除"), group);
        connect(root, &QPushButton::clicked, this, [this] { AddFolder(QStringLiteral("/")); });
        connect(add, &QPushButton::clicked, this, [this] {
            bool ok = false;
            const QString path =
                QInputDialog::getItem(this, QStringLiteral("远程目录"),
                                      QStringLiteral("输入或选择一个远程目录:"), offered_, 0, true, &ok);
            // Cancel or blank input adds nothing. Input is trimmed, and a backslash path such as
            // "a\b" is stored as "a/b".
            if (ok && !path.trimmed().isEmpty())
                AddFolder(path.trimmed().replace(QLatin1Char('\\'), QLatin1Char('/')));
        });
        // Deleting the selected items removes them from the list widget.
        connect(remove, &QPushButton::clicked, this, [this] { qDeleteAll(folders_->selectedItems()); });
        buttons->addWidget(root);
        buttons->addWidget(add);
        buttons->addWidget(remove);
        buttons->addStretch(1);
        row->addWidget(folders_, 1);
        row->addLayout(buttons);
        layout->addWidget(group, 1);
    } else {
        // Highlight mode gets the radio buttons, the colour button and the switch. In select mode
        // these stay null and the highlight getters fall back.
        auto* group = new QGroupBox(QStringLiteral("显示"), this);
        auto* box = new QVBoxLayout(group);
        wholeCell_ = new QRadioButton(QStringLiteral("整个文件或目录名高亮"), group);
        keywordsOnly_ = new QRadioButton(QStringLiteral("仅关键字部分高亮"), group);
        // Keyword-only highlighting is the default until SetHighlight says otherwise.
        keywordsOnly_->setChecked(true);
        colourButton_ = new QPushButton(QStringLiteral("颜色..."), group);
        connect(colourButton_, &QPushButton::clicked, this, [this] {
            const QColor c = QColorDialog::getColor(colour_, this, QStringLiteral("高亮颜色"));
            // A cancelled colour dialog returns an invalid colour and changes nothing. A valid
            // colour goes through SetHighlight with the current option and switch, so the button
            // background is repainted.
            if (c.isValid())
                SetHighlight(HighlightOption(), c, HighlightEnabled());
        });
        enabled_ = new QCheckBox(QStringLiteral("启用高亮显示"), group);
        box->addWidget(wholeCell_);
        box->addWidget(keywordsOnly_);
        box->addWidget(colourButton_);
        box->addWidget(enabled_);
        layout->addWidget(group);
    }
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(520, mode == SelectMode ? 420 : 320);
}

// Ignores empty paths and exact duplicates, so the list holds each folder once.
void TfmFileSelect::AddFolder(const QString& path) {
    if (path.isEmpty() || !folders_->findItems(path, Qt::MatchExactly).isEmpty())
        return;
    folders_->addItem(path);
}

// Reads every widget as it stands, including the date and size fields when their check boxes are
// off. Empty or unparsable size text reads as 0.
TFileSelectCondition TfmFileSelect::Condition() const {
    TFileSelectCondition c;
    c.Key = key_->text().toStdString();
    c.FileType = type_->currentIndex();
    c.IsDate = date_->isChecked();
    c.BeginTime = FromQDateTime(begin_->dateTime());
    c.EndTime = FromQDateTime(end_->dateTime());
    c.IsSize = size_->isChecked();
    c.MinSize = min_->currentText().toLongLong();
    c.MaxSize = max_->currentText().toLongLong();
    c.WholeName = whole_->isChecked();
    // Roots are filled only in select mode, in list order.
    if (folders_)
        for (int i = 0; i < folders_->count(); ++i)
            c.Roots.push_back(folders_->item(i)->text().toStdString());
    return c;
}

int TfmFileSelect::HighlightOption() const {
    // 0 means the whole name and 1 only the keywords. In select mode, which has no radio buttons,
    // the answer is 1.
    return wholeCell_ && wholeCell_->isChecked() ? 0 : 1;
}

bool TfmFileSelect::HighlightEnabled() const {
    return enabled_ && enabled_->isChecked();
}

void TfmFileSelect::SetHighlight(int option, const QColor& colour, bool enabled) {
    // Does nothing in select mode, where none of these widgets exist.
    if (!wholeCell_)
        return;
    (option == 0 ? wholeCell_ : keywordsOnly_)->setChecked(true);
    colour_ = colour;
    // The button shows the chosen colour as its background, using the colour's #rrggbb name.
    colourButton_->setStyleSheet(QStringLiteral("background-color: %1").arg(colour.name()));
    enabled_->setChecked(enabled);
}

// Moves focus to the field and shows the message as a tooltip anchored at the field's lower-left
// corner.
void TfmFileSelect::Balloon(QWidget* at, const QString& text) {
    at->setFocus();
    QToolTip::showText(at->mapToGlobal(QPoint(0, at->height())), text, at);
}

void TfmFileSelect::accept() {
    // The raw size texts are passed beside the parsed condition because the parsed values cannot
    // tell empty or bad text from 0. The last argument asks for folders only in select mode.
    const TConditionCheck check = CheckConditionInput(Condition(), min_->currentText().toStdString(),
                                                      max_->currentText().toStdString(), mode_ == SelectMode);
    if (!check.Ok()) {
        // The failing field picks the widget under the balloon, and any field not listed here
        // points at the maximum size box. Returning before QDialog::accept keeps the dialog open.
        QWidget* at = check.Field == TConditionField::Folders   ? static_cast<QWidget*>(folders_)
                      : check.Field == TConditionField::Date    ? static_cast<QWidget*>(begin_)
                      : check.Field == TConditionField::MinSize ? static_cast<QWidget*>(min_)
                                                                : static_cast<QWidget*>(max_);
        Balloon(at, QString::fromStdString(check.Message));
        return;
    }
    QDialog::accept();
}

} // namespace tarnwick
