/*
 * Turns a command's words into one verb's work on the drives and answers its exit status. `main`
 * installs the Ctrl-C handler and makes the two outputs; `run` finds the verb in its table, splits
 * the words by that verb's flags, opens the file system and calls the matching method of
 * `Command`. Whatever a verb cannot do is thrown as a `Refusal`, which `run` alone catches, prints
 * and turns into a status. Tree walks first take a claim on the command's walk slot, report
 * through a progress line and end in `walkStatus`. The `interrupted` flag links them all: the
 * handler sets it, walks stop on it, and `runChild` clears it.
 */
#include "kiv/cli/command_line.h"

#include "common/kiv_files.h"
#include "common/windows_directory.h"

#include "kiv/cli/drive_table.h"
#include "kiv/cli/progress.h"
#include "kiv/cli/report.h"
#include "kiv/cli/track.h"
#include "kiv/cli/uninstall_verb.h"
#include "kiv/cli/usage.h"
#include "kiv/cli/walks.h"
#include "kiv/snapshot/folder_read.h"
#include "kiv/snapshot/folder_walk.h"
#include "kiv/snapshot/snapshot.h"
#include "kiv/snapshot/tree_listing.h"
#include "kiv/snapshot/untouchable_list.h"
#include "kiv/uninstall/uninstall_file.h"
#include "platform/dosfs/filesystem.h"
#include "platform/dosfs/path_text.h"
#include "platform/text/cp1252.h"
#include "platform/text/shown.h"

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

