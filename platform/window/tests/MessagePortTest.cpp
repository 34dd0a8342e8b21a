/*
 * Exercises message ports: FIFO order of posts from several threads, the dropping of messages to
 * closed, stale or null handles, and a waiting sender released by close. It also covers the paths
 * that keep a synchronous send from deadlocking: a send from the owner thread itself, a send
 * arriving while the owner waits in WorkerThread::stop, and two owners sending to each other.
 * Every wait is bounded by WATCHDOG_MS, so a deadlock fails the test instead of hanging it.
 */
#include "MessagePort.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Event.h"
#include "SharedTypes.h"
#include "WorkerThread.h"

namespace {

constexpr uint32_t WATCHDOG_MS = 10'000;
constexpr uint32_t MSG_TEST = 0x8100;

using Clock = std::chrono::steady_clock;

TEST(MessagePort, PostsKeepTheirOrderPerSender) {
    constexpr int SENDERS = 3;
    constexpr int POSTS = 10'000;
    std::array<std::vector<int64_t>, SENDERS> received;
    auto port = plat::MessagePort::create(plat::MessagePort::Kind::Queued, [&](const plat::Message& m) {
        // wParam carries the sender's index and lParam its sequence number; at() throws on an
        // index past SENDERS.
        received.at(m.wParam).push_back(m.lParam);
        return int64_t{0};
    });
    const WindowHandle window = port->handle();
    std::vector<std::thread> senders;
    for (int s = 0; s < SENDERS; ++s)
        senders.emplace_back([=] {
            for (int i = 0; i < POSTS; ++i) plat::postMessage(window, MSG_TEST, s, i);
        });

    size_t total = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(WATCHDOG_MS);
    while (total < SENDERS * POSTS && Clock::now() < deadline) total += port->waitAndDispatch(100);
    for (auto& t : senders) t.join();

    ASSERT_EQ(total, size_t(SENDERS * POSTS));
    for (const auto& list : received) {
        ASSERT_EQ(list.size(), size_t(POSTS));
        // Order holds per sender only; the three senders' messages may interleave in any way.
        for (int i = 0; i < POSTS; ++i) ASSERT_EQ(list[i], i);
    }
}

TEST(MessagePort, MessagesToAClosedOrUnknownPortAreDropped) {
    int handled = 0;
    auto port = plat::MessagePort::create(plat::MessagePort::Kind::Queued, [&](const plat::Message&) {
        ++handled;
        return int64_t{0};
    });
    const WindowHandle window = port->handle();
    // This post is accepted and queued, and the close below drops it before any dispatch.
    EXPECT_TRUE(plat::postMessage(window, MSG_TEST, 1, 0));
    port->close();
    EXPECT_TRUE(port->isClosed());
    EXPECT_FALSE(plat::postMessage(window, MSG_TEST, 2, 0));
    EXPECT_FALSE(plat::sendMessage(window, MSG_TEST, 3, 0));
    EXPECT_EQ(port->dispatch(), 0u) << "what was queued goes with the port";
    EXPECT_EQ(handled, 0);

    // Destroying the handle closes the port again, which returns at once since it is already
    // closed.
    port.reset();
    auto newer = plat::MessagePort::create(plat::MessagePort::Kind::Direct, [&](const plat::Message&) {
        ++handled;
        return int64_t{0};
    });
    EXPECT_NE(newer->handle(), window) << "a stale handle must never name a newer port";
    EXPECT_FALSE(plat::postMessage(window, MSG_TEST, 4, 0));
    EXPECT_FALSE(plat::postMessage(nullptr, MSG_TEST, 5, 0));
    EXPECT_FALSE(plat::sendMessage(nullptr, MSG_TEST, 6, 0));
    EXPECT_EQ(handled, 0);
}

TEST(MessagePort, ClosingReleasesAWaitingSender) {
    auto port = plat::MessagePort::create(plat::MessagePort::Kind::Queued,
                                          [](const plat::Message&) { return int64_t{1}; });
    const WindowHandle window = port->handle();
    plat::Event queued;
    // The wakeup runs on the sending thread after the send is queued, so the close below happens
    // while that sender is waiting.
    port->setWakeup([&] { queued.set(); });  // runs once the send is queued
    std::atomic<int> outcome{-1};
    // -1 marks "not yet finished", distinct from the 0 and 1 of a finished send.
    std::thread sender([&] { outcome = plat::sendMessage(window, MSG_TEST, 0, 0) ? 1 : 0; });
    ASSERT_TRUE(queued.wait(WATCHDOG_MS));
    port->close();  // never dispatched: the send must come back unhandled
    sender.join();
    EXPECT_EQ(outcome.load(), 0);
}

TEST(MessagePort, SendToTheOwnersPortWhileTheOwnerStopsTheSender) {
    std::atomic<bool> handledOnOwner{false};
    const auto owner = std::this_thread::get_id();
    auto port = plat::MessagePort::create(plat::MessagePort::Kind::Queued, [&](const plat::Message& m) {
        // True only when the handler ran on the owner thread and the message came from
        // sendMessage.
        handledOnOwner = std::this_thread::get_id() == owner && m.sent;
        return int64_t{42};
    });
    const WindowHandle window = port->handle();
    plat::Event started;
    std::atomic<int64_t> result{0};
    std::atomic<bool> delivered{false};
    plat::WorkerThread worker("sender", [&](plat::WorkerThread& self) {
        started.set();
        // The send happens only after stop() was asked for, so the owner is already blocked inside
        // stop() when it arrives.
        self.waitForStop(WATCHDOG_MS);
        // Sending while the owner waits in stop(): the owner must still handle it.
        int64_t value = 0;
        delivered = plat::sendMessage(window, MSG_TEST, 0, 0, &value);
        result = value;
    });
    ASSERT_TRUE(worker.start());
    ASSERT_TRUE(started.wait(WATCHDOG_MS));
    EXPECT_TRUE(worker.stop(std::chrono::milliseconds(WATCHDOG_MS)));
    EXPECT_TRUE(delivered.load());
    EXPECT_TRUE(handledOnOwner.load());
    EXPECT_EQ(result.load(), 42);
}

TEST(MessagePort, SendFromTheOwnerThreadRunsAtOnce) {
    auto port = plat::MessagePort::create(plat::MessagePort::Kind::Queued,
                                          [](const plat::Message& m) { return int64_t(m.wParam * 2); });
    int64_t result = 0;
    // The owner thread's own send calls the handler directly without queueing: 21 * 2 = 42.
    EXPECT_TRUE(plat::sendMessage(port->handle(), MSG_TEST, 21, 0, &result));
    EXPECT_EQ(result, 42);
}

TEST(MessagePort, TwoOwnersSendingToEachOtherDoNotDeadlock) {
    // Neither thread runs a message loop; each handles the other's send while its own waits,
    // then keeps dispatching until the other's send has come back too.
    std::atomic<WindowHandle> windowA{nullptr}, windowB{nullptr};
    plat::Event readyA, readyB, doneA, doneB;
    std::atomic<bool> deliveredB{false};
    auto dispatchUntil = [](plat::MessagePort& port, plat::Event& done) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(WATCHDOG_MS);
        while (!done.isSet() && Clock::now() < deadline) port.waitAndDispatch(5);
    };
    std::thread b([&] {
        auto portB = plat::MessagePort::create(plat::MessagePort::Kind::Queued,
                                               [](const plat::Message&) { return int64_t{2}; });
        windowB = portB->handle();
        readyB.set();
        // B's send to A may overlap A's send to B; each waiting sender owns a port and so handles
        // the other's send while it waits.
        if (readyA.wait(WATCHDOG_MS)) deliveredB = plat::sendMessage(windowA, MSG_TEST, 0, 0);
        doneB.set();
        // B's own send can finish before A's send to B has been handled, so B keeps dispatching
        // until A says it is done.
        dispatchUntil(*portB, doneA);
    });
    auto portA = plat::MessagePort::create(plat::MessagePort::Kind::Queued,
                                           [](const plat::Message&) { return int64_t{1}; });
    windowA = portA->handle();
    readyA.set();
    ASSERT_TRUE(readyB.wait(WATCHDOG_MS));
    int64_t fromB = 0;
    EXPECT_TRUE(plat::sendMessage(windowB, MSG_TEST, 0, 0, &fromB));
    doneA.set();
    // Likewise A dispatches until B's send has returned, so neither port closes under a pending
    // send.
    dispatchUntil(*portA, doneB);
    portA->close();  // watchdog: releases B's send should it still wait
    b.join();
    EXPECT_EQ(fromB, 2);
    EXPECT_TRUE(deliveredB.load());
}

}  // namespace
