#include "platform/forms/file_list.h"

#include "platform/forms/image.h"

#include <QMouseEvent>

namespace platform::forms {

namespace dosfs = platform::dosfs;

FileListBox::FileListBox(QWidget* parent, TwipsRect rect, const dosfs::FileSystem& fs)
    : ListBox(parent, rect), fs_(fs) {
    // The list starts on the current directory, as the original did.
    setPath(fs_.currentDirectory());
}

bool FileListBox::setPath(const std::string& dosPath) {
    // Only a folder on a drive is ever listed, so no path can reach outside the drives.
    path_ = fs_.canonicalFolder(dosPath);
    Refresh();
    return !path_.empty();
}

void FileListBox::setPattern(const std::string& pattern) {
    pattern_ = pattern.empty() ? "*.*" : pattern;
    Refresh();
}

void FileListBox::setShowHidden(bool listHidden) {
    hidden_ = listHidden;
    Refresh();
}

void FileListBox::setShowSystem(bool listSystem) {
    system_ = listSystem;
    Refresh();
}

void FileListBox::Refresh() {
    Clear();
    if (path_.empty()) return;
    // With both switches on every file is listed, so no file's attributes need reading.
    const unsigned switches = dosfs::list::FilesOnly | (hidden_ ? dosfs::list::Hidden : 0u) |
                              (system_ ? dosfs::list::System : 0u) |
                              dosfs::list::FileAttributesUnread;
    for (const auto& entry : fs_.listFolder(path_, pattern_, switches))
        if ((entry.attributes & dosfs::attr::Directory) == 0) AddItem(entry.name);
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
