#pragma once
// The options dialog ("选项"): a list of pages on the left, the page on the right, and "确定",
// "取消", "应用(&A)", "默认(D)". Every control edits the Config.ini key of its name through the
// key table (check boxes and radio buttons "ckbX"/"rbX" the switch IsX, "seX" and "cbbX" the
// value X); the values live in a working copy (TOptionsEdit) until they are applied.
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "options/TOptionsEdit.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace tarnwick {

class TProxyPage;
class TQBalloonHint;

class TfmOption final : public QDialog {
    Q_OBJECT
public:
    struct Hooks {
        TOptionsApplyHooks Apply;
        // Questions and notices; empty: message boxes.
        std::function<bool(const QString& question)> Ask;
        std::function<void(const QString& text)> Inform;
        // Files for the proxy import and export; empty: file dialogs.
        std::function<QString(bool save)> ProxyFile;
    };

    TfmOption(std::unique_ptr<TOptionsEdit> edit, Hooks hooks, int page, QWidget* parent = nullptr);
    ~TfmOption() override;

    void ShowPage(int page);
    int CurrentPage() const;
    QWidget* Page(int page) const;
    // The control of a key ("IsPasvMode", "CommandTimeout", "Proxy.Name", ...), nullptr if none.
    QWidget* Control(const QString& key) const;
    QPushButton* Button(const QString& text) const;
    TOptionsEdit& Edit() { return *edit_; }
    TQBalloonHint* Balloon() const { return balloon_; }

    // "应用(&A)": the controls into the working copy, checked, applied. False when refused (the
    // balloon points at the control).
    bool ApplyChanges();

private:
    struct Binding {
        const TConfigKey* Key = nullptr;
        QWidget* Widget = nullptr;
        qint64 Shown = 0; // what a spin box or combo showed after loading (clamped to its range)
    };

    void BuildPages();
    QWidget* AddPage(TOptionPage page);
    QAbstractButton* Check(QWidget* page, const char* key, const QString& text);
    QAbstractButton* Radio(QWidget* page, const char* key, const QString& text);
    QSpinBox* Spin(QWidget* page, const char* key);
    QComboBox* Choice(QWidget* page, const char* key, const QStringList& items);
    QComboBox* Digits(QWidget* page, const char* key, const QStringList& items, int maxDigits);
    QLineEdit* Text(QWidget* page, const char* key, int maxLength);
    QWidget* Colour(QWidget* page, const char* key);
    QWidget* FileField(QWidget* page, const char* key, const QString& title, const QString& filter);
    QWidget* BuildSleekMenuPage(QWidget* page);

    void LoadControls();
    void StoreControls();
    void UpdateEnabled();
    void ShowProblem(const TOptionProblem& problem);

    bool AskUser(const QString& question); // through the hooks, else a message box
    void InformUser(const QString& text);

    std::unique_ptr<TOptionsEdit> edit_;
    Hooks hooks_;
    QListWidget* pageList_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    TQBalloonHint* balloon_ = nullptr;
    std::vector<Binding> bindings_;
    std::vector<QWidget*> controlsOf_[OptionPageCount];

    TProxyPage* proxyPage_ = nullptr;
};

} // namespace tarnwick