namespace kiv::cli {

namespace dosfs = platform::dosfs;

namespace {

// Written inside a signal handler, hence this type: the language guarantees little else may be
// touched there. It stays set until `runChild` clears it, so every later walk of the same command
// would stop as well.
volatile std::sig_atomic_t interrupted = 0;

// A command's words: its flags (anywhere before "--"), its other words in order, and what
// follows "--".
struct Words {
    // `-h` is kept here as `--help`, so the verbs and `run` look for one spelling.
    std::set<std::string> flags;
    std::map<std::string, std::string> values; // flags that take the next word
    std::vector<std::string> positional;
    std::vector<std::string> command; // after "--"
    // Tells a "--" with nothing after it from no "--" at all; `command` is empty in both cases.
    bool dashDash = false;
};

// Why a command refuses: printed as one line on standard error; the exit status.
struct Refusal {
    // Without the leading "kiv: " and the line end, which `run` adds.
    std::string message;
    // The default suits all refusals but a Ctrl-C during the wait for the walk lock, which
    // `require` answers with `Interrupt`.
    int status = Failure;
};

// Sorts the words from index `from` on in one pass. The verb decides what a flag means: "-r"
// stands alone for save but takes the next word for track. Throws a `Refusal` for an unknown
// option or a missing value, so a verb never sees a flag it does not know.
Words split(const std::vector<std::string>& args, std::size_t from,
            const std::set<std::string>& known, const std::set<std::string>& takingValue) {
    Words words;
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--") {
            words.dashDash = true;
            // Everything after "--" is copied unread, so the tracked command keeps its own flags.
            // A "--" as the last word leaves `command` empty.
            words.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        // A lone "-" is too short to be an option and counts as an ordinary word.
        if (word.size() > 1 && word[0] == '-') {
            if (takingValue.contains(word)) {
                // Only "--" or the end of the words counts as a missing value. Another flag is
                // taken as the value: in "--threads -r" the value is "-r", which `threadCount`
                // then refuses.
                if (i + 1 >= args.size() || args[i + 1] == "--")
                    throw Refusal{"option '" + word + "' needs a value"};
                // The increment steps over the value, so the loop does not read it again as a
                // word. A flag given twice keeps its last value.
                words.values[word] = args[++i];
            } else if (known.contains(word) || word == "--help" || word == "-h") {
                words.flags.insert(word == "-h" ? "--help" : word);
            } else {
                throw Refusal{"unknown option '" + word + "'"};
            }
            continue;
        }
        words.positional.push_back(word);
    }
    return words;
}

// Looks at the first two characters only, so "c:", "c:games" and "C:\games" all count, and a
// relative host name such as "a:b" is read as a drive path too.
bool isDosPath(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
}

// A folder argument as the walks take it: "C:\games\" spelled as the host spells it. A host
// path is taken where its links lead; either must name an existing folder on a drive.
std::string folderArgument(const dosfs::FileSystem& fs, const std::string& argument) {
    std::string dos = argument;
    if (!isDosPath(argument)) {
        // A relative path is taken from the working directory.
        dos = fs.dosPathOf(argument);
        if (dos.empty()) throw Refusal{"'" + argument + "' lies on no drive"};
    }
    // From here both spellings go the same way: a drive path directly, a host path through
    // `dosPathOf`. An empty answer means there is no such folder.
    const std::string folder = fs.canonicalFolder(dos);
    if (folder.empty()) throw Refusal{"'" + argument + "' is no folder on a drive"};
    if (fs.placeOf(folder) == dosfs::FileSystem::Place::OutsideDrives)
        throw Refusal{"'" + argument + "' leads off every drive"};
    // The verbs append file names to this result directly and `isDriveRoot` measures its length,
    // so the backslash at its end must stay.
    return dosfs::withOneBackslash(folder);
}

// --threads N: how many threads read the folders of a walk, 1 to 1024.
unsigned threadCount(const std::string& value) {
    unsigned count = 0;
    // The whole word must be the number: for "12x" the reading stops at "x", short of the end, and
    // the value is refused. A sign, a leading blank or a number too large for `unsigned` fails as
    // well.
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
    if (error != std::errc{} || end != value.data() + value.size() || count < 1 || count > 1024)
        throw Refusal{"'--threads' takes a number from 1 to 1024, not '" + value + "'"};
    return count;
}

// Verbs whose table entry lacks these flags always get `Text`, because `split` has already refused
// the flags.
Format formatOf(const Words& words) {
    if (words.flags.contains("--json") && words.flags.contains("--null"))
        throw Refusal{"'--json' and '--null' exclude each other"};
    if (words.flags.contains("--json")) return Format::Json;
    if (words.flags.contains("--null")) return Format::Null;
    return Format::Text;
}

// Checks the count of ordinary words; flags and the words after "--" do not count. With `most` 1
// and the words "a b c", the message names "b", the first one too many.
void expectWords(const Words& words, std::size_t least, std::size_t most, const char* verb) {
    if (words.positional.size() < least)
        throw Refusal{std::string(verb) + ": missing argument (see 'kiv " + verb + " --help')"};
    if (words.positional.size() > most)
        throw Refusal{std::string(verb) + ": unexpected argument '" + words.positional[most] + "'"};
}

// One method per verb, each answering the exit status or throwing a `Refusal`. The methods share
// the file system, the outputs, the Windows directory and the walk slot, and expect words already
// split by their own verb's flags.
class Command {
public:
    Command(dosfs::FileSystem& fs, Streams streams)
        : fs_(fs), streams_(streams), windowsDirectory_(common::windowsDirectory()), slot_(fs) {}

    // With -r the whole tree is saved under a walk claim, otherwise the one folder without it.
    // Only a walk from a drive's root asks for the saved-folders index to be written.
    int save(const Words& words) {
        expectWords(words, 1, 1, "save");
        const std::string folder = folderArgument(fs_, words.positional[0]);
        if (words.flags.contains("-r")) {
            const snapshot::WalkClaim claim(slot_, lockWait(words));
            require(claim);
            Progress progress(stderr, streams_.progress && !words.flags.contains("--quiet"));
            VerbWalk sink(progress, interrupted);
            const auto outcome = snapshot::WalkTree(
                fs_, claim, request(folder, snapshot::WalkMode::Save, isDriveRoot(folder)), sink);
            // The progress line ends before `walkStatus` writes any trouble, since both use
            // standard error.
            progress.finish();
            return walkStatus(outcome, Success);
        }
        // One folder needs no walk lock: its snapshot is replaced whole, as the windows save a
        // folder between two folders of a walk.
        const auto outcome = snapshot::saveFolder(fs_, windowsDirectory_, folder,
                                                  snapshot::fileListNames(fs_, folder));
        // An untouchable folder is told but is no failure, so a script saving several folders does
        // not stop at it.
        if (outcome == snapshot::SaveOutcome::Untouchable) {
            streams_.err << "kiv: " << folderText(folder) << " is untouchable: nothing saved\n";
            return Success;
        }
        if (outcome == snapshot::SaveOutcome::Failed)
            throw Refusal{"cannot write the snapshot of " + folderText(folder)};
        return Success;
    }

