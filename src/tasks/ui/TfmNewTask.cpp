/*
 * Builds and runs the dialog that adds an FTP download or upload task, or shows the properties of
 * an existing task. After construction the caller picks the mode with NewTask or ShowProperties;
 * each sets properties_ and then calls ApplyMode and ApplyType to enable and show the matching
 * fields. When OK is pressed in new-task mode, Accept checks the fields in order and stops at the
 * first problem with a tooltip or message box. If every check passes, it adds the task through the
 * manager, may start it, and records the download folder in a history file that fills the folder
 * box when the dialog is built.
 */
#include "tasks/ui/TfmNewTask.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QStorageInfo>
#include <QTextStream>
#include <QToolTip>
#include <QVBoxLayout>

#include "client/FtpUrl.h"
#include "common/AppFolders.h"
#include "common/StringUtils.h"
#include "store/TConfigManage.h"
#include "tasks/TTaskManage.h"

namespace tarnwick {

namespace {
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}
// Sample address appended to the URL error messages.
const char* const kUrlExample = "ftp://ftp.example.com/pub/file.zip";
} // namespace

TfmNewTask::TfmNewTask(TTaskManage& manager, const TConfigManage& config, QWidget* parent)
    : QDialog(parent), manager_(manager), config_(config) {
    setObjectName(QStringLiteral("TfmNewTask"));
    setWindowTitle(QStringLiteral("新建任务"));
    auto* layout = new QVBoxLayout(this);

    auto* typeRow = new QHBoxLayout;
    type_ = new QComboBox(this);
    type_->setObjectName(QStringLiteral("cbbTaskType"));
    // NewTask sets index 1 for uploads, and the code compares currentIndex() directly with
    // TaskUpload, so this item order must match the direction values.
    type_->addItems({QStringLiteral("下载任务"), QStringLiteral("上传任务")});
    typeRow->addWidget(new QLabel(QStringLiteral("任务类型:"), this));
    typeRow->addWidget(type_);
    typeRow->addStretch(1);
    layout->addLayout(typeRow);

    auto* address = new QGroupBox(QStringLiteral("服务器"), this);
    auto* addressLayout = new QVBoxLayout(address);
    byUrl_ = new QRadioButton(QStringLiteral("下载URL(&L)"), address);
    byUrl_->setObjectName(QStringLiteral("rbURL"));
    url_ = new QLineEdit(address);
    url_->setObjectName(QStringLiteral("edtURL"));
    auto* urlRow = new QHBoxLayout;
    urlRow->addWidget(url_, 1);
    auto* paste = new QPushButton(QStringLiteral("读剪贴板中数据"), address);
    auto* decode = new QPushButton(QStringLiteral("URL解码"), address);
    decode->setToolTip(QStringLiteral("如果地址中有乱码，请尝试URL解码"));
    urlRow->addWidget(paste);
    urlRow->addWidget(decode);
    addressLayout->addWidget(byUrl_);
    addressLayout->addLayout(urlRow);
    manual_ = new QRadioButton(QStringLiteral("手动登录(&M)"), address);
    manual_->setObjectName(QStringLiteral("rbManualLogin"));
    addressLayout->addWidget(manual_);
    auto* form = new QFormLayout;
    host_ = new QLineEdit(address);
    host_->setObjectName(QStringLiteral("edtServerAddr"));
    host_->setMaxLength(50);
    // Starts at 21; the validator limits typing to 1 to 65535, and Accept still rejects an empty
    // box.
    port_ = new QLineEdit(QStringLiteral("21"), address);
    port_->setObjectName(QStringLiteral("edtPort"));
    port_->setMaxLength(5);
    port_->setValidator(new QIntValidator(1, 65535, port_));
    user_ = new QLineEdit(address);
    user_->setObjectName(QStringLiteral("edtUsername"));
    user_->setMaxLength(50);
    password_ = new QLineEdit(address);
    password_->setObjectName(QStringLiteral("edtPassword"));
    password_->setMaxLength(50);
    password_->setEchoMode(QLineEdit::Password);
    anonymous_ = new QCheckBox(QStringLiteral("匿名(&N)"), address);
    anonymous_->setObjectName(QStringLiteral("ckbAnonymous"));
    remote_ = new QLineEdit(address);
    remote_->setObjectName(QStringLiteral("edtRemoteFile"));
    auto* hostRow = new QHBoxLayout;
    hostRow->addWidget(host_, 1);
    hostRow->addWidget(new QLabel(QStringLiteral("端口:"), address));
    hostRow->addWidget(port_);
    form->addRow(QStringLiteral("服务器:"), hostRow);
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(user_, 1);
    userRow->addWidget(anonymous_);
    form->addRow(QStringLiteral("用户名:"), userRow);
    form->addRow(QStringLiteral("密码:"), password_);
    form->addRow(QStringLiteral("远程文件:"), remote_);
    addressLayout->addLayout(form);
    layout->addWidget(address);

    auto* local = new QGroupBox(QStringLiteral("本地"), this);
    auto* localForm = new QFormLayout(local);
    folder_ = new QComboBox(local);
    folder_->setObjectName(QStringLiteral("cbbLocalPath"));
    folder_->setEditable(true);
    browseFolder_ = new QPushButton(QStringLiteral("..."), local);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(folder_, 1);
    folderRow->addWidget(browseFolder_);
    folderLabel_ = new QLabel(QStringLiteral("存储路径(&A):"), local);
    folderLabel_->setBuddy(folder_);
    localForm->addRow(folderLabel_, folderRow);
    name_ = new QLineEdit(local);
    name_->setObjectName(QStringLiteral("edtLocalFilename"));
    browseFile_ = new QPushButton(QStringLiteral("..."), local);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(name_, 1);
    nameRow->addWidget(browseFile_);
    nameLabel_ = new QLabel(QStringLiteral("另存名称(&E):"), local);
    nameLabel_->setBuddy(name_);
    localForm->addRow(nameLabel_, nameRow);
    free_ = new QLabel(local);
    free_->setObjectName(QStringLiteral("lbFreeSpace"));
    free_->setTextFormat(Qt::PlainText);
    localForm->addRow(QString(), free_);
    layout->addWidget(local);

    auto* options = new QFormLayout;
    passwordType_ = new QComboBox(this);
    passwordType_->setObjectName(QStringLiteral("cbbPasswordType"));
    // Accept casts the selected index straight to TPasswordType, so these items must stay in that
    // enum's order.
    passwordType_->addItems(
        {QStringLiteral("常规密码"), QStringLiteral("MD4(OTP S/KEY)"), QStringLiteral("MD5(OTP S/KEY)")});
    proxy_ = new QComboBox(this);
    proxy_->setObjectName(QStringLiteral("cbbProxyServer"));
    // The no-proxy entry carries -1 as its data and each configured proxy carries its ID; Accept
    // passes this value on as ProxyID.
    proxy_->addItem(QStringLiteral("无代理"), -1);
    for (const auto& p : config_.ProxyList)
        proxy_->addItem(Q(p.Name), p.ID);
    options->addRow(QStringLiteral("密码类型:"), passwordType_);
    options->addRow(QStringLiteral("代理服务器:"), proxy_);
    layout->addLayout(options);

    startPanel_ = new QWidget(this);
    auto* startRow = new QHBoxLayout(startPanel_);
    startRow->setContentsMargins(0, 0, 0, 0);
    startRow->addWidget(new QLabel(QStringLiteral("开始:"), startPanel_));
    manualBegin_ = new QRadioButton(QStringLiteral("手动(&M)"), startPanel_);
    manualBegin_->setObjectName(QStringLiteral("rbManualBegin"));
    auto_ = new QRadioButton(QStringLiteral("立即(&I)"), startPanel_);
    auto_->setObjectName(QStringLiteral("rbAutoBegin"));
    // Tasks start immediately by default.
    auto_->setChecked(true);
    startRow->addWidget(manualBegin_);
    startRow->addWidget(auto_);
    startRow->addStretch(1);
    layout->addWidget(startPanel_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    connect(byUrl_, &QRadioButton::toggled, this, [this] { ApplyMode(); });
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { ApplyType(); });
    connect(folder_, &QComboBox::currentTextChanged, this, [this] { UpdateFreeSpace(); });
    // Checking the box fills in the anonymous user name and the configured address as the
    // password; unchecking clears both fields and does not bring back what was typed before.
    connect(anonymous_, &QCheckBox::toggled, this, [this](bool on) {
        user_->setText(on ? QStringLiteral("anonymous") : QString());
        password_->setText(on ? Q(config_.AnonymousUseEmail) : QString());
    });
    connect(paste, &QPushButton::clicked, this, [this] {
        const QString text = Q(PercentDecode(QApplication::clipboard()->text().trimmed().toStdString()));
        if (type_->currentIndex() == TaskUpload) {
            url_->setText(text);
            return;
        }
        if (!text.startsWith(QStringLiteral("ftp://"), Qt::CaseInsensitive))
            return;
        url_->setText(text);
        name_->setText(text.section(QLatin1Char('/'), -1));
    });
    connect(decode, &QPushButton::clicked, this,
            [this] { url_->setText(Q(PercentDecode(url_->text().toStdString()))); });
    // A cancelled chooser returns an empty path and leaves the folder unchanged.
    connect(browseFolder_, &QPushButton::clicked, this, [this] {
        const QString dir =
            QFileDialog::getExistingDirectory(this, QStringLiteral("选择一个文件夹"), folder_->currentText());
        if (!dir.isEmpty())
            folder_->setCurrentText(dir);
    });
    connect(browseFile_, &QPushButton::clicked, this, [this] {
        const QString file =
            QFileDialog::getOpenFileName(this, QStringLiteral("选择上传文件"), name_->text());
        if (!file.isEmpty())
            name_->setText(file);
    });
    // In properties mode OK just closes without checking or changing anything. In new-task mode
    // the dialog closes only when Accept returns an empty string and stays open otherwise.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (properties_) {
            accept();
            return;
        }
        if (Accept().isEmpty())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Filling the empty box makes the first saved folder current, which also updates the
    // free-space line through currentTextChanged.
    folder_->addItems(LoadHistory());
    // A height of 0 leaves the height to the layout's minimum.
    resize(560, 0);
}

