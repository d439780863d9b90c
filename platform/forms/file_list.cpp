#include "platform/forms/file_list.h"

#include "platform/forms/folder_path.h"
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
    const auto folder = canonicalFolder(fs_, dosPath);
    path_ = folder ? *folder : dosPath;
    Refresh();
    return folder.has_value();
}

void FileListBox::setPattern(const std::string& pattern) {
    pattern_ = pattern.empty() ? "*.*" : pattern;
    Refresh();
}

void FileListBox::setHidden(bool listHidden) {
    hidden_ = listHidden;
    Refresh();
}

void FileListBox::setSystem(bool listSystem) {
    system_ = listSystem;
    Refresh();
}

void FileListBox::Refresh() {
    clear();
    if (path_.empty()) return;
    const unsigned switches = dosfs::list::FilesOnly | (hidden_ ? dosfs::list::Hidden : 0u) |
                              (system_ ? dosfs::list::System : 0u);
    for (const auto& entry : fs_.listFolder(path_, pattern_, switches))
        if ((entry.attributes & dosfs::attr::Directory) == 0)
            addItem(QString::fromStdString(entry.name));
}

std::string FileListBox::FileName() const {
    const int index = ListIndex();
    return index >= 0 ? List(index) : std::string();
}

namespace {
// Mouse positions of the list in twips, in the list's own coordinates (not its viewport's).
QPoint listTwips(const QListWidget* list, const QMouseEvent* event) {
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
    if (event->button() == Qt::LeftButton) QListWidget::mouseReleaseEvent(event);
    emit MouseUp(buttonValue(event->button()), shiftValue(event->modifiers()), at.x(), at.y());
}

void FileListBox::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & ~Qt::LeftButton) != 0) return; // no drag-selecting with other buttons
    const int before = ListIndex();
    QListWidget::mouseMoveEvent(event);
    if (ListIndex() != before && ListIndex() >= 0) emit Click();
}

} // namespace platform::forms