    // Answers `Changed` when files are new or deleted since the snapshot and `Success` when none
    // are. Both forms feed one `Report`, which chooses the layout.
    int check(const Words& words) {
        expectWords(words, 1, 1, "check");
        const Format format = formatOf(words);
        const std::string folder = folderArgument(fs_, words.positional[0]);
        const bool porcelain = words.flags.contains("--porcelain");
        // Refused before the report is made, so no half-written output comes ahead of the message.
        if (porcelain && format == Format::Json)
            throw Refusal{"'--json' and '--porcelain' exclude each other"};
        Report report(streams_.out, format, porcelain);
        if (words.flags.contains("-r")) {
            const snapshot::WalkClaim claim(slot_, lockWait(words));
            require(claim);
            Progress progress(stderr, streams_.progress && !words.flags.contains("--quiet"));
            // Called during the walk for each folder it reports, so differences reach the report
            // as they are found. It holds `report` by reference, which therefore has to outlive
            // the walk.
            VerbWalk sink(progress, interrupted, [&](const snapshot::FolderReport& folderReport) {
                // Most folders have nothing to tell: their text is not made.
                if (folderReport.newFiles.empty() && folderReport.deletedFiles.empty()) return;
                report.add(folderText(folderReport.folder), folderReport.newFiles,
                           folderReport.deletedFiles);
            });
            const auto outcome =
                snapshot::WalkTree(fs_, claim, request(folder, snapshot::WalkMode::Check), sink);
            progress.finish();
            report.finish();
            // Trouble outranks differences: a walk that found new files but also had a failed step
            // answers `Failure`, not `Changed`.
            return walkStatus(outcome, report.anyChange() ? Changed : Success);
        }
        // One folder needs no walk lock: it only reads, and the kiv.dat it may leave is whole.
        const auto result = snapshot::checkFolder(fs_, windowsDirectory_, folder,
                                                  snapshot::fileListNames(fs_, folder));
        report.add(folderText(folder), result.newFiles, result.deletedFiles);
        report.finish();
        return report.anyChange() ? Changed : Success;
    }

    // Lists the tree, runs the command, lists the tree again and writes what the comparison found
    // as an uninstall file. The name, the options and the folder are all checked first, so a
    // refusal over them comes before the command has changed anything.
    int track(const Words& words) {
        expectWords(words, 1, 1, "track");
        if (!words.dashDash || words.command.empty()) throw Refusal{"track: no command after '--'"};
        const std::string& name = words.positional[0];
        // Tested before the name is joined to the uninstall folder's path below.
        if (!uninstall::isUninstallFileName(name))
            throw Refusal{"'" + name + "' cannot be an uninstall file's name"};
        const std::string file = common::uninstallFolder(windowsDirectory_) + name;
        if (fs_.exists(file) && !words.flags.contains("--force"))
            throw Refusal{"the uninstall file '" + name + "' exists (--force replaces it)"};
        const Format format = formatOf(words);
        // Here -r carries a folder and narrows the comparison to the tree below it. Without it the
        // whole drive of the current directory is compared.
        const auto given = words.values.find("-r");
        const std::string folder =
            folderArgument(fs_, given != words.values.end() ? given->second : defaultRoot());
        const bool quiet = words.flags.contains("--quiet");

        // The tree as it is before the command and after it, compared with itself.
        int ended = Success;
        const auto before = listing(folder, quiet, lockWait(words), ended);
        // Without a complete first listing there is nothing to compare with, so the command is not
        // run. Ctrl-C during this listing thus ends track with the interrupt status.
        if (!before) return ended;
        // Kiv holds no lock meanwhile, so the command may run kiv itself.
        const int status = runChild(words.command);
        // Listed whatever status the command gave: an installer that failed may still have left
        // files.
        const auto after = listing(folder, quiet, lockWait(words), ended);
        if (!after) return ended;

        const auto changes = snapshot::compareListings(*before, *after);
        printChanges(streams_.out, format, changes);
        const bool failed = tellLeftOut(streams_.err, changes);
        // Made even when the command failed. If it ended with 3 and left new files, the uninstall
        // file is written and track answers 3.
        const auto records = trackedRecords(changes);
        if (records.empty())
            streams_.err << "kiv: nothing new: no uninstall file written\n";
        else if (!uninstall::writeUninstallFile(fs_, windowsDirectory_, name, records))
            throw Refusal{"cannot write the uninstall file '" + name + "'"};
        // Entries that `tellLeftOut` counts as a failure override the command's own status, even a
        // 0.
        return failed ? Failure : status;
    }

