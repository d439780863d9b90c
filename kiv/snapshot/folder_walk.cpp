#include "kiv/snapshot/folder_walk.h"

#include "kiv/snapshot/untouchable_list.h"
#include "platform/text/cp1252.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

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

// The descriptors this process may hold.
std::size_t descriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::size_t{1} << 20;
    return static_cast<std::size_t>(limit.rlim_cur);
}

// What a walk may hold open: every folder it has read and not yet done with (the levels it has
// still to finish, those read ahead, those waiting for the rest of their visit), and two files
// for each thread. Reading ahead and completing beside the walk stop at half the limit; the
// rest stays for the levels, as on one thread, and for everything else of the program.
struct Descriptors {
    std::size_t folders;    // open at most for reading ahead or completing
    std::size_t ahead;      // folders read ahead
    std::size_t completing; // folders waiting for the rest of their visit
    unsigned threads;
};
Descriptors descriptors(unsigned threads) {
    const std::size_t limit = descriptorLimit();
    const std::size_t ahead = std::clamp<std::size_t>(limit / 4, 1, AheadFolders);
    const auto fewer = std::max<std::size_t>(1, limit / 32);
    return {limit / 2, ahead, std::min(CompletingLimit, ahead),
            static_cast<unsigned>(std::min<std::size_t>(threads, fewer))};
}

// One folder of the walk, from the moment its parent was read to its visit. Owned downwards (by
// its parent's children until the parent's visit, then by the folders still to visit, and by the
// thread reading it); it owns its parent only until it is opened from the parent's folder, so that
// folder stays open exactly as long as a subfolder may still be opened from it.
struct Node : std::enable_shared_from_this<Node> {
    enum class State {
        Waiting,  // to be read, in the pool's queue
        Deferred, // to be read, but not ahead: untouchable when its parent was read
        Reading,
        Read,
        Left, // untouchable at its turn, or below such a folder: never visited
    };
    std::string path;             // ending in a backslash
    std::string name;             // in its parent
    std::shared_ptr<Node> parent; // until it is opened from the parent's folder
    // Its place in the walk's order: the index of each folder on the way down from the walk's
    // first folder. Pre-order is the order of these sequences.
    std::vector<std::uint32_t> place;
    State state = State::Waiting;
    std::atomic<bool> ready = false; // Read, its children made: the walk's thread may take it
    bool ahead = false;              // read by the pool and counted in what is read ahead
    std::size_t weight = 0;          // the names its read holds, for what is read ahead
    FolderRead read;
    std::vector<std::shared_ptr<Node>> children;     // made when it was read, in listing order
    std::atomic<std::size_t>* openFolders = nullptr; // counts its folder while it is open

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    ~Node() {
        if (openFolders != nullptr) --*openFolders;
    }
};

struct EarlierInWalk {
    bool operator()(const Node* a, const Node* b) const { return a->place < b->place; }
};

// The reads of one walk: the pool's threads and the walk's own thread read folders; the walk's
// thread alone visits them. Every field is guarded by mutex_ but the nodes' reads, which only
// the thread that set their state to Reading touches until it sets Read (and ready), and the
// atomic counts.
class Reads {
public:
    // With one thread, the walk's own thread reads every folder at its turn.
    Reads(const FolderVisitor& visitor, unsigned threads)
        : visitor_(visitor), withSnapshot_(visitor.readsSnapshot()), budget_(descriptors(threads)) {
        if (budget_.threads > 1)
            for (unsigned i = 0; i < budget_.threads; ++i)
                pool_.emplace_back([this] { readAhead(); });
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
        if (pool_.empty()) {
            completeNow(*node);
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
        std::unique_lock lock(mutex_);
        completed_.wait(lock, [&] { return completing_ == 0; });
    }

    // The walk's thread: the folder's read, read here unless the pool has it or is at it, and its
    // subfolders in listing order.
    FolderRead& await(Node& node, std::vector<std::shared_ptr<Node>>& children) {
        // Mostly the pool has read it already: then no lock is taken.
        if (!node.ready.load(std::memory_order_acquire)) {
            std::unique_lock lock(mutex_);
            if (node.state == Node::State::Waiting || node.state == Node::State::Deferred) {
                if (node.state == Node::State::Waiting) queue_.erase(&node);
                node.state = Node::State::Reading;
                lock.unlock();
                read(node, false);
                auto children = subfoldersOf(node);
                lock.lock();
                finish(node, false, std::move(children));
            }
            awaited_ = &node;
            done_.wait(lock, [&] { return node.state == Node::State::Read; });
            awaited_ = nullptr;
        }
        if (node.ahead) {
            node.ahead = false;
            const std::size_t folders = aheadFolders_.fetch_sub(1);
            const std::size_t names = aheadNames_.fetch_sub(node.weight);
            // A reader may wait for this room; it looks again under the lock.
            if (folders >= budget_.ahead || names >= AheadNames) {
                const std::lock_guard lock(mutex_);
                wake(1);
            }
        }
        // A visited folder is never left: its subfolders are the walk's from now on.
        children = std::move(node.children);
        return node.read;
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
                if (at->state == Node::State::Waiting) queue_.erase(at.get());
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
            wake(queue_.size());
        }
    }

