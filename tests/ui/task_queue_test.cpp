/*
 * Checks that tasks posted to a UiTaskQueue from a worker thread run on the UI thread in posting
 * order, that destroying the owner object closes the queue, and that a task may post further
 * tasks. Posted tasks run while the test spins the event loop in qWaitFor or qWait.
 */
#include <QTest>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "ui_task_queue.h"
#include "ui_test_main.h"

namespace tarvilon::testing {

class TaskQueueTest : public QObject {
    Q_OBJECT

  private slots:
    void tasks_from_a_worker_run_on_the_ui_thread_in_order() {
        QObject owner;
        auto queue = UiTaskQueue::create(&owner);
        std::vector<int> ran;  // touched on the UI thread only
        bool all_on_ui_thread = true;
        constexpr int COUNT = 5000;
        std::thread worker([queue, &ran, &all_on_ui_thread] {
            for (int i = 0; i < COUNT; ++i) {
                queue->post([i, &ran, &all_on_ui_thread] {
                    all_on_ui_thread &= QThread::currentThread() == qApp->thread();
                    ran.push_back(i);
                });
            }
        });
        // The tasks need this thread's event loop, so the wait comes first and the join after it.
        QVERIFY(QTest::qWaitFor([&] { return ran.size() == COUNT; }, 10000));
        worker.join();
        QVERIFY(all_on_ui_thread);
        for (int i = 0; i < COUNT; ++i) QCOMPARE(ran[i], i);
    }

    void the_owners_end_drops_pending_and_later_tasks() {
        auto* owner = new QObject;
        auto queue = UiTaskQueue::create(owner);
        std::atomic<int> ran{0};
        for (int i = 0; i < 10; ++i) QVERIFY(queue->post([&ran] { ++ran; }));
        delete owner;  // before the event loop got to them
        QVERIFY(!queue->is_open());
        // A late post must report false. The wait below then gives a task kept by mistake the
        // chance to run and be counted.
        std::thread late([queue, &ran] { QVERIFY(!queue->post([&ran] { ++ran; })); });
        late.join();
        QTest::qWait(50);
        QCOMPARE(ran.load(), 0);
    }

    void a_task_may_post_more_and_they_run_after_it() {
        QObject owner;
        auto queue = UiTaskQueue::create(&owner);
        QStringList order;
        queue->post([&] {
            order << "a";
            queue->post([&] { order << "c"; });
            order << "b";
        });
        // Posted before the loop starts the first task, so b2 is already in line when that task
        // adds c.
        queue->post([&] { order << "b2"; });
        QVERIFY(QTest::qWaitFor([&] { return order.size() == 4; }, 2000));
        QCOMPARE(order, (QStringList{"a", "b", "b2", "c"}));
    }
};

TARVILON_QTEST(TaskQueueTest);

}  // namespace tarvilon::testing

#include "task_queue_test.moc"