    // Without a name, lists the uninstall files, one per line; with one, carries that file out.
    // The tests on the name and the options come before the claim, so a mistyped name is told
    // without needing the walk lock.
    int uninstallFiles(const Words& words) {
        expectWords(words, 0, 1, "uninstall");
        const std::string folder = common::uninstallFolder(windowsDirectory_);
        if (words.positional.empty()) {
            for (const auto& entry : fs_.listFolder(folder, "*.*", dosfs::list::FilesOnly))
                if ((entry.attributes & dosfs::attr::Directory) == 0 &&
                    dosfs::isOneName(entry.name))
                    streams_.out << entry.name << '\n';
            return Success;
        }
        const std::string& name = words.positional[0];
        const std::string path = folder + name;
        // A name holding a backslash or being ".." would lead out of the uninstall folder, so it
        // is not looked up at all and is answered like a missing file. A folder of that name is
        // refused in the same way.
        const auto attributes = dosfs::isOneName(name) ? fs_.attributes(path) : std::nullopt;
        if (!attributes || (*attributes & dosfs::attr::Directory) != 0)
            throw Refusal{"no uninstall file '" + name + "'"};
        if (words.flags.contains("--folders") && words.flags.contains("--prune"))
            throw Refusal{"'--folders' and '--prune' exclude each other"};
        // The mode keeps its default unless a flag changes it; as the two flags exclude each
        // other, the order of the tests below does not matter.
        UninstallOptions options;
        if (words.flags.contains("--folders")) options.mode = uninstall::Mode::FoldersAndFiles;
        if (words.flags.contains("--prune")) options.mode = uninstall::Mode::Prune;
        options.dryRun = words.flags.contains("--dry-run");
        options.deleteFile = words.flags.contains("--delete-file");
        // A screenful at most, as a walk's report.
        const std::size_t rows = streams_.progress ? terminalRows(stderr) : 0;
        // A terminal of 24 rows gives 20 lines. With 6 rows or fewer, or no progress display,
        // `rows - 4` would be too small or wrap below zero, so the default stays.
        options.most = rows > 6 ? rows - 4 : options.most;
        const snapshot::WalkClaim claim(slot_);
        require(claim);
        return uninstallVerb(fs_, streams_.out, streams_.err, windowsDirectory_, name, path,
                             options);
    }

    // One line per drive: the letter, the host folder and, if there is one, the label, parted by
    // tabs. Folder and label go through `shown`, the letter as it is.
    int drives(const Words& words) {
        expectWords(words, 0, 0, "drives");
        for (const auto& drive : fs_.drives()) {
            streams_.out << drive.letter << ":\t" << platform::text::shown(drive.root.native());
            if (!drive.label.empty()) streams_.out << '\t' << platform::text::shown(drive.label);
            streams_.out << '\n';
        }
        return Success;
    }

