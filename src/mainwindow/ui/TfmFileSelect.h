#pragma once
// The dialog of a file condition, in two modes: the advanced selection ("高级文件选择", with the
// server folders to select below) and the highlight settings ("配置文件名高亮条件", with the
// display option, the colour and the switch).
#include <QColor>
#include <QDialog>
#include <QStringList>

#include "client/TFileSelectCondition.h"

class QCheckBox;
class QDateTime;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QPushButton;

namespace tarnwick {

class TfmFileSelect final : public QDialog {
    Q_OBJECT
public:
    enum Mode { SelectMode, HighlightMode };
    // folders: the listed folders offered by "添加".
    TfmFileSelect(Mode mode, const TFileSelectCondition& initial, QStringList folders, QWidget* parent);

    TFileSelectCondition Condition() const;
    // Highlight mode only.
    int HighlightOption() const;
    QColor HighlightColor() const { return colour_; }
    bool HighlightEnabled() const;
    void SetHighlight(int option, const QColor& colour, bool enabled);

    QLineEdit* KeyEdit() const { return key_; }
    QListWidget* FolderList() const { return folders_; }

    void accept() override;

private:
    void Balloon(QWidget* at, const QString& text);
    void AddFolder(const QString& path);

    Mode mode_;
    QStringList offered_;
    QLineEdit* key_ = nullptr;
    QComboBox* type_ = nullptr;
    QCheckBox* date_ = nullptr;
    QDateTimeEdit* begin_ = nullptr;
    QDateTimeEdit* end_ = nullptr;
    QCheckBox* size_ = nullptr;
    QComboBox* min_ = nullptr;
    QComboBox* max_ = nullptr;
    QLabel* minText_ = nullptr;
    QLabel* maxText_ = nullptr;
    QCheckBox* whole_ = nullptr;
    QListWidget* folders_ = nullptr;
    QRadioButton* wholeCell_ = nullptr;
    QRadioButton* keywordsOnly_ = nullptr;
    QPushButton* colourButton_ = nullptr;
    QCheckBox* enabled_ = nullptr;
    QColor colour_{Qt::yellow};
};

// TDateTime values and QDateTime, in local time.
QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDateTime(const QDateTime& value);

} // namespace tarnwick
