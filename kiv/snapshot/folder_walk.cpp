#include "kiv/snapshot/folder_walk.h"

#include "kiv/snapshot/untouchable_list.h"
#include "platform/dosfs/descriptors.h"
#include "platform/text/cp1252.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kiv::snapshot {

namespace dosfs = platform::dosfs;

namespace {
std::atomic<unsigned> chosenThreads{0};

// How far the reads may run ahead of the visits: so many folders read and not yet visited, and
// so many names in them. Each holds its folder open, so a small limit of open descriptors keeps
// the number lower; the walk's thread reads a folder itself whenever it waits for it.
constexpr std::size_t AheadFolders = 4096;
constexpr std::size_t AheadNames = 1u << 18;
// How many visited folders may wait for the rest of their visit (FolderVisitor::complete), and
// how many the walk's thread hands on at a time.
constexpr std::size_t CompletingLimit = 64;
constexpr std::size_t HandOn = 16;
// How many of those a reader of the pool takes at a time.
constexpr std::size_t CompletionPortion = 4;
// Once the reads lead the visits by so many folders, no more readers are woken; below that, one
// for about so many queued names, or so long a time of reading by what the reads so far took,
// whichever comes first, at most so many folders. Small folders still cost their opens and
// reads, and a folder the disk must bring in costs its wait, however few its names.
constexpr std::size_t LeadFolders = 64;
constexpr std::size_t ReaderNames = 256;
constexpr std::chrono::nanoseconds ReaderTime = std::chrono::microseconds(64);
constexpr std::size_t ReaderFolders = 16;

// What a walk may hold open: every folder it has read and not yet done with (the levels it has
// still to finish, those read ahead, those waiting for the rest of their visit), and two files
// for each thread. Reading ahead and completing beside the walk stop at half the room the
// process has left when the walk starts (its limit less what it holds already); the rest stays
// for the levels, as on one thread, and for everything else of the program.
struct Descriptors {
    std::size_t folders;    // open at most for reading ahead or completing
    std::size_t ahead;      // folders read ahead
    std::size_t completing; // folders waiting for the rest of their visit
    unsigned threads;
};
Descriptors descriptors(unsigned threads) {
    const platform::dosfs::DescriptorRoom now = platform::dosfs::descriptorRoom();
    const std::size_t room = now.free();
    const std::size_t ahead = std::clamp<std::size_t>(room / 4, 1, AheadFolders);
    const auto fewer = std::max<std::size_t>(1, room / 32);
    const Descriptors budget{room / 2, ahead, std::min(CompletingLimit, ahead),
                             static_cast<unsigned>(std::min<std::size_t>(threads, fewer))};
    // What the readers may hold, made room for in the descriptor table before any of them starts:
    // grown by the readers' opens instead, it would stall the whole walk at each doubling. A
    // table that cannot grow now grows as before.
    if (budget.threads > 1)
        platform::dosfs::reserveDescriptors(now.held + budget.folders +
                                            std::size_t{2} * budget.threads);
    return budget;
}

// One folder of the walk, from the moment its parent was read to its visit. Owned downwards (by
// its parent's children until the parent's visit, then by the folders still to visit, and by the
// thread reading it); it owns its parent until the rest of its own visit is done, so that the
// parent's folder stays open as long as a subfolder may still be opened from it, also again when
// a read made ahead was dropped to make room. Let go there, the parent mostly goes with it, its
// folder closed and its names freed on the thread completing, not on the walk's.
struct Node : std::enable_shared_from_this<Node> {
    // The states of the table in folder_walk.h.
    enum class State { Waiting, Deferred, Reading, Read, Visited, Left };
    std::string path;             // ending in a backslash; the walk's once it is visited
    std::string name;             // in its parent
    std::shared_ptr<Node> parent; // until the rest of its visit is done
    // Its neighbours in the queue of folders to read, while it is in it (see ReadQueue).
    Node* earlier = nullptr;
    Node* later = nullptr;
    bool queued = false;
    State state = State::Waiting;
    std::atomic<bool> ready = false; // Read, its children made: the walk's thread may take it
    bool ahead = false;              // read ahead and counted in what is read ahead
    std::size_t weight = 0;          // the names its read holds, for what is read ahead
    FolderRead read;
    std::vector<std::shared_ptr<Node>> children;     // made when it was read, in listing order
    std::atomic<std::size_t>* openFolders = nullptr; // counts its folder while it is open
    std::uint64_t visit = 0;                         // its number in the walk's visits

