/*
 * Edits the local favourites one at a time in a dialog. The combo list_ holds each favourite's
 * name with its id as item data, and the shared TServerFields boxes plus the TLS combo show the
 * chosen one. Refill rebuilds the list from the favourites store and Load fills the fields, with
 * loading_ raised while boxes are set from code so the anonymous checkbox handler leaves the
 * password alone. The toolbar actions work on the chosen id, check the boxes through
 * ValidateFavoriteFields and report through a balloon or the hooks' Notice; changed_ records any
 * change to the store. AddToSiteManager copies the stored favourite into the sites store.
 */
#include "sitemanager/ui/TfmFavorite.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "common/StringUtils.h"
#include "sitemanager/TSiteManagerLogic.h"
#include "sitemanager/ui/TrafficFigures.h"
#include "store/TSiteOptions.h"
#include "store/TSnapShotDatabaseMng.h"
#include "store/TStores.h"
#include "widgets/ui/TQBalloonHint.h"

namespace tarnwick {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string S(const QString& s) {
    return s.toStdString();
}

// The TLS choices a favourite remembers: the stored value is the item's data.
const std::pair<const char*, int> kTlsChoices[] = {
    {"按选项设置", -1}, {"标准(无 SSL)", 0}, {"认证 SSL", 1}, {"绝对 SSL", 2}, {"认证 TLS", 3}};

} // namespace

