// The prefix's walk lock as several programs meet it: the holder named while it holds, a stale
// or hostile note never believed or followed, waiting, and a lock file that is no plain file.

#include "platform/dosfs/filesystem.h"
#include "tests/support/canary.h"
#include "tests/support/flock_waiter.h"
#include "tests/support/temp_prefix.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <variant>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kiv::testing::Canaries;
using kiv::testing::TempPrefix;
using platform::dosfs::FileSystem;
using Refusal = FileSystem::WalkLockRefusal;

// Asks for the lock without waiting, so it gives an answer even while another holder sits on it.
// Should the lock be free, the result has held false and a message that matches no expectation,
// which fails the calling test; the lock just taken goes again when attempt leaves scope.
Refusal refusalOf(const FileSystem& fs) {
    auto attempt = fs.tryLockWalks(FileSystem::LockWait::No);
    const auto* refusal = std::get_if<Refusal>(&attempt);
    return refusal != nullptr ? *refusal : Refusal{false, "<got the lock>", {}};
}

// A process id that names no process: a child that has ended and been reaped.
pid_t endedProcess() {
    // The child leaves through _exit, so it neither runs the test program's exit handlers nor
    // flushes output buffers it inherited.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    // The id is handed out only after the wait: an unreaped child is a zombie whose id still names
    // a process.
    return child;
}