// Kept in the application's config folder.
QString TfmNewTask::HistoryFile() {
    return Q(ConfigFolder()) + QStringLiteral("/tasklocalpath.dat");
}

// A missing or unreadable file gives an empty list; each line is trimmed and blank lines are
// dropped.
QStringList TfmNewTask::LoadHistory() {
    QStringList out;
    QFile f(HistoryFile());
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // A history file of a few folders; anything far larger is not one of ours.
    const QByteArray data = f.read(1 << 20);
    for (const QString& line : QString::fromUtf8(data).split(QLatin1Char('\n'))) {
        const QString folder = line.trimmed();
        if (!folder.isEmpty())
            out << folder;
    }
    return out;
}

void TfmNewTask::SaveHistory(const QStringList& folders) {
    // QSaveFile writes to a temporary file and commit() replaces the old one, so a failed write
    // leaves the previous history in place; a file that cannot be opened is skipped without
    // notice.
    QSaveFile f(HistoryFile());
    if (!f.open(QIODevice::WriteOnly))
        return;
    // One folder per line with a trailing newline, the format LoadHistory reads back.
    f.write(folders.join(QLatin1Char('\n')).toUtf8() + '\n');
    f.commit();
}

void TfmNewTask::NewTask(int direction) {
    // 0 marks new-task mode, which the OK handler checks; URL entry is the default.
    properties_ = 0;
    byUrl_->setChecked(true);
    type_->setCurrentIndex(direction == TaskUpload ? 1 : 0);
    ApplyMode();
    ApplyType();
}