    // The walk's thread: what the untouchable test knows now, for the reads ahead.
    void untouchable(UntouchableList::Entries entries) {
        const std::lock_guard lock(mutex_);
        untouchable_ = std::move(entries);
    }

private:
    // The walk's thread: the visited folders so far to the pool.
    void handOn() {
        if (finished_.empty()) return;
        std::unique_lock lock(mutex_);
        if (openFolders_ >= budget_.folders) {
            // Short of descriptors: none held for later.
            completed_.wait(lock, [&] { return completing_ == 0; });
            lock.unlock();
            for (auto& node : finished_)
                completeNow(*node);
            finished_.clear();
            return;
        }
        completed_.wait(lock, [&] { return completing_ < budget_.completing; });
        for (auto& node : finished_)
            completions_.push_back(std::move(node));
        completing_ += finished_.size();
        wake(finished_.size());
        finished_.clear();
    }

    void readAhead() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            work_.wait(lock, [&] {
                return stopping_ || !completions_.empty() || (!queue_.empty() && roomAhead());
            });
            --idle_;
            if (stopping_) return;
            // What was visited comes first: it is the walk's own work, and it holds memory.
            if (!completions_.empty()) {
                std::shared_ptr<Node> node = std::move(completions_.front());
                completions_.pop_front();
                lock.unlock();
                completeNow(*node);
                node.reset();
                lock.lock();
                --completing_;
                completed_.notify_one();
                continue;
            }
            // Owned by its parent or the walk while queued; by this thread too while read.
            const std::shared_ptr<Node> node = (*queue_.begin())->shared_from_this();
            queue_.erase(queue_.begin());
            node->state = Node::State::Reading;
            lock.unlock();
            const bool done = read(*node, true);
            auto children = done ? subfoldersOf(*node) : std::vector<std::shared_ptr<Node>>{};
            lock.lock();
            if (done) {
                finish(*node, true, std::move(children));
            } else if (node->state == Node::State::Reading) {
                // Out of descriptors: the walk's thread reads it at its turn, with fewer open.
                node->state = Node::State::Deferred;
            } else {
                node->parent.reset();
            }
        }
    }

    // The rest of node's visit, and its names freed.
    void completeNow(Node& node) {
        visitor_.complete(node.read);
        // What the visit did not take goes now; the folder stays open for the subfolders still
        // to be opened from it.
        node.read.files = {};
        node.read.subfolders = {};
        node.read.snapshotBytes.reset();
        node.read.prepared.reset();
    }

    // Reads node, outside the lock: only this thread touches it until finish. The walk's first
    // folder comes opened by its path. Ahead, a folder that cannot be opened for
    // want of descriptors is not read (false): read at its turn it might be, and a folder not
    // read is one whose snapshot a Save walk removes.
    bool read(Node& node, bool ahead) {
        dosfs::Folder folder = node.parent ? node.parent->read.folder.openListedFolder(node.name)
                                           : std::move(node.read.folder);
        if (ahead && !folder.isOpen() && (errno == EMFILE || errno == ENFILE)) return false;
        if (folder.isOpen()) {
            ++openFolders_;
            node.openFolders = &openFolders_;
        }
        if (visitor_.readsListing()) {
            node.read = readFolder(node.path, std::move(folder), withSnapshot_);
        } else {
            node.read = FolderRead{};
            node.read.path = node.path;
            node.read.folder = std::move(folder);
        }
        node.weight = node.read.files.size() + node.read.subfolders.size();
        visitor_.prepare(node.read);
        return true;
    }

    // Under the lock: the read is done; its subfolders (made by subfoldersOf) are queued.
    void finish(Node& node, bool ahead, std::vector<std::shared_ptr<Node>> children) {
        node.parent.reset();
        if (node.state == Node::State::Left) return;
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
        // Siblings follow each other in the walk's order: each goes right after the one before.
        auto next = queue_.end();
        for (const auto& child : node.children) {
            if (anyUntouchable && untouchable_->count(platform::text::toLower(child->path)) != 0)
                child->state = Node::State::Deferred;
            else
                next = std::next(queue_.insert(next, child.get()));
        }
        if (awaited_ == &node) done_.notify_one();
        wake(node.children.size());
    }

    // Outside the lock, by the thread that read node: its subfolders, to be queued by finish.
    static std::vector<std::shared_ptr<Node>> subfoldersOf(Node& node) {
        const auto& names = node.read.subfolders;
        std::vector<std::shared_ptr<Node>> children;
        children.reserve(names.size());
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            auto child = std::make_shared<Node>();
            child->name = names[i];
            child->path.reserve(node.read.path.size() + names[i].size() + 1);
            child->path = node.read.path;
            child->path += names[i];
            child->path += '\\';
            child->parent = node.shared_from_this();
            child->place.reserve(node.place.size() + 1);
            child->place = node.place;
            child->place.push_back(i);
            children.push_back(std::move(child));
        }
        return children;
    }

    bool roomAhead() const {
        return aheadFolders_ < budget_.ahead && aheadNames_ < AheadNames &&
               openFolders_ < budget_.folders;
    }

    // Under the lock: wakes as many idle readers as there are new folders to read, no more.
    void wake(std::size_t folders) {
        const std::size_t count = std::min(folders, idle_);
        if (count == idle_ && count > 1) {
            work_.notify_all();
            return;
        }
        for (std::size_t i = 0; i < count; ++i)
            work_.notify_one();
    }

    const FolderVisitor& visitor_;
    const bool withSnapshot_;
    const Descriptors budget_;
    std::mutex mutex_;
    std::condition_variable work_;      // for the pool: something to read, or stopping
    std::condition_variable done_;      // for the walk's thread: a read is done
    std::condition_variable completed_; // for the walk's thread: a completion is done
    std::set<Node*, EarlierInWalk> queue_;
    std::deque<std::shared_ptr<Node>> completions_;
    std::vector<std::shared_ptr<Node>> finished_; // visited, not yet handed on (walk's thread)
    std::size_t completing_ = 0;                  // handed out and not yet done
    // Changed under the lock but for the walk's thread taking a visited folder off them.
    std::atomic<std::size_t> aheadFolders_ = 0;
    std::atomic<std::size_t> aheadNames_ = 0;
    std::atomic<std::size_t> openFolders_ = 0; // the nodes' folders open now
    std::size_t idle_ = 0;                     // readers waiting for work
    Node* awaited_ = nullptr;                  // the folder the walk's thread waits for
    UntouchableList::Entries untouchable_;
    bool stopping_ = false;
    std::vector<std::thread> pool_; // last: joined before anything above goes
};

} // namespace

