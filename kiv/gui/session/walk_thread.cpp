#include "kiv/gui/session/walk_thread.h"

#include <QEventLoop>

namespace kiv {

void WalkThread::start(std::function<void()> walk) {
    slot_.setWalkingElsewhere(true);
    thread_ = std::thread([this, walk = std::move(walk)] {
        walk();
        slot_.setWalkingElsewhere(false);
        ended_.store(true, std::memory_order_release);
        post([this] { recheck(); });
    });
}

WalkThread::~WalkThread() {
    if (thread_.joinable()) thread_.join();
}

void WalkThread::exec(std::function<bool()> done) {
    if (!thread_.joinable()) return;
    QEventLoop loop;
    done_ = std::move(done);
    loop_ = &loop;
    // The walk may be over already, its posted recheck run by an event loop before this one.
    if (!(ended() && (!done_ || done_()))) loop.exec();
    loop_ = nullptr;
    done_ = {};
}

void WalkThread::recheck() {
    if (loop_ != nullptr && ended() && (!done_ || done_())) loop_->quit();
}

void WalkThread::post(std::function<void()> task) {
    QMetaObject::invokeMethod(&context_, std::move(task), Qt::QueuedConnection);
}

} // namespace kiv