void TfmNewTask::ShowProperties(int taskId) {
    // An unknown id returns before any field is changed.
    const TTaskData* t = manager_.FindTask(taskId);
    if (!t)
        return;
    // Properties mode uses the manual fields, hides the start choice and fixes the direction.
    properties_ = taskId;
    setWindowTitle(QStringLiteral("任务属性"));
    manual_->setChecked(true);
    startPanel_->hide();
    type_->setCurrentIndex(t->Direction == TaskUpload ? 1 : 0);
    type_->setEnabled(false);
    // For downloads the folder box gets the directory of the stored local path and the name box
    // gets the file name. For uploads the whole local path goes into the name box, since uploads
    // have no folder box.
    if (t->Direction == TaskDownload) {
        folder_->setCurrentText(QFileInfo(Q(t->LocalPath)).absolutePath());
        name_->setText(Q(t->FileName));
    } else {
        name_->setText(Q(t->LocalPath));
    }
    host_->setText(Q(t->Host));
    port_->setText(QString::number(t->Port));
    user_->setText(Q(t->UserName));
    password_->setText(Q(t->Password));
    remote_->setText(Q(t->RemotePath));
    passwordType_->setCurrentIndex(ToStored(t->PasswordType));
    // findData returns -1 for a proxy ID that is not listed, and max turns that into the no-proxy
    // entry at index 0.
    proxy_->setCurrentIndex(std::max(0, proxy_->findData(t->ProxyID)));
    ApplyMode();
    ApplyType();
}