    int drive(const Words& words) {
        // The bounds cover both subcommands, whose own name is the first word; each then checks
        // its exact count.
        expectWords(words, 1, 4, "drive");
        const std::string& sub = words.positional[0];
        if (sub == "add") {
            expectWords(words, 3, 4, "drive add");
            const std::string label = words.positional.size() > 3 ? words.positional[3] : "";
            // `addDrive` answers the reason when it refuses and nothing when it worked, so a value
            // here means failure. `removeDrive` below does the same.
            if (auto refused = addDrive(fs_, words.positional[1], words.positional[2], label))
                throw Refusal{*refused};
            return Success;
        }
        if (sub == "remove") {
            expectWords(words, 2, 2, "drive remove");
            if (auto refused = removeDrive(fs_, words.positional[1])) throw Refusal{*refused};
            return Success;
        }
        throw Refusal{"drive: unknown command '" + sub + "' (say add or remove)"};
    }

    // Removes snapshots, from one folder or with -r from the tree below it. With --dry-run it
    // prints the paths it would remove and deletes nothing.
    int forget(const Words& words) {
        expectWords(words, 1, 1, "forget");
        const std::string folder = folderArgument(fs_, words.positional[0]);
        const bool dryRun = words.flags.contains("--dry-run");
        const Format format = formatOf(words);
        if (format == Format::Json) throw Refusal{"forget: '--json' is not one of its forms"};
        const char end = format == Format::Null ? '\0' : '\n';
        const auto print = [&](const std::string& snapshot) {
            // The null form writes the path's own bytes, since the zero byte parts the paths. The
            // text form goes through `shown`.
            streams_.out << (format == Format::Null ? snapshot : platform::text::shown(snapshot))
                         << end;
        };
        if (!words.flags.contains("-r")) return forgetFolder(folder, dryRun, print);
        const snapshot::WalkClaim claim(slot_, lockWait(words));
        require(claim);
        Progress progress(stderr, streams_.progress && !words.flags.contains("--quiet"));
        VerbWalk sink(progress, interrupted, [&](const snapshot::FolderReport& report) {
            // The folder as its line shows it, the name as listed.
            if (dryRun && !report.removedSnapshot.empty())
                print(folderText(report.folder) + report.removedSnapshot);
        });
        auto forgetting = request(folder, snapshot::WalkMode::Delete);
        // The same walk serves both cases, so a dry run visits the folders a real one would.
        forgetting.dryRun = dryRun;
        const auto outcome = snapshot::WalkTree(fs_, claim, forgetting, sink);
        progress.finish();
        // From a drive's root the saved-folders index is forgotten too: it names folders whose
        // snapshots are gone. A walk that did not get through keeps it.
        int done = Success;
        if (outcome.end == snapshot::WalkEnd::Done &&
            fs_.placeOf(folder) == dosfs::FileSystem::Place::DriveRoot)
            done = forgetIndex(dryRun, print);
        streams_.out.flush();
        // The larger status wins: if the walk answers 0 but the index could not be deleted, the
        // result is 2.
        return std::max(walkStatus(outcome, Success), done);
    }

private:
    // A missing index, or a folder in its place, counts as nothing to forget. A failed deletion is
    // told and returned, not thrown, so that the caller can still report on the walk.
    int forgetIndex(bool dryRun, const std::function<void(const std::string&)>& print) {
        const std::string index(common::FolderIndexPath);
        const auto attributes = fs_.attributes(index);
        if (!attributes || (*attributes & dosfs::attr::Directory) != 0) return Success;
        if (dryRun) {
            print(index);
            return Success;
        }
        if (fs_.deleteFile(index)) return Success;
        streams_.err << "kiv: " << index << ": cannot delete the saved-folders index: "
                     << std::strerror(dosfs::lastError()) << '\n';
        return Failure;
    }

