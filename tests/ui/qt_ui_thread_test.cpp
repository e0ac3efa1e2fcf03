/*
 * Checks that QtUiThread hands posted work to the UI thread in order, and drops what is still
 * queued when it is destroyed.
 */
#include "ui/qt_ui_thread.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace ferrodot {
namespace {

TEST(QtUiThreadTest, WorkPostedFromAWorkerRunsLaterOnTheUiThreadInOrder) {
    QtUiThread uiThread;
    // Needs no lock: the worker only posts, and the posted work that writes here is meant to run
    // on this thread.
    std::vector<int> order;
    std::vector<bool> onUiThread;
    QThread* const ui = QThread::currentThread();
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            uiThread.Post([&, i] {
                order.push_back(i);
                onUiThread.push_back(QThread::currentThread() == ui);
            });
        }
    });
    worker.join();
    EXPECT_TRUE(order.empty());  // nothing runs before the event loop gets to it
    QCoreApplication::processEvents();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_TRUE(onUiThread[i]);
    }
}

TEST(QtUiThreadTest, WorkStillQueuedWhenTheReceiverGoesIsDropped) {
    bool ran = false;
    {
        QtUiThread uiThread;
        uiThread.Post([&] { ran = true; });
    }
    // Work left behind by the destroyed receiver would get its chance to run here.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ferrodot