TfmFavorite::TfmFavorite(TStores& stores, TSiteDialogHooks hooks, QWidget* parent)
    : QDialog(parent), stores_(stores), hooks_(std::move(hooks)) {
    setObjectName(QStringLiteral("TfmFavorite"));
    setWindowTitle(QStringLiteral("本地收藏夹"));
    setMinimumSize(583, 335);
    // Every short hint of this dialog appears in this balloon, pointing at the control concerned.
    balloon_ = new TQBalloonHint(this);

    toolbar_ = new QToolBar(this);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QStyle* st = style();
    // Each action gets a standard style icon, its hint as tooltip and its slot; ToolAction finds
    // actions again by this text.
    const auto add = [&](const QString& text, const QString& hint, QStyle::StandardPixmap icon, auto slot) {
        QAction* a = toolbar_->addAction(st->standardIcon(icon), text);
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, slot);
    };
    add(QStringLiteral("新建"), QStringLiteral("新建站点"), QStyle::SP_FileIcon, [this] { New(); });
    add(QStringLiteral("删除"), QStringLiteral("删除站点"), QStyle::SP_TrashIcon, [this] { Delete(); });
    add(QStringLiteral("清空"), QStringLiteral("删除所有收藏站点 "), QStyle::SP_DialogResetButton,
        [this] { Clear(); });
    add(QStringLiteral("保存"), QStringLiteral("保存站点"), QStyle::SP_DialogSaveButton, [this] { Save(); });
    add(QStringLiteral("登录"), QStringLiteral("登录站点"), QStyle::SP_DialogApplyButton,
        [this] { Login(); });
    // Exit only closes the dialog; unsaved edits are dropped.
    add(QStringLiteral("退出"), QStringLiteral("退出"), QStyle::SP_DialogCloseButton, [this] { close(); });

    list_ = new QComboBox;
    list_->setObjectName(QStringLiteral("cbFavorites"));
    list_->setMaxVisibleItems(30);
    fields_.Create();
    fields_.LocalPath->setMaxLength(255);
    fields_.RemotePath->setPlaceholderText(QStringLiteral("远程初始路径，如：/Dir1/Dir2，可留空"));
    // Load rebuilds this combo with this entry first, item data -1.
    fields_.View->addItem(QStringLiteral("无快照"), -1);
    // When the port box refuses a keystroke, a balloon says only digits are allowed.
    connect(fields_.Port, &QLineEdit::inputRejected, this,
            [this] { BalloonAt(fields_.Port, QStringLiteral("端口号只能为数字。")); });
    // The name box swallows the characters no name may hold.
    fields_.Name->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^|\"'/\\\\<>]*")), fields_.Name));
    connect(fields_.Name, &QLineEdit::inputRejected, this,
            [this] { BalloonAt(fields_.Name, Q(IllegalCharsMessage())); });
    tls_ = new QComboBox;
    tls_->setObjectName(QStringLiteral("cbTls"));
    for (const auto& [text, value] : kTlsChoices)
        tls_->addItem(QString::fromUtf8(text), value);
    tls_->setToolTip(QStringLiteral("连接此站点时使用的加密方式"));
    toSites_ = new QPushButton(QStringLiteral("添加到站点管理器"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("收藏夹:"), list_);
    fields->addRow(QStringLiteral("创建日期:"), fields_.Created);
    fields->addRow(QStringLiteral("名称:"), FieldRow({fields_.Name, RequiredStar()}));
    fields->addRow(QStringLiteral("服务器地址:"),
                   FieldRow({fields_.Address, RequiredStar(), new QLabel(QStringLiteral("端口:")),
                             fields_.Port, RequiredStar()}));
    fields->addRow(QStringLiteral("用户名:"), FieldRow({fields_.User, RequiredStar(), fields_.Anonymous}));
    fields->addRow(QStringLiteral("密码:"),
                   FieldRow({fields_.Password, RequiredStar(), fields_.PasswordType}));
    fields->addRow(QStringLiteral("本地路径:"), FieldRow({fields_.LocalPath, fields_.Browse}));
    fields->addRow(QStringLiteral("显示方式:"),
                   FieldRow({fields_.DisplayMode, fields_.RemotePath, fields_.View}, 0));
    fields->addRow(QStringLiteral("代理服务器:"), FieldRow({fields_.Proxy, fields_.ProxyLink}));
    fields->addRow(QStringLiteral("加密方式:"), FieldRow({tls_, fields_.UrlLink}));
    auto* note = new QLabel(
        QStringLiteral("<span style=\"color:red\">*</span>号表示必填项; 其它登录设置使用\"选项\"中的设置"));
    fields->addRow(note);
    fields->addRow(toSites_);

    // The statistics panel.
    auto* stats = new QVBoxLayout;
    // Fills figures_ with the statistics labels that Figure and ShowTrafficFigures use.
    AddTrafficGroups(stats, figures_);
    stats->addStretch();

    auto* body = new QHBoxLayout;
    body->addLayout(fields, 3);
    body->addLayout(stats, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(toolbar_);
    layout->addLayout(body, 1);

    // activated fires only on the user's choice, so Refill's and Delete's own setCurrentIndex
    // calls don't load twice; they call Load themselves.
    connect(list_, &QComboBox::activated, this, [this](int index) { Load(list_->itemData(index).toInt()); });
    connect(fields_.Anonymous, &QCheckBox::toggled, this, [this](bool on) {
        // Ignored while loading_ is set, so filling the boxes from a stored favourite doesn't
        // rewrite its password.
        if (!loading_)
            fields_.SetAnonymousLogin(on, hooks_.AnonymousPassword);
    });
    connect(fields_.Browse, &QPushButton::clicked, this, [this] { fields_.ChooseLocalFolder(this); });
    connect(fields_.ProxyLink, &QLabel::linkActivated, this, [this] {
        // The proxy chosen before editing is passed back to FillProxies after the list of proxies
        // is rebuilt.
        const int32_t remembered = fields_.Proxy->currentData().toInt();
        if (hooks_.EditProxies)
            hooks_.EditProxies();
        fields_.FillProxies(hooks_, remembered);
    });
    connect(fields_.UrlLink, &QLabel::linkActivated, this,
            [this] { fields_.AskUrl(this, hooks_, &loading_); });
    connect(toSites_, &QPushButton::clicked, this, [this] { AddToSiteManager(); });

    // Opening: the combos, then the newest favourite, or every field disabled when there is none.
    fields_.FillProxies(hooks_, -1);
    // The proxies are filled before any favourite loads, so Load can pick a favourite's proxy by
    // its id.
    ClearFields();
    // A largest id above zero is taken to mean at least one favourite is stored.
    if (stores_.Favorites->MaxLocalFavoriteID() > 0) {
        Refill(-1);
    } else {
        SetFieldsEnabled(false);
    }
    // Deferred until the event loop runs, after the dialog has been shown.
    QTimer::singleShot(0, fields_.Name, qOverload<>(&QWidget::setFocus));
}

QAction* TfmFavorite::ToolAction(const QString& text) const {
    for (QAction* a : toolbar_->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

QString TfmFavorite::Figure(int index) const {
    // An index outside figures_ gives an empty string.
    return index >= 0 && index < static_cast<int>(figures_.size()) ? figures_[index]->text() : QString();
}

int32_t TfmFavorite::ChosenId() const {
    // -1 when the list is empty.
    return list_->count() ? list_->currentData().toInt() : -1;
}

void TfmFavorite::BalloonAt(QWidget* control, const QString& text) {
    balloon_->ShowAt(control, QStringLiteral("提示"), text, 1);
}

void TfmFavorite::SetFieldsEnabled(bool on) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             list_, fields_.Name, fields_.Address, fields_.Port, fields_.User, fields_.Anonymous,
             fields_.Password, fields_.PasswordType, fields_.LocalPath, fields_.Browse, fields_.DisplayMode,
             fields_.RemotePath, fields_.View, fields_.Proxy, tls_, fields_.ProxyLink, fields_.UrlLink,
             toSites_}) {
        w->setEnabled(on);
        // Disabled fields are greyed.
        w->setStyleSheet(on ? QString() : QStringLiteral("background-color: #EFEFEF"));
    }
}

