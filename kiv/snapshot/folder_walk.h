#pragma once
// The one walk engine under the Save and Delete walks and the drive check: every folder of a tree,
// depth first in pre-order, each in two steps. Reading (readFolder) lists the folder and makes a
// FolderRead that depends on nothing else; it runs on a pool of threads (readThreads()), ahead of
// the walk's order but only so far, the earliest folders in that order first. Visiting hands the
// reads to the walk's visitor in the walk's order, one after another, on the walk's own thread. A
// folder listed in the untouchable-folders file at the moment of its visit is not visited, and
// nothing below it either; one listed when its turn to be read comes is not read ahead. The
// pool's readers start only as queued folders call for them, so a tree of one folder is read on
// the walk's thread alone.
//
// How the engine moves a folder on. Each folder is a node, made when its parent is read; "the
// lock" is the walk's one mutex, "the reader" the one thread (of the pool, or the walk's own)
// that took the folder to read it.
//
//   state     what it is                         who may touch which part
//   Waiting   to be read, in the pool's queue    its state and place in the queue: any thread,
//                                                under the lock; its read: nobody
//   Deferred  to be read at its turn by the      the same; only the walk's thread takes it
//             walk's thread, not ahead (named
//             untouchable when its parent was
//             read, or its read ahead came short
//             or was dropped)
//   Reading   being read                         its read and its subfolders' nodes: the reader
//                                                alone, outside the lock; its state: the lock
//   Read      read, its subfolders queued        its read and subfolders: the walk's thread, once
//                                                it sees `ready` (no lock); the lock: back-off
//                                                may drop the read (back to Deferred)
//   Visited   visited; the rest of the visit     its read: the one thread doing that rest (the
//             (FolderVisitor::complete) waits    walk's thread until it hands it on, then one
//             or is under way                    reader); its folder stays open while a
//                                                subfolder may still be opened from it
//   Left      not visited, nor anything below    nothing; it goes with its last owner (a reader
//             (untouchable at its turn)          at it finishes first, and keeps its parent)
//
// A node owns its parent until the rest of its own visit is done, so that a subfolder can always
// be opened from its parent's folder. The verbs, each the one way its moves are made:
//   take      Waiting, Deferred -> Reading    under the lock: a reader takes the earliest
//                                             queued folder; the walk's thread the one it waits
//                                             for, or while a reader is at that, the earliest
//   finish    Reading -> Read                 under the lock: the read is the walk's, its
//                                             subfolders queued (or Deferred)
//   giveBack  Reading -> Deferred             a read ahead came short of descriptors or memory:
//                                             no more reads ahead
//   await     -> Read -> Visited              the walk's thread at the folder's turn: reads it
//                                             itself unless the pool has it or is at it
//   complete  Visited -> gone                 the rest of the visit, on the pool, handed on
//                                             under a lock of its own (here with no reader
//                                             started, when the pool is behind with them, or
//                                             once room is made)
//   settle    every Visited -> gone           before a pause, a settled yield, back-off, the end
//   leave     any but Visited -> Left         the folder and everything below it
//   backOff   Read, Waiting -> Deferred       short of descriptors or memory: what is read
//                                             ahead goes (read again at its turn), every
//                                             Visited is settled
//   end       the walk's outcome              settles, then tells how the walk ended
#include "kiv/snapshot/folder_read.h"
#include "kiv/snapshot/walk_guard.h"
#include "kiv/snapshot/walk_outcome.h"
#include "platform/dosfs/filesystem.h"

#include <functional>
#include <string_view>

namespace kiv::snapshot {

class FolderVisitor {
public:
    virtual ~FolderVisitor() = default;
    // Whether the reads bring the snapshot's bytes (FolderRead::snapshotBytes).
    virtual bool readsSnapshot() const { return false; }
    // Whether the reads list the folder into FolderRead's files, subfolders and snapshot. A
    // visitor that says no lists read.folder itself in prepare, which then sets read.listed and
    // read.subfolders, the folders the walk enters below it (each opened by that name).
    virtual bool readsListing() const { return true; }
    // Whether the walk leaves the folders the untouchable-folders file names, as every walk over
    // Kiv's own files does; one that lists a tree as it stands enters them too.
    virtual bool leavesUntouchable() const { return true; }
    // Runs on the thread that read the folder, perhaps ahead of the walk's order and at the same
    // time as other reads and visits: works on read alone, asking nothing of the file system or
    // of what visit changes. What it makes goes into read.prepared.
    virtual void prepare(FolderRead& /*read*/) const {}
    // Visits one folder; its subfolders are visited next, whatever the visitor took of read's
    // names. read.folder stays where it is: subfolders may be opened from it meanwhile.
    // False ends the walk. A step that fails goes into read.failures.
    virtual bool visit(FolderRead& read) = 0;
    // The rest of a visit, which changes nothing but the visited folder itself: runs once after
    // visit, perhaps on another thread, beside later visits and reads and other folders'
    // completions. Every visited folder's is done before the walk ends, and before a yield
    // when settleBeforeYield asks so. A step that fails goes into read.failures; one that failed
    // for want of descriptors or memory must have changed nothing, for it runs again once the
    // walk has made room.
    virtual void complete(FolderRead& /*read*/) const {}
    // Whether every visited folder's completion must be done when the next yield runs, so that
    // what runs there finds the disk as a walk on one thread leaves it.
    virtual bool settleBeforeYield() const { return false; }
};

// How many threads read the folders of every walk of this process: 0 (as it starts) one per core
// of the machine, 1 none but the walk's own. Whatever the number, a walk visits the same folders
// in the same order and writes the same bytes.
void setReadThreads(unsigned threads);
// The number a walk starting now uses (0 resolved to the machine's cores).
unsigned readThreads();

// Walks root (ending in a backslash) and every plain folder below it. The untouchable-folders file
// in windowsDirectory is read afresh for every folder. yield runs once after every folder,
// untouchable ones too, on the walk's thread; it ends the walk by returning false. Whatever the
// number of threads, the visits, their order and everything they write are the same.
// With slot, the walk also stands between two folders while a WalkPause of it is held, every
// visited folder's completion done.
// Short of descriptors or memory, the walk backs off (the completions waiting are done, the reads
// ahead dropped, none made any more) and tries again; what still does not go ends the walk as
// Failed, before that folder is visited. Running short never makes a folder unreadable. The
// outcome holds every failed step of the visited folders, in walk order (Refused is never
// answered here). threads, when not 0, is the number of reading threads instead of readThreads().
WalkOutcome walkFolders(platform::dosfs::FileSystem& fs, std::string_view windowsDirectory,
                        std::string_view root, FolderVisitor& visitor,
                        const std::function<bool()>& yield, WalkSlot* slot = nullptr,
                        unsigned threads = 0);

} // namespace kiv::snapshot