    // Its folder closed and its count taken back.
    void forget() {
        if (openFolders != nullptr) --*openFolders;
        openFolders = nullptr;
        read = FolderRead{};
    }

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() {
        if (openFolders != nullptr) --*openFolders;
    }
};

// The folders to read, in the walk's order: a list through the nodes themselves, so that queueing
// and taking allocate nothing and compare nothing. It holds the Waiting folders and, as a mark of
// where their subfolders go, those being read that were taken from it: a read folder's
// subfolders take its place, in listing order, which is where pre-order puts them. A folder read
// that was not in it is the one the walk visits next, so its subfolders go in front. Readers take
// the earliest Waiting folder, past the few being read in front of it.
class ReadQueue {
public:
    // Waiting folders in it.
    std::size_t waiting() const { return waiting_; }
    bool empty() const { return waiting_ == 0; }

    // The earliest Waiting folder, null when there is none.
    Node* front() const {
        Node* node = front_;
        while (node != nullptr && node->state != Node::State::Waiting)
            node = node->later;
        return node;
    }

    // Under the lock: a Waiting folder in it is taken to be read; it stays, as a mark.
    void taken() { --waiting_; }

    // A read folder's subfolders, linked to each other already, first ... last, count of them,
    // all Waiting: in place of read, or in front when it is not in the queue.
    void replace(Node& read, Node* first, Node* last, std::size_t count) {
        if (first != nullptr) {
            Node* after = read.queued ? read.later : front_;
            Node* before = read.queued ? read.earlier : nullptr;
            first->earlier = before;
            last->later = after;
            if (before != nullptr)
                before->later = first;
            else
                front_ = first;
            if (after != nullptr) after->earlier = last;
            for (Node* node = first; node != after; node = node->later)
                node->queued = true;
            waiting_ += count;
            read.earlier = nullptr;
            read.later = nullptr;
            read.queued = false;
        } else if (read.queued) {
            unlink(read);
        }
    }

    // Takes node out, Waiting or being read.
    void erase(Node& node) {
        if (!node.queued) return;
        if (node.state == Node::State::Waiting) --waiting_;
        unlink(node);
    }

private:
    void unlink(Node& node) {
        if (node.earlier != nullptr)
            node.earlier->later = node.later;
        else
            front_ = node.later;
        if (node.later != nullptr) node.later->earlier = node.earlier;
        node.earlier = nullptr;
        node.later = nullptr;
        node.queued = false;
    }

    Node* front_ = nullptr;
    std::size_t waiting_ = 0;
};

// The reads of one walk: the pool's threads and the walk's own thread read folders; the walk's
// thread alone visits them. Every field is guarded by mutex_ but the nodes' reads, which only
// the thread that set their state to Reading touches until it sets Read (and ready), the
// completions handed to the pool (handMutex_), and the atomic counts. The table in
// folder_walk.h says who may touch what in which state.
//
// Short of descriptors or memory, nothing is taken for unreadable: a read ahead that comes short
// is left to the walk's thread, and from then on the pool reads nothing ahead; the walk's thread
// backs off (backOff) and reads again; only what still comes short ends the walk (failed()).
class Reads {
public:
    // With one thread, the walk's own thread reads every folder at its turn. The pool's readers
    // start as there is work for them (wakeForWork): a tree of one folder starts none.
    Reads(dosfs::FileSystem& fs, const FolderVisitor& visitor, unsigned threads)
        : fs_(fs), visitor_(visitor), withSnapshot_(visitor.readsSnapshot()),
          budget_(descriptors(threads)) {
        if (budget_.threads > 1) pool_.reserve(budget_.threads);
    }
    ~Reads() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (auto& thread : pool_)
            thread.join();
        // A folder and its subfolders own each other until one of them is done with: what the
        // walk did not reach is unlinked here.
        std::vector<std::shared_ptr<Node>> linked = std::move(toVisit);
        while (!linked.empty()) {
            const std::shared_ptr<Node> node = std::move(linked.back());
            linked.pop_back();
            node->parent.reset();
            for (auto& child : node->children)
                linked.push_back(std::move(child));
            node->children.clear();
        }
    }
    Reads(const Reads&) = delete;
    Reads& operator=(const Reads&) = delete;

    // The folders still to visit, the next one last. Only the walk's thread uses it.
    std::vector<std::shared_ptr<Node>> toVisit;

