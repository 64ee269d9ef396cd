#pragma once
// "命令处理结果": the failed transfers, kept for "重传" and "全部重传". Closing empties it.
#include <QDialog>
#include <functional>

class QTreeWidget;

namespace tarnwick {

class TTransferResults;
class TRetransferSession;
class UiPrompts;

class TfmTransferResult final : public QDialog {
    Q_OBJECT
public:
    TfmTransferResult(TTransferResults& results, TRetransferSession& session, UiPrompts& prompts,
                      QWidget* parent);
    void Reload();
    void RetransferAll();      // "全部重传" (asks first)
    void RetransferSelected(); // "重传"
    QTreeWidget* List() const { return list_; }

protected:
    void done(int result) override; // "退出", Esc: the rows go

private:
    TTransferResults& results_;
    TRetransferSession& session_;
    UiPrompts& prompts_;
    QTreeWidget* list_;
};

} // namespace tarnwick
