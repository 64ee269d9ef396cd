/*
 * Makes and fills the ten value labels of a traffic record. AddTrafficGroups builds two boxes of
 * five rows and appends each value label to figures in row order. ShowTrafficFigures later writes
 * its values into those labels by the same index, so both must keep the same row order.
 */
#include "sitemanager/ui/TrafficFigures.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <iterator>

#include "common/DateTime.h"
#include "common/StringUtils.h"
#include "store/TTrafficStatistics.h"

namespace tarnwick {

void AddTrafficGroups(QBoxLayout* into, std::vector<QLabel*>& figures) {
    const auto group = [&](const QString& title, const QStringList& rows) {
        auto* box = new QGroupBox(title);
        auto* f = new QFormLayout(box);
        for (const QString& r : rows) {
            auto* value = new QLabel;
            // Plain text keeps a value from being read as rich text.
            value->setTextFormat(Qt::PlainText);
            figures.push_back(value);
            f->addRow(r, value);
        }
        into->addWidget(box);
    };
    group(QStringLiteral("最近一次登录"),
          {QStringLiteral("登录时间:"), QStringLiteral("命令流量:"), QStringLiteral("响应流量:"),
           QStringLiteral("文件上传:"), QStringLiteral("文件下载:")});
    group(QStringLiteral("历史总计"),
          {QStringLiteral("登录次数:"), QStringLiteral("命令流量:"), QStringLiteral("响应流量:"),
           QStringLiteral("文件上传:"), QStringLiteral("文件下载:")});
}

void ShowTrafficFigures(const std::vector<QLabel*>& figures, const TTrafficStatistics& t) {
    const auto size = [](int64_t bytes) { return QString::fromStdString(FormatSize(bytes)); };
    // Index 0 is the login time and index 5 the login count, matching the rows above.
    const QString values[] = {
        t.LastLoginTime == 0 ? QStringLiteral("未登录")
                             : QString::fromStdString(FormatDateTime("yyyy-mm-dd hh:nn:ss", t.LastLoginTime)),
        size(t.LastCommandBytes),
        size(t.LastReplyBytes),
        size(t.LastUploadBytes),
        size(t.LastDownloadBytes),
        QString::number(t.LoginCount),
        size(t.TotalCommandBytes),
        size(t.TotalReplyBytes),
        size(t.TotalUploadBytes),
        size(t.TotalDownloadBytes)};
    // Stops at the shorter of the two lists: with, say, six labels only the first six values are
    // shown.
    for (size_t i = 0; i < figures.size() && i < std::size(values); ++i)
        figures[i]->setText(values[i]);
}

} // namespace tarnwick