    // The walk's thread, after the visit: the rest of it, on the pool (here without one). The
    // read goes once that is done.
    void complete(std::shared_ptr<Node> node) {
        if (started_ == 0) {
            completeHere(*node);
            return;
        }
        // Handed on a few at a time: one lock for several folders. Even where a visit leaves
        // nothing to complete, its names are freed and its folder closed there, not here.
        finished_.push_back(std::move(node));
        if (finished_.size() >= HandOn) handOn();
    }

    // The walk's thread: until the rest of every visit so far is done.
    void settle() {
        handOn();
        std::vector<std::shared_ptr<Node>> retries;
        {
            std::unique_lock lock(handMutex_);
            completed_.wait(lock, [&] { return completing_ == 0; });
            retries.swap(retries_);
        }
        // Completions the pool could not do for want of room: here, once room is made.
        for (auto& node : retries)
            completeHere(*node);
    }

    // The walk's thread: the folder's read, read here unless the pool has it or is at it, and its
    // subfolders in listing order. Null when it could not be read for want of descriptors or
    // memory even after backing off: the walk fails there (failed()).
    FolderRead* await(Node& node, std::vector<std::shared_ptr<Node>>& children) {
        // Mostly the pool has read it already: then no lock is taken.
        if (!node.ready.load(std::memory_order_acquire)) {
            std::unique_lock lock(mutex_);
            while (node.state != Node::State::Read) {
                if (node.state == Node::State::Waiting || node.state == Node::State::Deferred) {
                    take(node);
                    lock.unlock();
                    const bool done = readHere(node);
                    auto subfolders =
                        done ? subfoldersOf(node) : std::vector<std::shared_ptr<Node>>{};
                    lock.lock();
                    if (!done) {
                        queue_.erase(node);
                        node.state = Node::State::Deferred;
                        return nullptr;
                    }
                    finish(node, false, std::move(subfolders));
                    break;
                }
                // A reader of the pool is at it: it reads it, or, short, leaves it to this thread,
                // which reads the next queued folder meanwhile rather than wait idle.
                if (readNextHere(lock)) continue;
                awaited_ = &node;
                done_.wait(lock, [&] { return node.state != Node::State::Reading; });
                awaited_ = nullptr;
            }
        }
        if (node.ahead) {
            node.ahead = false;
            const std::size_t folders = aheadFolders_.fetch_sub(1);
            const std::size_t names = aheadNames_.fetch_sub(node.weight);
            // Readers that found no room wait until a quarter of it is free again, not for each
            // visit, which would wake one for every folder; they look again under the lock.
            if (dropsBelowMark(folders, 1, budget_.ahead) ||
                dropsBelowMark(names, node.weight, AheadNames)) {
                const std::lock_guard lock(mutex_);
                wakeForWork();
            }
        }
        // A visited folder is never left: its subfolders are the walk's from now on, and it is
        // read no more, so its parent's folder may close once the rest of the visit is done.
        node.state = Node::State::Visited;
        children = std::move(node.children);
        return &node.read;
    }

    // The walk's thread: node is not visited, nor anything below it; what was read of it goes.
    // A folder goes when nothing owns it any more: one being read stays with its reader (and
    // keeps its parent's folder open) until that read is done.
    void leave(const std::shared_ptr<Node>& node) {
        std::vector<std::shared_ptr<Node>> pending{node};
        {
            const std::lock_guard lock(mutex_);
            while (!pending.empty()) {
                const std::shared_ptr<Node> at = std::move(pending.back());
                pending.pop_back();
                queue_.erase(*at);
                if (at->ahead) {
                    at->ahead = false;
                    --aheadFolders_;
                    aheadNames_ -= at->weight;
                }
                if (at->state != Node::State::Reading) at->parent.reset();
                at->state = Node::State::Left;
                for (auto& child : at->children)
                    pending.push_back(std::move(child));
                at->children.clear();
            }
            wakeForWork();
        }
    }

    // The walk's thread: what the untouchable test knows now, for the reads ahead.
    void untouchable(UntouchableList::Entries entries) {
        const std::lock_guard lock(mutex_);
        untouchable_ = std::move(entries);
    }

    // The walk's thread: whether a step came short even after backing off; the walk ends there.
    bool failed() const { return failed_.has_value(); }

