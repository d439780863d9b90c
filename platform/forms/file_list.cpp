#include "platform/forms/file_list.h"

#include "platform/forms/image.h"

#include <QMouseEvent>

namespace platform::forms {

namespace dosfs = platform::dosfs;

FileListBox::FileListBox(QWidget* parent, TwipsRect rect, const dosfs::FileSystem& fs)
    : ListBox(parent, rect), fs_(fs) {
    // Lines changed by anyone but show() are no listing the stamp vouches for.
    const auto changed = [this] { stamp_.reset(); };
    connect(model(), &QAbstractItemModel::rowsInserted, this, changed);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model(), &QAbstractItemModel::modelReset, this, changed);
    // The list starts on the current directory, as the original did.
    setPath(fs_.currentDirectory());
}

bool FileListBox::setPath(const std::string& dosPath) {
    // Only a folder on a drive is ever listed, so no path can reach outside the drives.
    path_ = fs_.canonicalFolder(dosPath);
    relist();
    return !path_.empty();
}

bool FileListBox::setPath(const std::string& dosPath, dosfs::StampedListing listing) {
    path_ = fs_.canonicalFolder(dosPath);
    // A folder that could be read lists "." and ".." at least. With a switch off, the files'
    // attributes decide, which the caller's listing need not hold.
    if (path_.empty() || !hidden_ || !system_ || listing.entries.empty()) {
        relist();
        return !path_.empty();
    }
    if (pattern_ != "*.*")
        std::erase_if(listing.entries, [this](const dosfs::Entry& entry) {
            return !dosfs::matchesPattern(entry.name, pattern_);
        });
    show(std::move(listing));
    return true;
}

void FileListBox::setPattern(const std::string& pattern) {
    pattern_ = pattern.empty() ? "*.*" : pattern;
    relist();
}

void FileListBox::setShowHidden(bool listHidden) {
    hidden_ = listHidden;
    relist();
}

void FileListBox::setShowSystem(bool listSystem) {
    system_ = listSystem;
    relist();
}

void FileListBox::Refresh() {
    if (!ShowsFolderAsItIs()) {
        relist();
        return;
    }
    // The folder's names are still these: shown again as a new listing would show them, from
    // the top, nothing selected.
    const auto stamp = stamp_;
    showAgain();
    stamp_ = stamp;
}

bool FileListBox::ShowsFolderAsItIs() const {
    return stamp_ && !path_.empty() && fs_.folderStamp(path_) == stamp_;
}

void FileListBox::relist() {
    if (path_.empty()) {
        Clear();
        return;
    }
    // With both switches on every file is listed, so no file's attributes need reading; the
    // folders are listed too, so that the listing can be stamped.
    if (hidden_ && system_) {
        show(fs_.listFolderStamped(path_, pattern_,
                                   dosfs::list::Folders | dosfs::list::Hidden |
                                       dosfs::list::System | dosfs::list::FileAttributesUnread));
        return;
    }
    Clear();
    const unsigned switches = dosfs::list::FilesOnly | (hidden_ ? dosfs::list::Hidden : 0u) |
                              (system_ ? dosfs::list::System : 0u) |
                              dosfs::list::FileAttributesUnread;
    std::vector<std::string> names;
    for (auto& entry : fs_.listFolder(path_, pattern_, switches))
        if (dosfs::isFile(entry)) names.push_back(std::move(entry.name));
    AddItems(std::move(names));
}

void FileListBox::show(dosfs::StampedListing listing) {
    Clear();
    std::vector<std::string> names;
    names.reserve(listing.entries.size());
    for (auto& entry : listing.entries)
        if (dosfs::isFile(entry)) names.push_back(std::move(entry.name));
    AddItems(std::move(names));
    stamp_ = listing.stamp;
}

std::string FileListBox::FileName() const {
    const int index = ListIndex();
    return index >= 0 ? List(index) : std::string();
}

namespace {
// Mouse positions of the list in twips, in the list's own coordinates (not its viewport's).
QPoint listTwips(const QAbstractScrollArea* list, const QMouseEvent* event) {
    const QPoint p = event->position().toPoint() + list->viewport()->pos();
    return {twips(p.x()), twips(p.y())};
}
} // namespace

void FileListBox::mousePressEvent(QMouseEvent* event) {
    const QPoint at = listTwips(this, event);
    // Only the left button selects: a right-click leaves the selection as it was.
    ListBox::mousePressEvent(event);
    emit MouseDown(buttonValue(event->button()), shiftValue(event->modifiers()), at.x(), at.y());
}

void FileListBox::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = listTwips(this, event);
    ListBox::mouseReleaseEvent(event);
    emit MouseUp(buttonValue(event->button()), shiftValue(event->modifiers()), at.x(), at.y());
}

} // namespace platform::forms