void TfmFavorite::ClearFields() {
    // Raised so unchecking anonymous doesn't call SetAnonymousLogin; the combos and the TLS choice
    // keep their current selection.
    loading_ = true;
    for (QLineEdit* e : {fields_.Name, fields_.Address, fields_.Port, fields_.User, fields_.Password,
                         fields_.LocalPath, fields_.RemotePath})
        e->clear();
    fields_.Created->clear();
    fields_.Anonymous->setChecked(false);
    loading_ = false;
    for (QLabel* f : figures_)
        f->clear();
}

void TfmFavorite::Refill(int32_t select) {
    list_->clear();
    for (const auto& [id, name] : stores_.Favorites->ListLocalFavoriteNames())
        list_->addItem(Q(name), id);
    if (list_->count() == 0) {
        ClearFields();
        SetFieldsEnabled(false);
        return;
    }
    SetFieldsEnabled(true);
    // A negative select picks the first entry, and an id that isn't listed falls back to it too:
    // Refill(7) with id 7 at index 3 picks 3.
    const int index = select < 0 ? 0 : std::max(0, list_->findData(select));
    list_->setCurrentIndex(index);
    // setCurrentIndex doesn't emit activated, so the fields are loaded here.
    Load(list_->itemData(index).toInt());
}

void TfmFavorite::Choose(int32_t id) {
    const int index = list_->findData(id);
    // An unlisted id leaves the selection and the fields as they were.
    if (index < 0)
        return;
    list_->setCurrentIndex(index);
    Load(id);
}

