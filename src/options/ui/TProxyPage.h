#pragma once
// The proxy page of the options ("代理服务器"): the list of proxy servers (its first row, "(默认)", is
// no proxy), the fields of the chosen one, and "添加", "保存", "删除" and "导入导出...". It edits the
// proxy list of the options' working copy at once; the list is stored when the options are applied.
#include <QWidget>
#include <functional>
#include <optional>

#include "options/TOptionsEdit.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace tarnwick {

class TProxyPage final : public QWidget {
    Q_OBJECT
public:
    struct Prompts {
        std::function<bool(const QString& question)> Ask;
        std::function<void(const QString& text)> Inform;
        std::function<QString(bool save)> File; // the import or export file; empty: file dialogs
    };

    TProxyPage(TOptionsEdit& edit, Prompts prompts, QWidget* parent = nullptr);

    // Lists the proxies again and shows the row select (clamped to the list).
    void Fill(int select);
    int Row() const; // the chosen row, -1 for none
    // Enables the fields the chosen row and its type allow (row 0 and "无代理" have none).
    void UpdateEnabled();
    // The chosen proxy's fields as shown, checked before the options are applied.
    std::optional<TOptionProblem> CheckShown() const;
    // The control of "Proxy.Name", "Proxy.Type", "Proxy.Host", "Proxy.Port", "Proxy.User",
    // "Proxy.Password" or "Proxy.List"; nullptr for any other key.
    QWidget* Control(const QString& key) const;

signals:
    void Problem(const TOptionProblem& problem); // a save refused: shown by the dialog

private:
    void ShowRow(int row);
    TProxyFields FieldsShown() const;
    void Save();
    void Delete();
    void ImportExportMenu();

    TOptionsEdit& edit_;
    Prompts prompts_;
    QTreeWidget* list_;
    QLineEdit* name_;
    QComboBox* type_;
    QLineEdit* host_;
    QSpinBox* port_;
    QLineEdit* user_;
    QLineEdit* password_;
    QPushButton* importExport_;
};

} // namespace tarnwick
