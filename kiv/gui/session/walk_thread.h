#pragma once
// A window's walk on a thread of its own. The window's thread turns its event loop meanwhile, so
// the window answers and repaints, and returns to the click handler that started the walk only
// when the walk has ended: a handler keeps the shape it had when the walk ran on the window's.

#include "kiv/snapshot/walk_guard.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <thread>

class QEventLoop;

namespace kiv {

class WalkThread {
public:
    explicit WalkThread(snapshot::WalkSlot& slot) : slot_(slot) {}
    // Waits for the walk's end.
    ~WalkThread();
    WalkThread(const WalkThread&) = delete;
    WalkThread& operator=(const WalkThread&) = delete;

    // Starts walk on a new thread, once. The slot counts as walked elsewhere (WalkPause waits for
    // that thread) until walk has returned; the caller claims the slot before, for a click
    // arriving meanwhile must find it busy.
    void start(std::function<void()> walk);
    // Turns this thread's event loop until the walk has returned and done() (when given) holds;
    // done is asked on this thread when the walk has returned and at every recheck().
    void exec(std::function<bool()> done = {});
    // Asks done() again (the window has shown its last line, or was closed).
    void recheck();
    // Runs task on this thread at a later turn of its event loop; callable from the walk's
    // thread. A task still waiting when the WalkThread goes is dropped.
    void post(std::function<void()> task);

    bool ended() const { return ended_.load(std::memory_order_acquire); }

private:
    snapshot::WalkSlot& slot_;
    std::atomic<bool> ended_ = false;
    QObject context_; // lives on this thread; what post() sends to
    QEventLoop* loop_ = nullptr;
    std::function<bool()> done_;
    std::thread thread_;
};

} // namespace kiv