void TfmFavorite::Load(int32_t id) {
    FavoriteInfo f;
    try {
        // When the store finds nothing, the fields keep what they showed.
        if (!stores_.Favorites->GetLocalFavorite(id, f, true))
            return;
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
        return;
    }
    loading_ = true;
    const int32_t viewType = ToStored(f.ServerViewType);
    // A stored view type outside the combo's range shows the first mode.
    fields_.DisplayMode->setCurrentIndex(viewType < 0 || viewType >= fields_.DisplayMode->count() ? 0
                                                                                                  : viewType);
    // An unknown proxy id shows the first proxy entry.
    fields_.Proxy->setCurrentIndex(std::max(0, fields_.Proxy->findData(f.ProxyServerID)));
    // The view combo: "无快照", then this favourite's snapshots.
    fields_.View->clear();
    fields_.View->addItem(QStringLiteral("无快照"), -1);
    if (stores_.Snapshots) {
        try {
            for (const TSnapShotInfo& info : stores_.Snapshots->ListSnapshots(id, TSiteType::Favorite))
                fields_.View->addItem(Q(info.SnapShotName), info.ID);
        } catch (const std::exception&) {
            // An unreadable snapshot file leaves only "无快照"; the favourite still loads.
        }
    }
    fields_.View->setCurrentIndex(std::max(0, fields_.View->findData(f.ServerViewID)));
    // A favourite without its own TLS mode uses the -1 entry, "按选项设置".
    tls_->setCurrentIndex(std::max(0, tls_->findData(f.SecurityMode ? ToStored(*f.SecurityMode) : -1)));
    fields_.Created->setText(Q(FormatDateTime("yyyy-mm-dd hh:nn:ss", f.CreateDatetime)));
    fields_.Name->setText(Q(f.ServerName));
    fields_.LocalPath->setText(Q(f.LocalPath));
    fields_.Password->setText(Q(f.Password));
    fields_.User->setText(Q(f.UserName));
    fields_.PasswordType->setCurrentIndex(
        ToStored(IsKnown(f.PasswordType) ? f.PasswordType : TPasswordType::Plain));
    fields_.Port->setText(QString::number(f.Port));
    fields_.Address->setText(Q(f.ServerAddr));
    fields_.RemotePath->setText(Q(f.RemotePath));
    // The checkbox follows the user name, without regard to case; loading_ keeps its handler from
    // replacing the password just loaded.
    fields_.Anonymous->setChecked(EqualsNoCase(f.UserName, "anonymous"));
    loading_ = false;
    // The traffic labels show the stored session and total figures.
    ShowTrafficFigures(figures_, f.Traffic);
}

bool TfmFavorite::Check() {
    const TSiteFieldsInput in{S(fields_.Name->text()),     S(fields_.Port->text()),
                              S(fields_.Address->text()),  S(fields_.User->text()),
                              S(fields_.Password->text()), ""};
    const TSiteFieldProblem p = ValidateFavoriteFields(in);
    if (!p)
        return true;
    // The box of the field at fault gets focus and the balloon; any field not named here maps to
    // the name box.
    QWidget* at = p.Field == TSiteField::Port       ? static_cast<QWidget*>(fields_.Port)
                  : p.Field == TSiteField::Address  ? fields_.Address
                  : p.Field == TSiteField::User     ? fields_.User
                  : p.Field == TSiteField::Password ? fields_.Password
                                                    : fields_.Name;
    at->setFocus();
    BalloonAt(at, Q(p.Message));
    return false;
}

FavoriteInfo TfmFavorite::Collect() const {
    FavoriteInfo f;
    // Everything is read from the boxes, with the id from the current list entry; the creation
    // date is not collected.
    f.ID = ChosenId();
    f.ServerName = Trim(S(fields_.Name->text()));
    // An empty combo's index of -1 is clamped to 0, the first type.
    f.PasswordType = static_cast<TPasswordType>(std::max(0, fields_.PasswordType->currentIndex()));
    f.Port = fields_.Port->text().toInt();
    f.ProxyServerID = fields_.Proxy->currentData().toInt();
    f.ServerViewID = fields_.View->currentData().toInt();
    f.ServerViewType = static_cast<TServerViewType>(std::max(0, fields_.DisplayMode->currentIndex()));
    f.RemotePath = S(fields_.RemotePath->text());
    f.LocalPath = S(fields_.LocalPath->text());
    f.Password = S(fields_.Password->text());
    f.UserName = S(fields_.User->text());
    f.ServerAddr = Trim(S(fields_.Address->text()));
    f.SecurityMode = SecurityModeFromStored(tls_->currentData().toInt());
    return f;
}