// The lock taken as an older program takes it: the file locked, no note written.
struct BareLock {
    // flock locks belong to an open file description, so this separate open conflicts with the
    // file system's own, even inside one process. That lets one test program play both holder and
    // rival.
    explicit BareLock(const fs::path& prefix)
        : fd(::open((prefix / ".kiv-walk.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    // Closing drops the lock once no copy of the descriptor is left. A child forked by
    // endedProcess meanwhile inherits one, but it is reaped before the lock goes.
    ~BareLock() { ::close(fd); }
    int fd;
};

// Holder and rival are the same process here, so the id in the refusal must be our own.
TEST(WalkLock, TheHolderIsNamedWhileItHoldsAndItsNoteGoesWithIt) {
    TempPrefix prefix;
    const std::string self = " (process " + std::to_string(::getpid()) + ")";
    {
        // The lock lives to the end of this block; the note is expected during it and gone right
        // after.
        const auto lock = prefix.fs().lockWalks();
        ASSERT_TRUE(lock.has_value());
        const Refusal refused = refusalOf(prefix.fs());
        EXPECT_TRUE(refused.held);
        EXPECT_TRUE(refused.message.starts_with("another walk is running: platform_tests"))
            << refused.message;
        EXPECT_TRUE(refused.message.ends_with(self)) << refused.message;
        EXPECT_TRUE(fs::is_regular_file(prefix.path() / ".kiv-walk.holder"));
    }
    EXPECT_FALSE(fs::exists(prefix.path() / ".kiv-walk.holder"));
    // Nothing half written is left beside it.
    for (const auto& entry : fs::directory_iterator(prefix.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".kiv~tmp.")) << entry.path();
    // The lock can be taken again, and this temporary gives it back at the end of the statement.
    EXPECT_TRUE(prefix.fs().lockWalks().has_value());

    // A program may name itself otherwise (the window does).
    FileSystem::setWalkHolderName("the window\nof tests");
    {
        // The line break in the name comes out as a question mark, so the message stays on one
        // line.
        const auto lock = prefix.fs().lockWalks();
        EXPECT_EQ(refusalOf(prefix.fs()).message,
                  "another walk is running: the window?of tests" + self);
    }
    // The name is set for the whole process; without this reset later tests would be refused under
    // the window's name.
    FileSystem::setWalkHolderName({});
}

// The lock decides whether a walk is running, and the note only adds a name. A note that cannot be
// used therefore shortens the message but leaves held true.
TEST(WalkLock, ANoteThatIsStaleOrHostileIsNeitherBelievedNorFollowed) {
    TempPrefix prefix;
    Canaries outside(prefix.path().parent_path() / "outside");
    const fs::path note = prefix.path() / ".kiv-walk.holder";
    // Our own id serves as the process that is certainly alive, so these notes are not dropped as
    // stale.
    const std::string alive = std::to_string(::getpid());
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::string message;
    };
    // A usable note is a process id on the first line and a command on the second. In the control
    // character case ESC and the carriage return each become a question mark while the printable
    // "[2J" stays, giving "kiv ?[2J?save".
    const Case cases[] = {
        {"no note", [] {}, "another walk is running"},
        {"its process is gone",
         [&] { TempPrefix::writeHostFile(note, std::to_string(endedProcess()) + "\nkiv save\n"); },
         "another walk is running"},
        {"no process id", [&] { TempPrefix::writeHostFile(note, "x12\nkiv save\n"); },
         "another walk is running"},
        {"a link off the prefix", [&] { fs::create_symlink(outside.folder() / "plain.txt", note); },
         "another walk is running"},
        {"a folder", [&] { fs::create_directory(note); }, "another walk is running"},
        {"control characters",
         [&] { TempPrefix::writeHostFile(note, alive + "\nkiv \x1b[2J\rsave\n"); },
         "another walk is running: kiv ?[2J?save (process " + alive + ")"},
        {"no command", [&] { TempPrefix::writeHostFile(note, alive + "\n\n"); },
         "another walk is running: a program (process " + alive + ")"},
    };
    // Each round clears the former note, takes a lock that writes none, and only then plants its
    // own, so the refusal can rest on nothing but the planted note.
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        fs::remove_all(note);
        const BareLock lock(prefix.path());
        item.plant();
        const Refusal refused = refusalOf(prefix.fs());
        EXPECT_TRUE(refused.held);
        EXPECT_EQ(refused.message, item.message);
    }
    // The holder's own temporary planted as a link off the prefix: never written through.
    fs::remove_all(note);
    // The temporary's name holds our process id, so the test can put a link exactly where the
    // holder is going to write.
    fs::create_symlink(outside.folder() / "plain.txt",
                       prefix.path() / (".kiv~tmp.walk-holder." + alive));
    {
        const auto lock = prefix.fs().lockWalks();
        ASSERT_TRUE(lock.has_value());
        EXPECT_TRUE(refusalOf(prefix.fs()).message.ends_with("(process " + alive + ")"));
    }
    EXPECT_FALSE(fs::exists(prefix.path() / (".kiv~tmp.walk-holder." + alive)));
    // No change in the outside folder shows that neither the note nor the temporary was written
    // through its link.
    EXPECT_EQ(outside.changes(), "");
}

TEST(WalkLock, AWaitEndsWhenTheHolderLetsGoAndNeverBefore) {
    TempPrefix prefix;
    auto held = prefix.fs().lockWalks();
    ASSERT_TRUE(held.has_value());
    std::atomic<bool> released = false;
    // Both flags start at the failing value. They need no atomics, as they are read only after the
    // join.
    bool gotWhileHeld = true;
    bool got = false;
    std::thread waiter([&] {
        auto attempt = prefix.fs().tryLockWalks(FileSystem::LockWait::Yes);
        got = std::holds_alternative<FileSystem::WalkLock>(attempt);
        // Read after the attempt has returned: false means the lock came only once the holder had
        // begun to let go.
        gotWhileHeld = !released.load();
    });
    // Let go once the waiter waits on the lock (the kernel lists it as blocked).
    for (int tries = 0; tries < 100000 && !kiv::testing::waitsOnFlock(::getpid()); ++tries)
        std::this_thread::yield();
    // The flag must be set before the lock is released; the other way round, a quick waiter could
    // rightly get the lock and still see false.
    released = true;
    held.reset();
    waiter.join();
    EXPECT_TRUE(got);
    EXPECT_FALSE(gotWhileHeld);
}

TEST(WalkLock, ASignalEndsAWaitWithARefusal) {
    TempPrefix prefix;
    struct sigaction action {};
    struct sigaction before {};
    // An empty handler is enough to interrupt the wait, but there must be one, since SIGUSR1 by
    // default ends the process.
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGUSR1, &action, &before); // no SA_RESTART: the wait is interrupted
    const auto held = prefix.fs().lockWalks();
    ASSERT_TRUE(held.has_value());
    std::atomic<bool> done = false;
    Refusal refused;
    std::thread waiter([&] {
        auto attempt = prefix.fs().tryLockWalks(FileSystem::LockWait::Yes);
        if (auto* refusal = std::get_if<Refusal>(&attempt)) refused = *refusal;
        done = true;
    });
    // A signal that arrives before the waiter blocks is used up without effect, so they are sent
    // until the attempt has returned.
    while (!done) {
        ::pthread_kill(waiter.native_handle(), SIGUSR1);
        std::this_thread::yield();
    }
    // Joined before the old action comes back: a last signal still on its way would otherwise meet
    // that action.
    waiter.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_TRUE(refused.held);
    EXPECT_EQ(refused.message, "interrupted while waiting for another walk");
}

// Opening a FIFO can block until its other end is opened, so a careless open would hang here. held
// stays false because the trouble is the file itself, not another walk.
TEST(WalkLock, ALockFileThatIsNoPlainFileIsRefusedWithoutHanging) {
    TempPrefix prefix;
    const fs::path lock = prefix.path() / ".kiv-walk.lock";
    ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0);
    const Refusal fifo = refusalOf(prefix.fs());
    EXPECT_FALSE(fifo.held);
    EXPECT_EQ(fifo.message, "the walk lock " + lock.string() + " is no plain file");
    fs::remove(lock);
    // The link's target exists, so a refusal at the open shows that the link was not followed.
    fs::create_symlink("/etc/passwd", lock);
    const Refusal link = refusalOf(prefix.fs());
    EXPECT_FALSE(link.held);
    EXPECT_TRUE(link.message.starts_with("cannot open the walk lock " + lock.string() + ": "))
        << link.message;
}

} // namespace