void setReadThreads(unsigned threads) {
    chosenThreads = threads;
}

unsigned readThreads() {
    if (const unsigned chosen = chosenThreads; chosen != 0) return chosen;
    return std::max(1u, std::thread::hardware_concurrency());
}

WalkEnd walkFolders(dosfs::FileSystem& fs, std::string_view windowsDirectory, std::string_view root,
                    FolderVisitor& visitor, const std::function<bool()>& yield, WalkSlot* slot) {
    UntouchableList untouchable{std::string(windowsDirectory)};
    Reads reads(visitor, readThreads());

    // The walk's first folder is the one folder opened by its path.
    auto first = std::make_shared<Node>();
    first->path = std::string(root);
    first->state = Node::State::Deferred;
    first->read.folder = fs.openFolder(first->path);
    reads.toVisit.push_back(std::move(first));
    UntouchableList::Entries told; // what the reads ahead know of the untouchable folders
    // Every visited folder's completion is done when the walk ends.
    auto ended = [&reads](WalkEnd end) {
        reads.settle();
        return end;
    };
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
        } else {
            std::vector<std::shared_ptr<Node>> children;
            const bool goOn = visitor.visit(reads.await(*node, children));
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                reads.toVisit.push_back(std::move(*it));
            reads.complete(std::move(node));
            if (!goOn) return ended(WalkEnd::Stopped);
        }
        if (slot != nullptr) slot->betweenFolders([&reads] { reads.settle(); });
        if (visitor.settleBeforeYield()) reads.settle();
        if (yield && !yield()) return ended(WalkEnd::Stopped);
    }
    return ended(WalkEnd::Done);
}

} // namespace kiv::snapshot