void TfmFavorite::New() {
    FavoriteInfo f;
    // Numbered by list size: with three favourites the new one is named "新建站点4".
    f.ServerName = "新建站点" + std::to_string(list_->count() + 1);
    f.PasswordType = TPasswordType::Plain;
    f.Port = 21;
    f.ProxyServerID = 0;
    f.ServerViewID = 0;
    f.ServerViewType = TServerViewType::RemotePath;
    f.CreateDatetime = Now();
    try {
        const int32_t id = stores_.Favorites->AddLocalFavorite(f);
        changed_ = true;
        // Rebuilds the list and selects the new favourite by its id.
        Refill(id);
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
    }
}

bool TfmFavorite::Save() {
    if (list_->count() == 0) {
        BalloonAt(toolbar_, QStringLiteral("你还没有建立任何站点，请先新建一个站点。"));
        return false;
    }
    if (!Check())
        return false;
    const FavoriteInfo f = Collect();
    try {
        stores_.Favorites->UpdateLocalFavorite(f);
        // The TLS choice is written by a second call after the other fields.
        stores_.Favorites->SetLocalFavoriteSecurityMode(f.ID, f.SecurityMode);
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
        return false;
    }
    // Only the current entry's text changes; the list is not rebuilt.
    list_->setItemText(list_->currentIndex(), Q(f.ServerName));
    changed_ = true;
    return true;
}

void TfmFavorite::Login() {
    if (list_->count() == 0) {
        BalloonAt(toolbar_, QStringLiteral("你还没有建立任何站点，请先新建一个站点。"));
        return;
    }
    if (!Check())
        return;
    // What is stored connects; unsaved edits are not used.
    if (hooks_.Connect && hooks_.Connect(ChosenId(), TSiteType::Favorite))
        close();
}