    // The walk's thread: the walk is over, ending as end after last (the folder visited last).
    // Every visited folder's completion is done first; one that could not be done fails a walk
    // that would have ended well.
    WalkOutcome end(WalkEnd end, std::string last) {
        settle();
        WalkOutcome outcome;
        outcome.end = end;
        outcome.folder = std::move(last);
        if (failed_ && end != WalkEnd::Stopped) {
            outcome.end = WalkEnd::Failed;
            outcome.folder = failed_->first;
            outcome.error = failed_->second;
        }
        if (outcome.end == WalkEnd::Done) outcome.folder.clear();
        outcome.failures = failures();
        return outcome;
    }

private:
    // Once the walk is over and settled: every failed step, in walk order.
    std::vector<StepFailure> failures() {
        const std::lock_guard lock(mutex_);
        std::stable_sort(failures_.begin(), failures_.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<StepFailure> all;
        for (auto& [visit, steps] : failures_)
            for (auto& step : steps)
                all.push_back(std::move(step));
        failures_.clear();
        return all;
    }

    // The walk's thread: the visited folders so far to the pool.
    void handOn() {
        if (finished_.empty()) return;
        std::unique_lock lock(handMutex_);
        if (starved_ || openFolders_ >= budget_.folders) {
            // Short of descriptors: none held for later.
            completed_.wait(lock, [&] { return completing_ == 0; });
            lock.unlock();
            // Taken off first: backing off on the way settles again.
            const std::vector<std::shared_ptr<Node>> finished = std::exchange(finished_, {});
            for (const auto& node : finished)
                completeHere(*node);
            return;
        }
        if (completing_ >= budget_.completing) {
            // The pool is behind with them (a save's writes): every idle reader is put to them,
            // and the walk waits for room, as the readers do them side by side faster than this
            // thread would one after another.
            lock.unlock();
            {
                const std::lock_guard workLock(mutex_);
                wake(idle_);
            }
            lock.lock();
            completed_.wait(lock, [&] { return completing_ < budget_.completing; });
        }
        const std::size_t portions = (finished_.size() + CompletionPortion - 1) / CompletionPortion;
        for (auto& node : finished_)
            completions_.push_back(std::move(node));
        completing_ += finished_.size();
        handed_ += finished_.size();
        finished_.clear();
        // Completions that cost little (a check's) are done by the readers at work before their
        // next folder, and waking one would mostly put the walk's thread off its processor; ones
        // that pile up (a save's writes) need readers of their own.
        const bool behind = completing_ * 4 >= budget_.completing;
        lock.unlock();
        // Else only a pool all asleep is woken, one reader. (A reader falling asleep counts
        // itself idle before it looks at handed_, and this thread counted handed_ before it
        // looks at idle_: one of the two sees the other.)
        if (behind || idle_ == started_) {
            const std::lock_guard workLock(mutex_);
            wake(behind ? portions : 1);
            // Writes wait on the disk far longer than reads: those asleep not sufficing, more
            // readers start for them, up to the pool's size.
            if (behind) startReaders(portions);
        }
    }

    void readAhead() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            work_.wait(lock, [&] {
                return stopping_ || handed_ != 0 || (!queue_.empty() && roomAhead());
            });
            --idle_;
            if (stopping_) return;
            // What was visited comes first: it is the walk's own work, and it holds memory.
            if (handed_ != 0) {
                completeSome(lock);
                continue;
            }
            // Woken for completions that another reader took meanwhile: nothing to read, perhaps.
            if (queue_.empty() || !roomAhead()) continue;
            // One folder at a time, the earliest first: the walk visits a folder's subfolders
            // before the folders after it, so a reader that took several would hold back the
            // subfolders of the first, which the walk then waits for or reads itself.
            // Owned by its parent or the walk while queued; by this thread too while read.
            const std::shared_ptr<Node> node = queue_.front()->shared_from_this();
            take(*node);
            ++readingAhead_;
            lock.unlock();
            const auto began = std::chrono::steady_clock::now();
            const bool done = read(*node) == 0;
            const auto took = std::chrono::steady_clock::now() - began;
            auto children = done ? subfoldersOf(*node) : std::vector<std::shared_ptr<Node>>{};
            // Told, and the next folder taken, under one hold of the lock.
            lock.lock();
            if (--readingAhead_ == 0) quiet_.notify_all();
            told(*node, done, took, std::move(children));
        }
    }

    // Under the lock: a read of the pool, or of the walk's thread reading ahead, is the walk's
    // now, or came short.
    void told(Node& node, bool done, std::chrono::steady_clock::duration took,
              std::vector<std::shared_ptr<Node>> children) {
        if (!done) {
            giveBack(node);
            return;
        }
        ++foldersRead_;
        namesRead_ += node.weight;
        readingTime_ += took;
        finish(node, true, std::move(children));
    }

    // The walk's thread, under the lock, while a reader is at the folder it waits for: reads
    // the earliest queued folder as a reader of the pool would. False when there is none (or no
    // room to read ahead).
    bool readNextHere(std::unique_lock<std::mutex>& lock) {
        if (queue_.empty() || !roomAhead()) return false;
        const std::shared_ptr<Node> next = queue_.front()->shared_from_this();
        take(*next);
        lock.unlock();
        const auto began = std::chrono::steady_clock::now();
        const bool done = read(*next) == 0;
        const auto took = std::chrono::steady_clock::now() - began;
        auto children = done ? subfoldersOf(*next) : std::vector<std::shared_ptr<Node>>{};
        lock.lock();
        told(*next, done, took, std::move(children));
        return true;
    }

    // Under the lock: node, Waiting or Deferred, is the caller's to read.
    void take(Node& node) {
        if (node.state == Node::State::Waiting) queue_.taken();
        node.state = Node::State::Reading;
    }

    // Under the lock: a read of the pool came short of descriptors or memory. No more reads
    // ahead; the walk's thread reads it at its turn, with fewer open, and may wait for it already.
    void giveBack(Node& node) {
        starved_ = true;
        queue_.erase(node);
        if (node.state == Node::State::Reading)
            node.state = Node::State::Deferred;
        else
            node.parent.reset(); // left meanwhile
        if (awaited_ == &node) done_.notify_one();
    }

    // Under the lock: a portion of the completions waiting, done outside it (and outside the
    // lock of the completions but to take them and tell them done).
    void completeSome(std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        std::vector<std::shared_ptr<Node>> portion;
        {
            const std::lock_guard hand(handMutex_);
            const std::size_t count = std::min(completions_.size(), CompletionPortion);
            for (std::size_t i = 0; i < count; ++i) {
                portion.push_back(std::move(completions_.front()));
                completions_.pop_front();
            }
            handed_ -= count;
        }
        const std::size_t count = portion.size();
        std::vector<std::shared_ptr<Node>> short_;
        for (auto& node : portion)
            if (completeNow(*node, false) != 0) short_.push_back(std::move(node));
        portion.clear();
        {
            const std::lock_guard hand(handMutex_);
            if (!short_.empty()) {
                // Came short, changing nothing: the walk's thread does them once it has made
                // room, and the pool reads nothing ahead any more.
                starved_ = true;
                for (auto& node : short_)
                    retries_.push_back(std::move(node));
            }
            completing_ -= count;
        }
        // Told outside the lock: the walk's thread waits for the last one only.
        completed_.notify_one();
        short_.clear();
        lock.lock();
    }

    // The rest of node's visit, and its names freed: 0, or the reason it came short of
    // descriptors or memory, when keepShort is false, in which case it changed nothing and
    // runs again later. Its failed steps are kept for the outcome.
    int completeNow(Node& node, bool keepShort) {
        const std::size_t before = node.read.failures.size();
        visitor_.complete(node.read);
        auto& failures = node.read.failures;
        const auto shortStep =
            std::find_if(failures.begin() + static_cast<std::ptrdiff_t>(before), failures.end(),
                         [](const StepFailure& step) { return shortOfResources(step.error); });
        const int error = shortStep != failures.end() ? shortStep->error : 0;
        if (error != 0 && !keepShort) {
            failures.resize(before);
            return error;
        }
        if (!failures.empty()) {
            const std::lock_guard lock(mutex_);
            failures_.emplace_back(node.visit, std::move(failures));
        }
        // What the visit did not take goes now, and the parent, which is read no more; the folder
        // stays open for the subfolders still to be opened from it.
        node.parent.reset();
        node.read.failures = {};
        node.read.files = {};
        node.read.subfolders = {};
        node.read.snapshotBytes.reset();
        node.read.prepared.reset();
        return error;
    }

    // The walk's thread: the rest of node's visit here; short, once more after backing off, and
    // short again, the walk fails at that folder (the step's failure kept).
    void completeHere(Node& node) {
        if (completeNow(node, false) == 0) return;
        backOff();
        if (const int error = completeNow(node, true); error != 0 && !failed_)
            failed_.emplace(node.read.path, error);
    }

    // Reads node, outside the lock: only this thread touches it until finish. The walk's first
    // folder is opened by its path, every other one from its parent's folder. Answers 0, or the
    // reason it came short of descriptors or memory (opening the folder or reading its snapshot),
    // keeping nothing of the read then: read again once there is room it may well go, and a
    // folder taken for unreadable is one whose snapshot a Save walk removes.
    int read(Node& node) {
        errno = 0;
        dosfs::Folder folder = node.parent ? node.parent->read.folder.openListedFolder(node.name)
                                           : fs_.openFolder(node.path);
        const int error = folder.isOpen() ? 0 : errno;
        if (shortOfResources(error)) return error;
        const bool open = folder.isOpen();
        if (open) ++openFolders_;
        FolderRead read;
        if (visitor_.readsListing()) {
            read = readFolder(node.path, std::move(folder), withSnapshot_, error);
        } else {
            // The visitor lists the folder itself (prepare).
            read.path = node.path;
            read.folder = std::move(folder);
            read.error = error;
        }
        if (read.cameShort()) {
            if (open) --openFolders_;
            return shortOfResources(read.error) ? read.error : read.snapshotError;
        }
        node.read = std::move(read);
        if (open) node.openFolders = &openFolders_;
        node.weight = node.read.files.size() + node.read.subfolders.size();
        visitor_.prepare(node.read);
        return 0;
    }

    // The walk's thread: reads node here; short, once more after backing off. False (the walk
    // failing there) when it still comes short.
    bool readHere(Node& node) {
        if (read(node) == 0) return true;
        backOff();
        const int error = read(node);
        if (error == 0) return true;
        if (!failed_) failed_.emplace(node.path, error);
        return false;
    }

    // The walk's thread, short of descriptors or memory: the pool reads nothing ahead any more;
    // once no read ahead is under way, every folder read ahead and not yet visited goes again
    // (its folder closed; it is read again at its turn), and the visited folders waiting for the
    // rest of their visit are done, so that what stays open is what a walk on one thread holds.
    void backOff() {
        if (backingOff_) return;
        backingOff_ = true;
        {
            std::unique_lock lock(mutex_);
            starved_ = true;
            quiet_.wait(lock, [&] { return readingAhead_ == 0; });
            for (const auto& node : toVisit)
                unread(*node);
        }
        settle();
        backingOff_ = false;
    }

    // Under the lock, with no read ahead under way: node and everything below it as if not read
    // yet; node is read again at its turn, from its parent's folder, which it still owns.
    void unread(Node& top) {
        // What is dropped stays alive until the loop is done with it; then nothing owns it.
        std::vector<std::shared_ptr<Node>> dropped;
        std::vector<Node*> pending{&top};
        while (!pending.empty()) {
            Node& node = *pending.back();
            pending.pop_back();
            if (node.state == Node::State::Waiting) {
                queue_.erase(node);
                node.state = Node::State::Deferred;
            }
            if (node.state != Node::State::Read) continue;
            for (auto& child : node.children) {
                pending.push_back(child.get());
                dropped.push_back(std::move(child));
            }
            node.children.clear();
            if (node.ahead) {
                node.ahead = false;
                --aheadFolders_;
                aheadNames_ -= node.weight;
            }
            node.weight = 0;
            node.ready.store(false, std::memory_order_relaxed);
            node.state = Node::State::Deferred;
            node.forget();
        }
        for (const auto& node : dropped)
            node->parent.reset();
    }

    // Under the lock: the read is done; its subfolders (made by subfoldersOf) are queued.
    void finish(Node& node, bool ahead, std::vector<std::shared_ptr<Node>> children) {
        if (node.state == Node::State::Left) {
            node.parent.reset();
            return;
        }
        node.state = Node::State::Read;
        // Told last, once the children are queued (release: the walk's thread reads it unlocked).
        struct Ready {
            Node& node;
            ~Ready() { node.ready.store(true, std::memory_order_release); }
        } const ready{node};
        if (ahead) {
            node.ahead = true;
            ++aheadFolders_;
            aheadNames_ += node.weight;
        }
        node.children = std::move(children);
        const bool anyUntouchable = untouchable_ && !untouchable_->empty();
        // Siblings follow each other in the walk's order, linked to each other first.
        Node* first = nullptr;
        Node* last = nullptr;
        std::size_t count = 0;
        for (const auto& child : node.children) {
            if (anyUntouchable && untouchable_->count(platform::text::toLower(child->path)) != 0) {
                child->state = Node::State::Deferred;
                continue;
            }
            if (last != nullptr) {
                last->later = child.get();
                child->earlier = last;
            } else {
                first = child.get();
            }
            last = child.get();
            ++count;
        }
        queue_.replace(node, first, last, count);
        if (awaited_ == &node) done_.notify_one();
        wakeForWork();
    }

    // Outside the lock, by the thread that read node: its subfolders, to be queued by finish.
    static std::vector<std::shared_ptr<Node>> subfoldersOf(Node& node) {
        const auto& names = node.read.subfolders;
        std::vector<std::shared_ptr<Node>> children;
        children.reserve(names.size());
        for (const auto& name : names) {
            auto child = std::make_shared<Node>();
            child->name = name;
            child->path.reserve(node.read.path.size() + name.size() + 1);
            child->path = node.read.path;
            child->path += name;
            child->path += '\\';
            child->parent = node.shared_from_this();
            children.push_back(std::move(child));
        }
        return children;
    }

    bool roomAhead() const {
        return !starved_ && aheadFolders_ < budget_.ahead && aheadNames_ < AheadNames &&
               openFolders_ < budget_.folders;
    }

    // Whether a count of what is read ahead, less taken, falls below three quarters of limit.
    static bool dropsBelowMark(std::size_t count, std::size_t taken, std::size_t limit) {
        const std::size_t mark = limit - limit / 4;
        return count >= mark && count - taken < mark;
    }

    // How many queued folders keep one reader busy enough to outweigh waking it: a few where
    // folders are small and quickly read, one where they are wide or wait for the disk (by the
    // names of the folders read so far and the time their reads took).
    std::size_t foldersPerReader() const {
        if (foldersRead_ == 0) return ReaderFolders;
        const std::size_t byNames = ReaderNames / (namesRead_ / foldersRead_ + 1);
        const auto each = readingTime_ / foldersRead_;
        const auto byTime =
            static_cast<std::size_t>(ReaderTime / (each + std::chrono::nanoseconds(1)));
        return std::clamp<std::size_t>(std::min(byNames, byTime), 1, ReaderFolders);
    }

    // Under the lock: wakes idle readers for what is queued while the reads lead the walk by
    // little, so that the pool sizes itself to the work: a pool far ahead of the walk has
    // readers enough, and more would only contend for the lock and the descriptor table.
    void wakeForWork() {
        if (queue_.empty() || !roomAhead() || budget_.threads <= 1) return;
        // The first reader starts for two folders queued: one alone is mostly the one the walk
        // visits next, which its own thread reads at its turn rather than wait for a reader's.
        if (started_ == 0 && queue_.waiting() < 2) return;
        const std::size_t running = started_ - idle_;
        if (running > 0 && aheadFolders_ >= LeadFolders) return;
        const std::size_t each = foldersPerReader();
        const std::size_t wanted =
            std::min<std::size_t>(budget_.threads, (queue_.waiting() + each - 1) / each);
        if (wanted <= running) return;
        wake(wanted - running);
        startReaders(wanted - running);
    }

    // Under the lock: where the idle readers woken for so many folders do not suffice, more
    // readers start, up to the pool's size.
    void startReaders(std::size_t wanted) {
        for (std::size_t more = wanted;
             more > idle_ && !stopping_ && pool_.size() < budget_.threads; --more) {
            pool_.emplace_back([this] { readAhead(); });
            ++started_;
        }
    }

    // Under the lock: wakes so many idle readers, as far as there are.
    void wake(std::size_t folders) {
        const std::size_t count = std::min(folders, idle_.load());
        if (count == idle_.load() && count > 1) {
            work_.notify_all();
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            work_.notify_one();
    }

    dosfs::FileSystem& fs_;
    const FolderVisitor& visitor_;
    const bool withSnapshot_;
    const Descriptors budget_;
    std::mutex mutex_;
    std::condition_variable work_; // for the pool: something to read, or stopping
    std::condition_variable done_; // for the walk's thread: a read is done
    // The completions handed to the pool have a lock of their own, so that handing them on
    // never waits for the readers' lock.
    std::mutex handMutex_;
    std::condition_variable completed_; // for the walk's thread: a completion is done
    std::condition_variable quiet_;     // for the walk's thread: no read ahead under way
    ReadQueue queue_;
    std::deque<std::shared_ptr<Node>> completions_;
    std::vector<std::shared_ptr<Node>> finished_; // visited, not yet handed on (walk's thread)
    std::vector<std::shared_ptr<Node>> retries_;  // completions that came short on the pool
    std::size_t completing_ = 0;                  // handed out and not yet done
    // Of those, not yet taken by a reader (read without a lock too).
    std::atomic<std::size_t> handed_ = 0;
    // Changed under the lock but for the walk's thread taking a visited folder off them.
    std::atomic<std::size_t> aheadFolders_ = 0;
    std::atomic<std::size_t> aheadNames_ = 0;
    std::atomic<std::size_t> openFolders_ = 0; // the nodes' folders open now
    std::atomic<std::size_t> idle_ = 0;        // readers waiting for work (read without a lock)
    std::size_t readingAhead_ = 0;             // reads of the pool under way
    Node* awaited_ = nullptr;                  // the folder the walk's thread waits for
    std::size_t foldersRead_ = 0;              // read ahead, the names they held, their time
    std::size_t namesRead_ = 0;
    std::chrono::steady_clock::duration readingTime_{};
    UntouchableList::Entries untouchable_;
    bool stopping_ = false;
    // Came short once: the pool reads nothing ahead any more (read outside the lock too).
    std::atomic<bool> starved_ = false;
    // The walk's thread only.
    bool backingOff_ = false;
    std::optional<std::pair<std::string, int>> failed_; // the folder and the reason
    // Every visited folder's failed steps, by its number in the walk's visits.
    std::vector<std::pair<std::uint64_t, std::vector<StepFailure>>> failures_;
    // The readers started, under the lock; started_ their number, read without it.
    std::atomic<std::size_t> started_ = 0;
    std::vector<std::thread> pool_; // last: joined before anything above goes
};

} // namespace