// The URL field and the manual login fields are enabled in turn, never both at once.
void TfmNewTask::ApplyMode() {
    const bool url = byUrl_->isChecked();
    url_->setEnabled(url);
    for (QWidget* w : {static_cast<QWidget*>(host_), static_cast<QWidget*>(port_),
                       static_cast<QWidget*>(user_), static_cast<QWidget*>(password_),
                       static_cast<QWidget*>(anonymous_), static_cast<QWidget*>(remote_)})
        w->setEnabled(!url);
}

// Uploads hide the folder row and show the file chooser next to the name, so the name box holds a
// full local path; downloads do the reverse.
void TfmNewTask::ApplyType() {
    const bool upload = type_->currentIndex() == TaskUpload;
    byUrl_->setText(upload ? QStringLiteral("上传URL(&L)") : QStringLiteral("下载URL(&L)"));
    nameLabel_->setText(upload ? QStringLiteral("上传文件(&E):") : QStringLiteral("另存名称(&E):"));
    folderLabel_->setVisible(!upload);
    folder_->setVisible(!upload);
    browseFolder_->setVisible(!upload);
    browseFile_->setVisible(upload);
    UpdateFreeSpace();
}

// Empty text or a path that is not an existing directory clears the line; otherwise the line shows
// the volume's name and the bytes available there.
void TfmNewTask::UpdateFreeSpace() {
    const QString dir = folder_->currentText().trimmed();
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
        free_->clear();
        return;
    }
    const QStorageInfo s(dir);
    free_->setText(QStringLiteral("%1 剩余空间: %2").arg(s.displayName(), Q(FormatSize(s.bytesAvailable()))));
}

// Focuses the field and shows the text as a tooltip just below its bottom-left corner.
void TfmNewTask::Balloon(QWidget* at, const QString& text) {
    at->setFocus();
    QToolTip::showText(at->mapToGlobal(QPoint(0, at->height())), text, at);
}