void TfmFavorite::Delete() {
    if (list_->count() == 0) {
        BalloonAt(toolbar_, QStringLiteral("已无任何站点"));
        return;
    }
    const int32_t id = ChosenId();
    const QString name = list_->currentText();
    if (hooks_.Connected) {
        const auto [current, type] = hooks_.Connected();
        // The favourite in use right now can't be deleted.
        if (current == id && type == TSiteType::Favorite) {
            hooks_.Notice(this, QStringLiteral("提示"),
                          QStringLiteral("站点[") + name + QStringLiteral("]已经登录，暂时不能删除."));
            return;
        }
    }
    if (hooks_.Question(
            this, QStringLiteral("询问"),
            QStringLiteral("你确定要删除收藏夹站点[") + name +
                QStringLiteral("]吗?\r\n\r\n删除此站点也将删除和站点对应的所有书签、快照、方案和历史记录。"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Taken before deleting so the same entry can be removed and its neighbour chosen.
    const int index = list_->currentIndex();
    try {
        stores_.DeleteSiteWithDependents(id, TSiteType::Favorite);
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
        return;
    }
    changed_ = true;
    list_->removeItem(index);
    if (list_->count() == 0) {
        ClearFields();
        SetFieldsEnabled(false);
        return;
    }
    // The entry before the deleted one is chosen: deleting index 2 selects 1, and deleting index 0
    // selects the new first entry.
    const int next = std::max(0, index - 1);
    list_->setCurrentIndex(next);
    Load(list_->itemData(next).toInt());
}

void TfmFavorite::Clear() {
    if (list_->count() == 0) {
        BalloonAt(toolbar_, QStringLiteral("已无任何站点"));
        return;
    }
    // Clearing is refused while any favourite is connected, whichever one it is.
    if (hooks_.Connected && hooks_.Connected().second == TSiteType::Favorite) {
        hooks_.Notice(this, QStringLiteral("提示"),
                      QStringLiteral("当前有收藏夹站点已经登录，暂时不能清空收藏夹站点."));
        return;
    }
    if (hooks_.Question(
            this, QStringLiteral("询问"),
            QStringLiteral("你确定要清空所有收藏夹站点吗?"
                           "\r\n\r\n清空站点也将删除和站点对应的所有书签、快照、方案和历史记录。"),
            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Toolbar and fields stay disabled while the loop runs.
    toolbar_->setEnabled(false);
    SetFieldsEnabled(false);
    changed_ = true;
    // Working from the last entry back, removeItem(i) never shifts an entry still to be visited.
    for (int i = list_->count() - 1; i >= 0; --i) {
        try {
            stores_.DeleteSiteWithDependents(list_->itemData(i).toInt(), TSiteType::Favorite);
        } catch (const std::exception& e) {
            hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
            // The first failure stops the loop; the favourites not yet deleted stay listed.
            break;
        }
        list_->removeItem(i);
        setWindowTitle(QStringLiteral("本地收藏夹(剩余站点: %1)").arg(list_->count()));
        // Lets the title repaint while user input stays blocked.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ClearFields();
    setWindowTitle(QStringLiteral("本地收藏夹"));
    toolbar_->setEnabled(true);
    // Entries left after a failure are reloaded and the fields enabled again; with none left they
    // stay disabled.
    if (list_->count() > 0)
        Refill(-1);
}

void TfmFavorite::AddToSiteManager() {
    if (list_->count() == 0) {
        BalloonAt(toolbar_, QStringLiteral("你还没有建立任何站点，请先新建一个站点。"));
        return;
    }
    FavoriteInfo f;
    // Reads the stored favourite, so edits not yet saved are not copied.
    if (!stores_.Favorites->GetLocalFavorite(ChosenId(), f))
        return;
    // A site with the same address, port and user name already counts as existing.
    if (stores_.Sites->SiteExists(f.ServerAddr, f.Port, f.UserName)) {
        hooks_.Notice(this, QStringLiteral("提示"),
                      QStringLiteral("站点[") + Q(f.ServerAddr) + QStringLiteral("]已经存在。"));
        return;
    }
    // The site gets the favourite's login and paths, its proxy and its TLS choice; the rest are a
    // new site's options.
    SiteInfo s;
    s.SiteType = TSiteType::Site;
    s.ServerName = f.ServerName;
    s.ServerAddr = f.ServerAddr;
    s.UserName = f.UserName;
    s.Password = f.Password;
    s.PasswordType = f.PasswordType;
    s.LocalPath = f.LocalPath;
    s.RemotePath = f.RemotePath;
    // -1 gives the new site no snapshot view.
    s.ServerViewID = -1;
    s.Port = f.Port;
    s.BuildSiteDateTime = Now();
    TSiteOptions o = TSiteOptions::Defaults();
    // A proxy id of zero or less becomes -1.
    o.ProxyServerID = f.ProxyServerID > 0 ? f.ProxyServerID : -1;
    if (f.SecurityMode) {
        // With a mode stored, exactly one of the four flags becomes true; without one the defaults
        // stay.
        o.IsNoSSL = *f.SecurityMode == TSecurityMode::None;
        o.IsAuthSSL = *f.SecurityMode == TSecurityMode::AuthSsl;
        o.IsAbsoluteSSL = *f.SecurityMode == TSecurityMode::Implicit;
        o.IsAuthTLS = *f.SecurityMode == TSecurityMode::AuthTls;
    }
    s.Options = o.Encode();
    try {
        // The site and its relation are written inside one transaction, committed only after both
        // calls return.
        TDbTransaction tx(*stores_.Sites);
        const int32_t id = stores_.Sites->AddSite(s);
        // The relation takes the next index after the largest stored one.
        stores_.Sites->AddRelation(stores_.Sites->MaxRelationIndex() + 1, 1, s.ServerName, TSiteType::Site,
                                   id);
        tx.Commit();
    } catch (const std::exception& e) {
        hooks_.Notice(this, QStringLiteral("错误"), Q(e.what()), true);
        return;
    }
    hooks_.Notice(this, QStringLiteral("提示"),
                  QStringLiteral("站点[") + Q(f.ServerAddr) + QStringLiteral("]已成功导入到站点管理器中。"));
}

} // namespace tarnwick

namespace tarnwick {

// Enter in the favourites list logs in.
void TfmFavorite::keyPressEvent(QKeyEvent* event) {
    // Enter logs in only while the list has focus; every other key goes to the dialog's own
    // handling.
    if (list_->hasFocus() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        Login();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace tarnwick