namespace {
// Visits node once it is read and queues its subfolders next; last becomes its path. Nothing
// when the walk goes on, else how it ends: Failed when the folder could not be read for want of
// descriptors or memory, Stopped when the visitor ended the walk.
std::optional<WalkEnd> visitFolder(Reads& reads, FolderVisitor& visitor, std::shared_ptr<Node> node,
                                   std::uint64_t& visits, std::string& last) {
    std::vector<std::shared_ptr<Node>> children;
    FolderRead* read = reads.await(*node, children);
    if (read == nullptr) return WalkEnd::Failed;
    node->visit = visits++;
    // Not short of anything, and still not read: the folder itself cannot be.
    if (!read->folder.isOpen() || !read->listed)
        read->failures.push_back({read->path, WalkStep::ReadFolder, read->error});
    const bool goOn = visitor.visit(*read);
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        reads.toVisit.push_back(std::move(*it));
    // Nothing reads a visited folder's path any more (its read has its own): taken, not copied,
    // as deep paths run to thousands of bytes.
    last.swap(node->path);
    reads.complete(std::move(node));
    if (!goOn) return WalkEnd::Stopped;
    return std::nullopt;
}
} // namespace

void setReadThreads(unsigned threads) {
    chosenThreads = threads;
}

unsigned readThreads() {
    if (const unsigned chosen = chosenThreads; chosen != 0) return chosen;
    return std::max(1u, std::thread::hardware_concurrency());
}

