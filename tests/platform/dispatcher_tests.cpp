// Events raised on the owner thread from a worker: in posting order, and a handler that runs an event
// loop of its own (a dialog, a wait for the run to end) still gets the events after its own, also
// when they were posted before the owner thread woke up and so travel together.

#include "platform/dispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

using namespace tarnwick;

TEST(Dispatcher, AHandlerWithAnEventLoopOfItsOwnGetsTheEventsPostedWithIt) {
    enum class Posting { OneByOne, OneBatch };
    for (const Posting posting : {Posting::OneByOne, Posting::OneBatch}) {
        SCOPED_TRACE(posting == Posting::OneByOne ? "one by one" : "one batch");
        QObject receiver;
        auto state = std::make_shared<DispatchState>(&receiver);
        std::vector<int> raised;
        bool nestedEnded = false;
        QEventLoop nested;
        // The first handler waits in a loop of its own until the last event was raised.
        auto raise = [&](int i) {
            raised.push_back(i);
            if (i == 0) {
                // A bound far above what the events need, so that a fault fails instead of hanging.
                QTimer::singleShot(20000, &nested, [&] { nested.exit(1); });
                nestedEnded = nested.exec() == 0;
            } else if (i == 2) {
                nested.exit(0);
            }
        };
        // Everything is posted before the owner thread looks at its queue.
        std::thread worker([&] {
            if (posting == Posting::OneByOne) {
                for (int i = 0; i < 3; ++i)
                    state->post([&raise, i] { raise(i); });
            } else {
                state->postBatch([&raise](size_t i) { raise(int(i)); }, 3);
            }
        });
        worker.join();
        QCoreApplication::processEvents();
        EXPECT_TRUE(nestedEnded) << "the events after the first one were not raised in its loop";
        EXPECT_EQ(raised, (std::vector<int>{0, 1, 2}));
        state->close();
    }
}
