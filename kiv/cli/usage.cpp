/*
 * Builds the help texts of the command line from one constant table with a row per command. With
 * an empty verb, usage joins the synopses of all rows under a general heading and closes with
 * Common; with a verb, it gives the synopsis and description of that row alone. A verb that
 * matches no row yields an empty string, which a caller can use to tell an unknown command.
 */
#include "kiv/cli/usage.h"

namespace kiv::cli {

namespace {
// The views point at string literals, which live as long as the program, so the table needs no
// allocation and can be constexpr.
struct Text {
    // Compared whole and with case, so it must be the command's exact word.
    std::string_view verb;
    // Has no newline at its end, as usage adds one. A command with two forms, such as drive, holds
    // the break and a two-space indent itself, which lines up with the indent in the command list.
    std::string_view synopsis;
    // Carries its own line breaks and ends with one, because usage appends it as it stands.
    std::string_view description;
};

// The order of the rows is the order of the command list. The options and exit statuses described
// here repeat what the commands do, so a change to a command's behaviour needs its text changed
// too.
constexpr Text Texts[] = {
    {"save", "kiv save [-r] [--wait] [--threads N] [--quiet] PATH",
     "Saves the snapshot of the folder PATH (its kiv.dat). With -r, saves every folder below it\n"
     "too, untouchable folders left out; from a drive's root this is the whole-drive save and\n"
     "also writes c:\\kiv-folders.dat.\n"},
    {"check",
     "kiv check [-r] [--wait] [--threads N] [--json | --null] [--porcelain] [--quiet] PATH",
     "Lists the files that are new in the folder PATH and those that are gone since it was\n"
     "saved. With -r, checks every folder below it too, leaving an empty kiv.dat where there\n"
     "is none. Prints a folder line (c:\\games\\), then '+ NAME' for each new file and\n"
     "'- NAME' for each deleted one; --json prints one JSON array of {\"folder\", \"new\",\n"
     "\"deleted\"}, --null ends each line with NUL instead. --porcelain prints one line per\n"
     "change with its full path ('+ c:\\games\\new.txt'), a form that stays the same in later\n"
     "versions. Exits 1 when it found changes.\n"},
    {"track",
     "kiv track NAME [-r PATH] [--force] [--wait] [--threads N] [--json | --null] [--quiet] -- "
     "COMMAND "
     "[ARG...]",
     "Lists every entry below PATH (default: the root of the drive holding the current\n"
     "directory, else c:), hidden, read-only and untouchable folders too, runs COMMAND, lists\n"
     "again and compares the two, names byte for byte. Prints a folder line, then '+ NAME' for\n"
     "each new entry (a folder's name ends in \\), '~ NAME' for one that was there and changed,\n"
     "'- NAME' for one that went; --json gives the change and kind of every entry. Writes the\n"
     "uninstall file NAME with the new files and links and the new folders; it never takes a\n"
     "changed or gone entry back. An uninstall file NAME is replaced only with --force. Writes\n"
     "no kiv.dat. Exits with COMMAND's status, 2 when a folder could not be listed.\n"},
    {"uninstall", "kiv uninstall [NAME [--folders | --prune] [--dry-run] [--delete-file]]",
     "Without NAME, lists the uninstall files. With NAME, deletes the files it lists; with\n"
     "--folders every file directly in the folders it lists, then the folders left empty,\n"
     "deepest first (in a drive's root and the folders Kiv or the system needs only the files\n"
     "listed); with --prune the files listed, then the folders listed that are left empty,\n"
     "deepest first. What stayed is told on standard error with the reason, then a summary;\n"
     "exits 2 when anything listed stayed. --dry-run prints what it would delete and deletes\n"
     "nothing; --delete-file deletes the uninstall file afterwards when all it lists went.\n"},
    {"forget", "kiv forget [-r] [--dry-run] [--null] [--wait] [--threads N] [--quiet] PATH",
     "Deletes the snapshot (kiv.dat) of the folder PATH, so that its next check finds every file\n"
     "new. With -r, deletes every kiv.dat below it too, as \"Delete all kiv.dat files\" does for\n"
     "a drive: untouchable folders keep theirs; from a drive's root c:\\kiv-folders.dat goes too.\n"
     "--dry-run prints the files it would delete and deletes nothing.\n"},
    {"drives", "kiv drives", "Lists the drives: the letter, the host folder, the label if any.\n"},
    {"drive", "kiv drive add X: HOSTFOLDER [LABEL]\n  kiv drive remove X:",
     "add makes drive X: lead to HOSTFOLDER, with LABEL shown after its letter; a folder that is\n"
     "another drive's already is refused. remove takes drive X: out of the drive table: only\n"
     "its link goes, never the folder or anything in it. Drive c: stays.\n"},
};

// Holds what applies across commands and is shown only below the full list, not in the help of a
// single command. Its exit statuses have to agree with those named in the descriptions above.
constexpr std::string_view Common =
    "PATH is a DOS path (c:\\games, d:) or a host path lying on a drive. The drives live in the\n"
    "prefix $KIV_PREFIX (default ~/.local/share/kiv). Exit status: 0 success (a check: nothing\n"
    "changed), 1 a check found changes, 2 an error, 130 interrupted. Without a command, kiv\n"
    "starts its window. --threads N reads the folders of a walk on N threads (default: one per\n"
    "core); the results are the same with any number. A walk (-r) waits with --wait while\n"
    "another program's walk runs on the prefix, instead of refusing. Text output shows a name\n"
    "holding a control character or bytes that are not UTF-8 in double quotes with C escapes\n"
    "(\"caf\\351.txt\"); --null prints every name's own bytes.\n";
} // namespace

// For "drives" the result is "usage: kiv drives", a line break and the description; for an empty
// verb each synopsis is indented by two spaces instead, with no description.
std::string usage(std::string_view verb) {
    std::string text;
    for (const Text& entry : Texts) {
        // An exact comparison keeps drive and drives apart, where a match on the beginning would
        // give both.
        if (!verb.empty() && entry.verb != verb) continue;
        text += verb.empty() ? "  " : "usage: ";
        text += entry.synopsis;
        text += '\n';
        if (!verb.empty()) text += entry.description;
    }
    // The heading goes in front of the lines already collected: the right side is built in full
    // from the old text before it is assigned. The added newline leaves a blank line before
    // Common.
    if (verb.empty())
        text =
            "usage: kiv [COMMAND ...]\n       kiv --help | --version\n\nCommands:\n" + text + "\n";
    if (verb.empty()) text.append(Common);
    return text;
}

// Returns a view, so KIV_VERSION has to be text that outlives the call, as a string literal does.
std::string_view version() {
    return KIV_VERSION;
}

} // namespace kiv::cli