    // The one folder's snapshot, as the Delete walk removes it there; no walk lock, as for the
    // other one-folder commands.
    int forgetFolder(const std::string& folder, bool dryRun,
                     const std::function<void(const std::string&)>& print) {
        // Two spellings are kept apart: `folder` is used for file calls, `caption` for what the
        // user reads.
        const std::string caption = folderText(folder);
        if (snapshot::IsUntouchable(fs_, windowsDirectory_, folder)) {
            streams_.err << "kiv: " << platform::text::shown(caption)
                         << " is untouchable: nothing forgotten\n";
            return Success;
        }
        const std::string snapshot = folder + std::string(common::SnapshotName);
        const auto attributes = fs_.attributes(snapshot);
        // No snapshot is a success, so forgetting the same folder twice does no harm. A folder
        // named like the snapshot is left alone.
        if (!attributes || (*attributes & dosfs::attr::Directory) != 0) return Success;
        if (dryRun) {
            print(caption + std::string(common::SnapshotName));
            return Success;
        }
        (void)fs_.setAttributes(snapshot, dosfs::attr::Normal);
        // The answer of `setAttributes` is ignored because the deletion itself shows whether the
        // file could be removed.
        if (!fs_.deleteFile(snapshot))
            throw Refusal{"cannot delete " + platform::text::shown(caption + "kiv.dat")};
        return Success;
    }

    // Holds for the result of `folderArgument` only, which ends in a backslash: "c:\" has three
    // characters, while "c:\a\" already has five.
    bool isDriveRoot(const std::string& folder) const { return folder.size() == 3; }

    // A walk from folder as every verb asks it.
    snapshot::WalkRequest request(const std::string& folder, snapshot::WalkMode mode,
                                  bool writeIndex = false) const {
        // The request starts as a real run; `forget` sets `dryRun` on its copy afterwards.
        return {.root = folder,
                .mode = mode,
                .windowsDirectory = windowsDirectory_,
                .writeIndex = writeIndex};
    }

    // The root of the drive that holds the current directory, else c:.
    std::string defaultRoot() const {
        const std::string current = fs_.currentDirectory();
        // The first two characters are the drive: "d:\games" gives "d:\".
        if (isDosPath(current)) return current.substr(0, 2) + "\\";
        return "c:\\";
    }

    static snapshot::WalkClaim::LockWait lockWait(const Words& words) {
        return words.flags.contains("--wait") ? snapshot::WalkClaim::LockWait::Yes
                                              : snapshot::WalkClaim::LockWait::No;
    }

    // A walk goes on only under its claim: otherwise the reason, and how to wait when another
    // process's walk holds the lock.
    static void require(const snapshot::WalkClaim& claim) {
        // Call this right after making a claim and before any walk with it; a claim that is not
        // held never gets past here.
        if (claim.held()) return;
        // Tested first because Ctrl-C also ends a wait for the lock. The user then gets the
        // interrupt status, not advice to wait.
        if (interrupted != 0) throw Refusal{claim.refusal().message, Interrupt};
        std::string message = claim.refusal().message;
        if (claim.refusal().held) message += " ('--wait' waits for it)";
        throw Refusal{message};
    }

    // Every entry below folder, as the host has it; nothing, with the exit status in ended, when
    // the listing was stopped or could not go on.
    std::optional<snapshot::TreeListing> listing(const std::string& folder, bool quiet,
                                                 snapshot::WalkClaim::LockWait wait, int& ended) {
        // The claim lives as long as this call, so the lock is free again before `track` starts
        // the command.
        const snapshot::WalkClaim claim(slot_, wait);
        require(claim);
        Progress progress(stderr, streams_.progress && !quiet);
        auto listed = snapshot::listTree(fs_, folder, walkYield(progress));
        progress.finish();
        if (listed.end == snapshot::WalkEnd::Done) return listed;
        // Stopped by Ctrl-C, or short of descriptors or memory: said as for every walk.
        WalkOutcome outcome;
        // Copied into a walk's outcome so that `walkStatus` can tell the trouble in the usual
        // words. The `Failure` passed to it is what an end without a more exact status answers.
        outcome.end = listed.end;
        outcome.folder = listed.endFolder;
        outcome.error = listed.error;
        ended = walkStatus(outcome, Failure);
        return std::nullopt;
    }

