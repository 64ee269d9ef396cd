#pragma once
// "新建任务": one download or upload task entered by URL or by login fields, started at once or
// by hand; in properties mode ("任务属性") it shows a task's values. The save folders typed here
// are remembered in Config/tasklocalpath.dat (one folder per line).
#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace tarnwick {

class TConfigManage;
class TTaskManage;

class TfmNewTask final : public QDialog {
    Q_OBJECT
public:
    TfmNewTask(TTaskManage& manager, const TConfigManage& config, QWidget* parent = nullptr);

    void NewTask(int direction);
    void ShowProperties(int taskId);
    int AddedTaskId() const { return added_; }

    // The folder history file and its reading and writing (one folder per line).
    static QString HistoryFile();
    static QStringList LoadHistory();
    static void SaveHistory(const QStringList& folders);

    // The controls, for the tests.
    QComboBox* TaskType() const { return type_; }
    QLineEdit* UrlEdit() const { return url_; }
    QComboBox* LocalFolder() const { return folder_; }
    QLineEdit* LocalName() const { return name_; }
    QRadioButton* ManualLogin() const { return manual_; }
    QRadioButton* AutoBegin() const { return auto_; }
    QLabel* FreeSpace() const { return free_; }
    // Validation and adding, as OK does; the failure text ("" when the task was added).
    QString Accept();

private:
    void ApplyMode();
    void ApplyType();
    void UpdateFreeSpace();
    void Balloon(QWidget* at, const QString& text);

    TTaskManage& manager_;
    const TConfigManage& config_;
    int properties_ = 0;
    int added_ = 0;
    QComboBox* type_;
    QRadioButton* byUrl_;
    QRadioButton* manual_;
    QLineEdit* url_;
    QLineEdit* host_;
    QLineEdit* port_;
    QLineEdit* user_;
    QLineEdit* password_;
    QCheckBox* anonymous_;
    QLineEdit* remote_;
    QLabel* folderLabel_;
    QComboBox* folder_;
    QPushButton* browseFolder_;
    QLabel* nameLabel_;
    QLineEdit* name_;
    QPushButton* browseFile_;
    QComboBox* passwordType_;
    QComboBox* proxy_;
    QWidget* startPanel_;
    QRadioButton* manualBegin_;
    QRadioButton* auto_;
    QLabel* free_;
};

} // namespace tarnwick
