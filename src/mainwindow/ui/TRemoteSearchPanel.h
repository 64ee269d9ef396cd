#pragma once
// The quick search of the remote side: the search bar (key box with its history, "整字匹配",
// "使用高级查找") and the result panel below the views. A search tests every entry already in
// the tree view; a double click on a result shows it in the views.
#include <QWidget>
#include <string>
#include <vector>

#include "client/TFileSelectCondition.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace tarnwick {

class TMainWindowLogic;
class UiPrompts;

class TRemoteSearchBar final : public QWidget {
    Q_OBJECT
public:
    TRemoteSearchBar(TMainWindowLogic& logic, QWidget* parent);
    QComboBox* KeyBox() const { return keyBox_; }
    QCheckBox* WholeName() const { return wholeName_; }
    QPushButton* ServerSearchButton() const { return serverSearch_; }
    // Shows the bar with the focus in the key box.
    void Open();
    void Search();
    std::vector<std::string> History() const { return history_; }

signals:
    void searched(const QString& key, const std::vector<TSearchResult>& results);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LoadHistory();
    void SaveHistory() const;
    void RefillHistory();

    TMainWindowLogic& logic_;
    QComboBox* keyBox_ = nullptr;
    QCheckBox* wholeName_ = nullptr;
    QPushButton* serverSearch_ = nullptr;
    std::vector<std::string> history_;
};

class TRemoteResultPanel final : public QWidget {
    Q_OBJECT
public:
    TRemoteResultPanel(TMainWindowLogic& logic, UiPrompts& prompts, QWidget* parent);
    QTreeWidget* List() const { return list_; }
    QLabel* Caption() const { return caption_; }
    void ShowResults(const QString& key, const std::vector<TSearchResult>& results);
    // Hits of a search that still runs elsewhere (the server search) arrive here one by one.
    void AddRunningResult(const QString& key, const TSearchResult& result);
    // Shows a result in the views (the double click).
    void GoTo(QTreeWidgetItem* item);

private:
    void AddRow(const TSearchResult& result);

    TMainWindowLogic& logic_;
    UiPrompts& prompts_;
    QLabel* caption_ = nullptr;
    QTreeWidget* list_ = nullptr;
    std::vector<TSearchResult> results_;
};

} // namespace tarnwick
