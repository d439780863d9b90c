#include "kiv/gui/uninstall/uninstaller_window.h"

#include "common/kiv_files.h"
#include "common/windows_directory.h"
#include "kiv/gui/session/program_icon.h"
#include "kiv/uninstall/uninstall_run.h"
#include "platform/forms/system.h"

namespace kiv::uninstall {

namespace forms = platform::forms;
using forms::into;

namespace {
constexpr auto Shadow = forms::LineColour::ButtonShadow;
constexpr auto Highlight = forms::LineColour::ButtonHighlight;

// clang-format off
constexpr forms::ControlRow Controls[] = {
    {"Label1", into<&Uninstaller::Label1>, {120, 120, 2895, 255}, "List of uninstall files"},
    {"File1", into<&Uninstaller::File1>, {120, 360, 1935, 2235}},
    {"lstFile", into<&Uninstaller::lstFile>, {2160, 360, 4095, 2205}},
    forms::lineRow("Line1(0)", into<&Uninstaller::Line1, 0>, 120, 2760, 6240, 2760, Shadow),
    forms::lineRow("Line1(1)", into<&Uninstaller::Line1, 1>, 120, 2775, 6240, 2775, Highlight),
    {"Option1", into<&Uninstaller::Option1>, {120, 2880, 3015, 375}, "Uninstall files only"},
    {"Option2", into<&Uninstaller::Option2>, {120, 3240, 3015, 375}, "Uninstall folders and files"},
    {"Check1", into<&Uninstaller::Check1>, {3360, 2880, 2895, 375},
     "Delete Uninstall file after completing"},
    forms::lineRow("Line1(2)", into<&Uninstaller::Line1, 2>, 120, 3720, 6240, 3720, Shadow),
    forms::lineRow("Line1(3)", into<&Uninstaller::Line1, 3>, 120, 3735, 6240, 3735, Highlight),
    {"Command1", into<&Uninstaller::Command1>, {120, 3960, 1935, 375}, "Uninstall"},
    {"Command2", into<&Uninstaller::Command2>, {2160, 3960, 1935, 375}, "Cancel"},
    // Never shown, as laid out: the run lists a folder's files itself, hidden and system ones too.
    {.name = "File2", .slot = into<&Uninstaller::File2>, .rect = {4320, 3960, 1935, 285},
     .visible = false},
};
// clang-format on
} // namespace

std::span<const forms::ControlRow> Uninstaller::controlTable() {
    return Controls;
}

Uninstaller::Uninstaller(Session& session) : session_(session) {
    setCaption("Kiv Uninstaller");
    setBorder(Border::Sizable, /*controlBox=*/true, /*minButton=*/true, /*maxButton=*/true);
    setShowInTaskbar(true);
    setCentredOnOpen(true);
    setClientSizeTwips(6375, 4455);
    setWindowIcon(kiv::programIcon());

    forms::buildControls(*this, controlTable(), &session_.fileSystem());
    File2->setShowHidden(true);
    File2->setShowSystem(true);

    // Only ever popped up, never a menu bar.
    mnuDel = new QMenu(this);
    mnuDel->setObjectName("mnuDel");
    mnuDelete = mnuDel->addAction(QStringLiteral("Delete uninstall file"));
    mnuDelete->setObjectName("mnuDelete");

    connect(File1, &forms::FileListBox::Click, this, &Uninstaller::File1_Click);
    connect(File1, &forms::FileListBox::MouseUp, this, &Uninstaller::File1_MouseUp);
    connect(mnuDelete, &QAction::triggered, this, &Uninstaller::mnuDelete_Click);
    connect(Command1, &forms::CommandButton::Click, this, &Uninstaller::Command1_Click);
    connect(Command2, &forms::CommandButton::Click, this, [this] { unload(); });
}

std::string Uninstaller::folder() const {
    return common::uninstallFolder(session_.windowsDirectory());
}

void Uninstaller::onLoad() {
    // Every opening starts from the layout's state, also when this form is loaded again.
    lstFile->Clear();
    Option1->setValue(true);
    Check1->setValue(0);
    Command2->setCaption("Cancel");

    const std::string path = folder();
    session_.fileSystem().makeFolder(path.substr(0, path.size() - 1)); // fails when it exists
    File1->setPath(path);
}

std::string Uninstaller::selectedFilePath() const {
    const std::string name = File1->FileName();
    // A listed name holding "\\" would name a file outside the uninstall-file folder.
    return platform::dosfs::isOneName(name) ? folder() + name : std::string();
}

void Uninstaller::File1_Click() {
    lstFile->Clear();
    const std::string path = selectedFilePath();
    if (path.empty()) return;
    for (const auto& line : previewLines(session_.fileSystem(), path))
        lstFile->AddItem(line);
}

void Uninstaller::File1_MouseUp(int button, int /*shift*/, int /*x*/, int /*y*/) {
    if (button == 2) forms::PopupMenu(mnuDel);
}

void Uninstaller::mnuDelete_Click() {
    // The file selected before the right-click; the preview keeps what it shows.
    const std::string path = selectedFilePath();
    if (!path.empty()) session_.fileSystem().deleteFile(path);
    File1->Refresh();
}

void Uninstaller::Command1_Click() {
    auto& fs = session_.fileSystem();
    // The window says nothing of what was left; the run tells it all the same.
    const ProtectedFolders protectedFolders(fs, session_.windowsDirectory(),
                                            common::systemDirectory());
    runUninstall(fs, recordsFromPreview(lstFile->Items()),
                 Option2->Value() ? Mode::FoldersAndFiles : Mode::FilesOnly, protectedFolders,
                 /*dryRun=*/false);

    if (Check1->Value() == 1) {
        const std::string path = selectedFilePath();
        if (!path.empty()) fs.deleteFile(path);
        File1->Refresh();
        lstFile->Clear();
    }
    Command2->setCaption("Close");
}

std::vector<std::string> previewLines(platform::dosfs::FileSystem& fs, std::string_view path) {
    std::vector<std::string> lines;
    for (auto& record : readRecords(fs, path)) {
        if (record.kind == Record::Kind::File) record.text.insert(record.text.begin(), '\t');
        lines.push_back(std::move(record.text));
    }
    return lines;
}

std::vector<Record> recordsFromPreview(const std::vector<std::string>& lines) {
    std::vector<Record> records;
    records.reserve(lines.size());
    for (const auto& line : lines) {
        // A line ending in a backslash is a folder line, whatever it starts with: the record it
        // shows is a folder record, and a hostile one takes its file lines with it.
        if (!line.empty() && line.back() == '\\')
            records.push_back({Record::Kind::Folder, line});
        else if (!line.empty() && line.front() == '\t')
            records.push_back({Record::Kind::File, line.substr(1)});
        else // no line the preview makes; as a file it would belong to the folder above
            records.push_back({Record::Kind::File, line});
    }
    return records;
}

void showUninstaller(Session& session) {
    Uninstaller window(session);
    window.showModal();
}

} // namespace kiv::uninstall
