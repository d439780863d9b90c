#include "kiv/snapshot/folder_walk.h"

#include "kiv/snapshot/untouchable_list.h"
#include "platform/text/cp1252.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

std::size_t aheadFolders() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return AheadFolders;
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 4, 16, AheadFolders);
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
    bool ahead = false;     // read by the pool and counted in what is read ahead
    std::size_t weight = 0; // the names its read holds, for what is read ahead
    FolderRead read;
    std::vector<std::shared_ptr<Node>> children; // made when it was read, in listing order
};

struct EarlierInWalk {
    bool operator()(const Node* a, const Node* b) const { return a->place < b->place; }
};

// The reads of one walk: the pool's threads and the walk's own thread read folders; the walk's
// thread alone visits them. Every field is guarded by mutex_ but the nodes' reads, which only
// the thread that set their state to Reading touches until it sets Read.
class Reads {
public:
    Reads(const FolderVisitor& visitor, unsigned threads)
        : visitor_(visitor), withSnapshot_(visitor.readsSnapshot()), aheadLimit_(aheadFolders()) {
        for (unsigned i = 0; i < threads; ++i)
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

    // The walk's thread: the folder's read, read here unless the pool has it or is at it.
    FolderRead& await(Node& node) {
        std::unique_lock lock(mutex_);
        if (node.state == Node::State::Waiting || node.state == Node::State::Deferred) {
            if (node.state == Node::State::Waiting) queue_.erase(&node);
            node.state = Node::State::Reading;
            lock.unlock();
            read(node);
            lock.lock();
            finish(node, false);
        }
        awaited_ = &node;
        done_.wait(lock, [&] { return node.state == Node::State::Read; });
        awaited_ = nullptr;
        if (node.ahead) {
            const bool wasFull = !roomAhead();
            node.ahead = false;
            --aheadFolders_;
            aheadNames_ -= node.weight;
            if (wasFull && roomAhead()) wake(1);
        }
        return node.read;
    }

    // The walk's thread, after the visit: the subfolders in listing order.
    std::vector<std::shared_ptr<Node>> children(Node& node) {
        const std::lock_guard lock(mutex_);
        return std::move(node.children);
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
    void readAhead() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            work_.wait(lock, [&] { return stopping_ || (!queue_.empty() && roomAhead()); });
            --idle_;
            if (stopping_) return;
            // Owned by its parent or the walk while queued; by this thread too while read.
            const std::shared_ptr<Node> node = (*queue_.begin())->shared_from_this();
            queue_.erase(queue_.begin());
            node->state = Node::State::Reading;
            lock.unlock();
            read(*node);
            lock.lock();
            finish(*node, true);
        }
    }

    // Reads node, outside the lock: only this thread touches it until finish.
    // The walk's first folder comes opened by its path.
    void read(Node& node) {
        dosfs::Folder folder = node.parent ? node.parent->read.folder.openListedFolder(node.name)
                                           : std::move(node.read.folder);
        node.read = readFolder(node.path, std::move(folder), withSnapshot_);
        node.weight = node.read.files.size() + node.read.subfolders.size();
        visitor_.prepare(node.read);
    }

    // Under the lock: the read is done; its subfolders are made and queued.
    void finish(Node& node, bool ahead) {
        node.parent.reset();
        if (node.state == Node::State::Left) return;
        node.state = Node::State::Read;
        if (ahead) {
            node.ahead = true;
            ++aheadFolders_;
            aheadNames_ += node.weight;
        }
        const auto& names = node.read.subfolders;
        node.children.reserve(names.size());
        for (std::uint32_t i = 0; i < names.size(); ++i) {
            auto child = std::make_shared<Node>();
            child->name = names[i];
            child->path = node.read.path + names[i] + '\\';
            child->parent = node.shared_from_this();
            child->place = node.place;
            child->place.push_back(i);
            if (untouchable_ && !untouchable_->empty() &&
                untouchable_->count(platform::text::toLower(child->path)) != 0) {
                child->state = Node::State::Deferred;
            } else {
                queue_.insert(child.get());
            }
            node.children.push_back(std::move(child));
        }
        if (awaited_ == &node) done_.notify_one();
        wake(names.size());
    }

    bool roomAhead() const { return aheadFolders_ < aheadLimit_ && aheadNames_ < AheadNames; }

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
    const std::size_t aheadLimit_;
    std::mutex mutex_;
    std::condition_variable work_; // for the pool: something to read, or stopping
    std::condition_variable done_; // for the walk's thread: a read is done
    std::set<Node*, EarlierInWalk> queue_;
    std::size_t aheadFolders_ = 0;
    std::size_t aheadNames_ = 0;
    std::size_t idle_ = 0;    // readers waiting for work
    Node* awaited_ = nullptr; // the folder the walk's thread waits for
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
                    FolderVisitor& visitor, const std::function<bool()>& yield) {
    UntouchableList untouchable{std::string(windowsDirectory)};
    // With one thread the walk's own thread reads every folder at its turn.
    const unsigned threads = readThreads();
    Reads reads(visitor, threads > 1 ? threads : 0);

    auto first = std::make_shared<Node>();
    first->path = std::string(root);
    first->state = Node::State::Deferred;
    reads.toVisit.push_back(std::move(first));
    bool opened = false;
    while (!reads.toVisit.empty()) {
        const std::shared_ptr<Node> node = std::move(reads.toVisit.back());
        reads.toVisit.pop_back();
        // Tested at the visit, so that a folder made untouchable while the walk yields is left.
        const bool left = untouchable.contains(fs, node->path);
        reads.untouchable(untouchable.entries());
        if (left) {
            reads.leave(node);
        } else {
            if (!opened) {
                // The walk's first folder is the one folder opened by its path.
                node->read.folder = fs.openFolder(node->path);
                opened = true;
            }
            FolderRead& read = reads.await(*node);
            const bool goOn = visitor.visit(read);
            auto children = reads.children(*node);
            // What the visit did not take goes now; the folder stays open for the subfolders
            // still to be opened from it.
            read.files = {};
            read.subfolders = {};
            read.snapshotBytes.reset();
            read.prepared.reset();
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                reads.toVisit.push_back(std::move(*it));
            if (!goOn) return WalkEnd::Stopped;
        }
        if (yield && !yield()) return WalkEnd::Stopped;
    }
    return WalkEnd::Done;
}

} // namespace kiv::snapshot
