#pragma once
// A one-line input with a drop-down of earlier entries kept in a text file (one per line).
#include <QDialog>
#include <functional>

class QComboBox;

namespace tarnwick {

class TfmInputDialog final : public QDialog {
    Q_OBJECT
public:
    TfmInputDialog(const QString& caption, const QString& hint, const QString& historyFile,
                   std::function<void(QWidget*, const QString&)> balloon, QWidget* parent = nullptr);
    ~TfmInputDialog() override; // writes the history back
    QString Text() const;
    void accept() override;

private:
    QComboBox* box_;
    QString historyFile_;
    std::function<void(QWidget*, const QString&)> balloon_;
};

} // namespace tarnwick
