#pragma once
// The status bar's progress bar: 64-bit maximum and position, a caption drawn over the bar, and
// a first segment in another colour for the part of the file that existed before (resumed bytes).
#include <QWidget>
#include <cstdint>

namespace tarnwick {

class TQProgressbar final : public QWidget {
    Q_OBJECT
public:
    explicit TQProgressbar(QWidget* parent = nullptr);
    void SetValues(int64_t maximum, int64_t position, int64_t firstSegmentEnd, const QString& caption);
    const QString& Caption() const { return caption_; }
    QSize sizeHint() const override { return {120, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int64_t maximum_ = 0;
    int64_t position_ = 0;
    int64_t firstSegmentEnd_ = 0;
    QString caption_ = QStringLiteral("0%");
};

} // namespace tarnwick
