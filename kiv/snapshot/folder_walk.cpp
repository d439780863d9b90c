#include "kiv/snapshot/folder_walk.h"

#include "kiv/snapshot/untouchable_list.h"
#include "kiv/snapshot/walk_order.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace kiv::snapshot {

namespace {
std::atomic<unsigned> chosenThreads{0};
} // namespace

void setReadThreads(unsigned threads) {
    chosenThreads = threads;
}

unsigned readThreads() {
    if (const unsigned chosen = chosenThreads; chosen != 0) return chosen;
    return std::max(1u, std::thread::hardware_concurrency());
}

WalkEnd walkFolders(platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                    std::string_view root, FolderVisitor& visitor,
                    const std::function<bool()>& yield) {
    UntouchableList untouchable{std::string(windowsDirectory)};
    const bool withSnapshot = visitor.readsSnapshot();
    PendingFolders pending;
    std::string path(root);
    platform::dosfs::Folder folder = fs.openFolder(path);
    do {
        // Tested at the visit, so that a folder made untouchable while the walk yields is left.
        if (!untouchable.contains(fs, path)) {
            FolderRead read = readFolder(std::move(path), std::move(folder), withSnapshot);
            const bool goOn = visitor.visit(read);
            pending.add(std::move(read.path), std::move(read.folder), std::move(read.subfolders));
            if (!goOn) return WalkEnd::Stopped;
        }
        if (yield && !yield()) return WalkEnd::Stopped;
    } while (pending.next(path, folder));
    return WalkEnd::Done;
}

} // namespace kiv::snapshot