WalkOutcome walkFolders(dosfs::FileSystem& fs, std::string_view windowsDirectory,
                        std::string_view root, FolderVisitor& visitor,
                        const std::function<bool()>& yield, WalkSlot* slot, unsigned threads) {
    UntouchableList untouchable{std::string(windowsDirectory)};
    Reads reads(fs, visitor, threads != 0 ? threads : readThreads());

    // The walk's first folder is the one folder opened by its path.
    auto first = std::make_shared<Node>();
    first->path = std::string(root);
    first->state = Node::State::Deferred;
    reads.toVisit.push_back(std::move(first));
    UntouchableList::Entries told; // what the reads ahead know of the untouchable folders
    std::uint64_t visits = 0;
    std::string last; // the folder visited last
    while (!reads.toVisit.empty()) {
        std::shared_ptr<Node> node = std::move(reads.toVisit.back());
        reads.toVisit.pop_back();
        // Tested at the visit, so that a folder made untouchable while the walk yields is left.
        const bool left = visitor.leavesUntouchable() && untouchable.contains(fs, node->path);
        if (auto entries = untouchable.entries(); entries != told) {
            told = entries;
            reads.untouchable(std::move(entries));
        }
        if (left) {
            reads.leave(node);
        } else if (const auto end = visitFolder(reads, visitor, std::move(node), visits, last)) {
            return reads.end(*end, last);
        }
        if (slot != nullptr) slot->betweenFolders([&reads] { reads.settle(); });
        if (visitor.settleBeforeYield()) reads.settle();
        if (reads.failed()) return reads.end(WalkEnd::Failed, last);
        if (yield && !yield()) return reads.end(WalkEnd::Stopped, last);
    }
    return reads.end(WalkEnd::Done, last);
}

} // namespace kiv::snapshot