// Returns an empty string on success, or the text of the first check that fails. The checks run in
// this order: the address (URL or manual fields), the download folder, the file name, an existing
// local file, and finally a refusal from the manager's AddTask.
QString TfmNewTask::Accept() {
    const bool upload = type_->currentIndex() == TaskUpload;
    auto fail = [this](QWidget* at, const QString& text) {
        Balloon(at, text);
        return text;
    };
    TTaskLogin login;
    std::string remotePath;
    // A URL without a user logs in as anonymous with the URL's password, even an empty one; the
    // port and security mode come from the parsed URL.
    if (byUrl_->isChecked()) {
        const QString example = QString::fromLatin1(kUrlExample);
        if (url_->text().trimmed().isEmpty())
            return fail(url_, QStringLiteral("URL地址不能为空, 形如: ") + example);
        TFtpUrl u;
        if (!ParseFtpUrl(url_->text().trimmed().toStdString(), u) || u.Host.empty())
            return fail(url_, QStringLiteral("URL地址格式错误, 形如: ") + example);
        login.Host = u.Host;
        login.Port = u.Port;
        login.UserName = u.User.empty() ? "anonymous" : u.User;
        login.Password = u.Password;
        login.SecurityMode = u.SecurityMode;
        remotePath = u.Path;
    } else {
        if (host_->text().trimmed().isEmpty())
            return fail(host_, QStringLiteral("请输入服务器域名或IP地址。"));
        if (port_->text().trimmed().isEmpty())
            return fail(port_, QStringLiteral("请输入端口号, 一般FTP服务器端口为21。"));
        if (user_->text().trimmed().isEmpty())
            return fail(user_, QStringLiteral("请输入登录用户名。"));
        // The password is not trimmed, so a password of only spaces passes this check.
        if (password_->text().isEmpty())
            return fail(password_, QStringLiteral("请输入登录密码。"));
        if (remote_->text().trimmed().isEmpty())
            return fail(remote_, QStringLiteral("请输入远程文件, 形如: /dir/file.txt"));
        login.Host = host_->text().trimmed().toStdString();
        login.Port = port_->text().toInt();
        login.UserName = user_->text().toStdString();
        login.Password = password_->text().toStdString();
        remotePath = remote_->text().trimmed().toStdString();
    }
    login.PasswordType = static_cast<TPasswordType>(passwordType_->currentIndex());
    login.ProxyID = proxy_->currentData().toInt();
    const QString folder = folder_->currentText().trimmed();
    // Downloads need an absolute path to an existing directory; uploads do not check the folder.
    if (!upload && (!QDir::isAbsolutePath(folder) || !QFileInfo(folder).isDir()))
        return fail(folder_, QStringLiteral("请选择或输入一个有效存储路径。"));
    const QString name = name_->text().trimmed();
    if (name.isEmpty())
        return fail(name_, upload ? QStringLiteral("请选择或输入一个上传文件。")
                                  : QStringLiteral("请输入一个文件名。"));
    // The save name must be a plain name, so values like sub/a.zip or .. are refused and the
    // joined path stays inside the chosen folder.
    if (!upload &&
        (name.contains(QLatin1Char('/')) || name == QStringLiteral("..") || name == QStringLiteral(".")))
        return fail(name_, QStringLiteral("请输入一个文件名。"));
    // For uploads the name box already holds the full path of the file to send.
    QString localPath = upload ? name : QDir(folder).filePath(name);
    // An existing download target is reported in a plain-text message box rather than a tooltip,
    // and no task is added.
    if (!upload && QFileInfo::exists(localPath)) {
        const QString text = QStringLiteral("本地文件[") + localPath + QStringLiteral("]已经存在");
        QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
        return text;
    }
    if (upload && !QFileInfo(localPath).isFile())
        return fail(name_, QStringLiteral("你要上传的文件不存在。"));
    const int id =
        manager_.AddTask(login, upload ? TaskUpload : TaskDownload, remotePath, localPath.toStdString());
    // When the manager refuses, its text is returned without a tooltip or message box.
    if (id <= 0)
        return QStringLiteral("任务文件已存在。");
    // The id is stored only after the manager accepts the task, and before any start.
    added_ = id;
    // When manual start was chosen, starting the task is left to the user.
    if (auto_->isChecked())
        manager_.StartTask(id, 0);
    // Only download folders are remembered. The history is read again from the file and compared
    // case-insensitively, so a folder that differs only in letter case is not added twice; a new
    // folder goes to the front.
    if (!upload) {
        QStringList history = LoadHistory();
        bool known = false;
        for (const QString& h : history)
            known = known || h.compare(folder, Qt::CaseInsensitive) == 0;
        if (!known) {
            history.prepend(folder);
            SaveHistory(history);
        }
    }
    return {};
}

} // namespace tarnwick