    // The function asked at each folder of a listing; false stops it, which happens at the first
    // call after Ctrl-C. It refers to `progress`, so it must not be kept longer than that object.
    std::function<bool(std::string_view)> walkYield(Progress& progress) {
        return [&progress](std::string_view folder) {
            // The folder as the output writes it.
            if (progress.step()) progress.draw(platform::text::shown(folderText(folder)));
            return interrupted == 0;
        };
    }

    // The exit status of a walk whose output is written: what done says when it went well;
    // every failed step, an interruption or a walk that could not go on told on standard error
    // first (Ctrl-C answers 130, a failed step 2).
    int walkStatus(const WalkOutcome& outcome, int done) {
        if (outcome.end == snapshot::WalkEnd::Refused) throw Refusal{"another walk is running"};
        // What was found so far goes out before the trouble is written, which keeps the order
        // right when both outputs share a terminal.
        streams_.out.flush();
        // A screenful at most, less the lines the shell's prompt and the summary take.
        const std::size_t rows = streams_.progress ? terminalRows(stderr) : 0;
        // Falls back to 20 lines when the terminal has 6 rows or fewer or its height is not asked
        // for.
        reportWalkTrouble(streams_.err, outcome, rows > 6 ? rows - 4 : 20);
        // Comes before the test for failures, so a walk that was stopped after a failed step still
        // answers as interrupted.
        if (outcome.end == snapshot::WalkEnd::Stopped) return Interrupt;
        if (outcome.end == snapshot::WalkEnd::Failed || !outcome.failures.empty()) return Failure;
        return done;
    }

