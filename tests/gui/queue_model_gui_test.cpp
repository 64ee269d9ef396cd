// The queue panel's model shows the head of a long queue: at most QueueModel::kShownRows rows
// whatever the queue does (entries added in front, in the middle and at the end, the head taken
// off, entries deleted, the queue cleared), its rows always the queue's first rows as a view that
// followed each signal would have them, with the header counting the whole queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "mainwindow/queue/TQueueList.h"
#include "mainwindow/ui/QueueModel.h"

namespace tarnwick {
namespace {

TEST(QueueModelWindow, ShowsTheHeadOfALongQueueThroughEveryChange) {
    TQueueList list;
    QueueModel model(list);
    constexpr int kCap = QueueModel::kShownRows;
    auto row = [&](int r) { return model.data(model.index(r)).toString().toStdString(); };
    // What a view knows: the row count its signals add up to.
    int viewRows = model.rowCount();
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { viewRows += last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex&, int first, int last) { viewRows -= last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { viewRows = model.rowCount(); });
    auto consistent = [&] {
        if (viewRows != model.rowCount() || model.rowCount() != std::min(list.RowCount(), kCap))
            return false;
        for (int r = 0; r < model.rowCount(); ++r)
            if (row(r) != list.Row(r))
                return false;
        return true;
    };

    list.Suspend(); // a walk level arrives as one insertion
    for (int i = 0; i < kCap + 300; ++i)
        list.Changed(0, "RETR /f" + std::to_string(i), -1);
    list.Resume();
    EXPECT_TRUE(consistent());
    EXPECT_EQ(model.rowCount(), kCap);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QString("队列(%1)").arg(kCap + 300));

    list.Changed(0, "RETR /end", -1); // beyond the rows shown
    EXPECT_TRUE(consistent());
    list.Changed(1, "RETR /front", 0); // in front: the last shown row goes
    EXPECT_EQ(row(0), "RETR /front");
    EXPECT_TRUE(consistent());
    list.Changed(1, "RETR /middle", 250);
    EXPECT_EQ(row(250), "RETR /middle");
    list.Changed(2, "RETR /changed", 3);
    EXPECT_TRUE(consistent());

    for (int i = 0; i < 400; ++i) { // files done: the head goes, the next rows come into view
        list.HeadRemoved();
        ASSERT_TRUE(consistent()) << i;
    }
    while (list.RowCount() > 10) {
        list.ItemDeleted(list.RowCount() > kCap ? kCap + 5 : 3);
        ASSERT_TRUE(consistent()) << list.RowCount();
    }
    EXPECT_EQ(model.rowCount(), 10);
    list.Cleared();
    EXPECT_TRUE(consistent());
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
} // namespace tarnwick