    // Runs the command with this terminal, waits for it and answers its exit status (as a shell
    // does: 128 + the signal that ended it; 127 when it could not be started).
    int runChild(const std::vector<std::string>& command) {
        // Both buffers are emptied before the fork: otherwise Kiv's text could appear after the
        // command's, or twice if the child wrote out its copy.
        streams_.out.flush();
        std::fflush(nullptr);
        // Holds pointers into the strings of `command`, which stay unchanged until the exec. The
        // exec call needs the null pointer at the end, hence the one extra place reserved.
        std::vector<char*> argv;
        argv.reserve(command.size() + 1);
        for (const auto& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        if (child < 0) throw Refusal{"cannot start '" + command[0] + "'"};
        if (child == 0) {
            // Until the exec takes effect the child still has Kiv's handler, and a Ctrl-C would
            // only set the child's copy of the flag.
            std::signal(SIGINT, SIG_DFL);
            ::execvp(argv[0], argv.data());
            // Reached only when the exec failed. The child then leaves by `_exit`, so that it runs
            // none of Kiv's own clean-up and does not return into `track` as a second Kiv.
            std::fprintf(stderr, "kiv: cannot start '%s'\n", argv[0]);
            ::_exit(127);
        }
        // Ctrl-C goes to the command; Kiv waits for it to end.
        int status = 0;
        // Ctrl-C also interrupts this wait, because the handler is installed without restarting
        // calls. The wait is then taken up again, or the second listing could start while the
        // command still runs.
        while (::waitpid(child, &status, 0) < 0)
            if (errno != EINTR) return Failure;
        // A Ctrl-C meant for the command has set the flag in Kiv too. Left set, it would stop the
        // second listing, and what the command left behind would not be recorded.
        interrupted = 0;
        if (WIFEXITED(status)) return WEXITSTATUS(status);
        // A command ended by Ctrl-C (signal 2) gives 130.
        if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return Failure;
    }

    // Only referred to: `run` makes the file system before the command, so it also outlives it.
    dosfs::FileSystem& fs_;
    Streams streams_;
    // Read once for the whole command. It ends in a backslash, as `uninstallFolder` needs.
    std::string windowsDirectory_;
    // Every claim of this command is made on this one slot; `track` makes two, one after the
    // other.
    snapshot::WalkSlot slot_;
};

} // namespace

// False without arguments, in which case the program hands over to the window.
bool wanted(int argc, char** /*argv*/) {
    return argc > 1;
}

// Runs one command from its words, without the program's name, and returns the exit status. Only a
// `Refusal` is caught; any other exception leaves this function.
int run(const std::vector<std::string>& args, Streams streams) {
    try {
        if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
            streams.out << usage({});
            return Success;
        }
        if (args[0] == "--version") {
            streams.out << "kiv " << version() << '\n';
            return Success;
        }
        const std::string& verb = args[0];
        // `flags` stand alone and `values` take the next word. --help is in neither set because
        // `split` accepts it for every verb.
        struct Verb {
            std::set<std::string> flags;
            std::set<std::string> values;
        };
        // A flag has to be listed here before its verb can see it. "-r" is among track's values
        // and among the other verbs' plain flags.
        static const std::map<std::string, Verb> verbs = {
            {"save", {{"-r", "--quiet", "--wait"}, {"--threads"}}},
            {"check",
             {{"-r", "--json", "--null", "--porcelain", "--quiet", "--wait"}, {"--threads"}}},
            {"track", {{"--json", "--null", "--quiet", "--force", "--wait"}, {"-r", "--threads"}}},
            {"forget", {{"-r", "--dry-run", "--null", "--quiet", "--wait"}, {"--threads"}}},
            {"uninstall", {{"--folders", "--prune", "--dry-run", "--delete-file"}, {}}},
            {"drives", {{}, {}}},
            {"drive", {{}, {}}},
        };
        const auto found = verbs.find(verb);
        if (found == verbs.end())
            throw Refusal{"unknown command '" + verb + "' (see 'kiv --help')"};
        const Words words = split(args, 1, found->second.flags, found->second.values);
        // Answered before the drives folder is looked at or created, so help works even where that
        // would fail.
        if (words.flags.contains("--help")) {
            streams.out << usage(verb);
            return Success;
        }
        // `split` accepts "--" for every verb, but only track has a use for the words after it.
        if (words.dashDash && verb != "track") throw Refusal{verb + ": unexpected '--'"};
        // Set before any verb runs, because the walk requests built above carry no thread count.
        if (const auto threads = words.values.find("--threads"); threads != words.values.end())
            snapshot::setReadThreads(threadCount(threads->second));

        // Asked before `createPrefix`, so nothing is created when the prefix is refused.
        if (const auto refusal = dosfs::FileSystem::prefixRefusal(); !refusal.empty())
            throw Refusal{refusal};
        const auto prefix = dosfs::FileSystem::defaultPrefix();
        if (!dosfs::FileSystem::createPrefix(prefix))
            throw Refusal{"cannot create the drives folder " + prefix.string()};
        dosfs::FileSystem fs(prefix);
        Command command(fs, streams);
        if (verb == "save") return command.save(words);
        if (verb == "check") return command.check(words);
        if (verb == "track") return command.track(words);
        if (verb == "uninstall") return command.uninstallFiles(words);
        if (verb == "drives") return command.drives(words);
        if (verb == "forget") return command.forget(words);
        // Only "drive" is left here, as unknown verbs were refused above. A verb added to the
        // table needs its own line before this one, or its words would be taken as a drive
        // command.
        return command.drive(words);
    } catch (const Refusal& refusal) {
        // Output already written comes out ahead of the refusal.
        streams.out.flush();
        streams.err << "kiv: " << refusal.message << '\n';
        return refusal.status;
    }
}

// Needs at least the program's name in `argv`, since the words are taken from the second entry on.
int main(int argc, char** argv) {
    struct sigaction action {};
    // Only sets the flag; the walks notice it between their steps and end in order. The flags of
    // `action` stay zero, so a blocked system call returns on Ctrl-C and its caller can look at
    // `interrupted`.
    action.sa_handler = [](int) { interrupted = 1; };
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    const std::vector<std::string> args(argv + 1, argv + argc);
    Output out(stdout);
    Output err(stderr, &out);
    // Progress is shown only when standard error is a terminal, so a log file it is sent to gets
    // the messages alone.
    return run(args, {out, err, ::isatty(STDERR_FILENO) == 1});
}

} // namespace kiv::cli
