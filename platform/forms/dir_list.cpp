#include "platform/forms/dir_list.h"

#include "platform/forms/folder_path.h"
#include "platform/text/cp1252.h"
#include "platform/text/shown.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

#include <utility>

namespace platform::forms {

namespace dosfs = platform::dosfs;

namespace {
constexpr int PathRole = Qt::UserRole + 1;
constexpr int IndentRole = Qt::UserRole + 2;
constexpr int IndentStep = 8; // pixels per level

// Shifts each line right by its level, so the tree shows as steps.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem shifted = option;
        shifted.rect.adjust(index.data(IndentRole).toInt() * IndentStep, 0, 0, 0);
        QStyledItemDelegate::paint(painter, shifted, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.rwidth() += index.data(IndentRole).toInt() * IndentStep;
        return size;
    }
};

// "C:\a\b" -> "C:\", "C:\a", "C:\a\b".
std::vector<std::string> levelsOf(const std::string& folder) {
    std::vector<std::string> levels{folder.substr(0, 3)};
    for (std::size_t i = 4; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '\\') levels.push_back(folder.substr(0, i));
    return levels;
}

std::string lastName(const std::string& folder) {
    if (folder.size() <= 3) return platform::text::toLower(folder); // a root shows as "c:\"
    return folder.substr(folder.rfind('\\') + 1);
}
} // namespace

DirListBox::DirListBox(QWidget* parent, TwipsRect rect, const dosfs::FileSystem& fs)
    : QListWidget(parent), fs_(fs) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new IndentDelegate(this));
    setIconSize(QSize(16, 16));
    placeTwips(this, rect);
    // The list starts on the current directory, as the original did.
    if (const auto folder = fs_.canonicalFolder(fs_.currentDirectory());
        !folder.empty() && fill(folder))
        path_ = folder;
    listing_ = {};
}

std::string DirListBox::Path() const {
    return path_;
}

bool DirListBox::setPath(const std::string& dosPath) {
    const auto folder = fs_.canonicalFolder(dosPath);
    if (folder.empty() || !fill(folder)) return false;
    const bool changed = folder != path_;
    path_ = folder;
    if (changed) emit Change();
    listing_ = {};
    return true;
}

void DirListBox::Refresh() {
    if (!path_.empty()) fill(path_);
    listing_ = {};
}

dosfs::StampedListing DirListBox::takeListing() {
    return std::exchange(listing_, {});
}

bool DirListBox::followDrive(DriveListBox& drives) {
    // The drive text carries the label after the letter and colon ("d: [data]").
    if (setPath(drives.Drive().substr(0, 2))) return true;
    if (!path_.empty()) drives.returnToDrive(path_);
    return false;
}

std::string DirListBox::List(int index) const {
    if (index >= 0)
        return index < ListCount() ? subfolders_[static_cast<std::size_t>(index)] : std::string();
    // -1 is the current folder, -2 its parent, and so on up to the root.
    const auto levels = path_.empty() ? std::vector<std::string>() : levelsOf(path_);
    const auto up = static_cast<std::size_t>(-index);
    return up <= levels.size() ? levels[levels.size() - up] : std::string();
}

bool DirListBox::fill(const std::string& folder) {
    // A readable folder always lists "." and ".."; an empty answer means it cannot be read.
    // Listed with every switch, so that its files cost nothing; hidden and system folders are
    // left out here, as the folder switch alone would.
    auto listing =
        fs_.listFolderStamped(folder, "*.*",
                              dosfs::list::Folders | dosfs::list::Hidden | dosfs::list::System |
                                  dosfs::list::FileAttributesUnread);
    const auto& entries = listing.entries;
    if (entries.empty()) return false;

    std::vector<std::string> subfolders;
    for (const auto& entry : entries) {
        if ((entry.attributes & dosfs::attr::Directory) == 0) continue;
        if ((entry.attributes & (dosfs::attr::Hidden | dosfs::attr::System)) != 0) continue;
        // "." and "..", and a name holding "\\" that its path would read as two folders.
        if (!dosfs::isOneName(entry.name)) continue;
        subfolders.push_back(joinFolder(folder, entry.name));
    }

    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto levels = levelsOf(folder);
    int indent = 0;
    for (const auto& level : levels) {
        auto* item = new QListWidgetItem(
            open, QString::fromStdString(platform::text::shown(lastName(level))), this);
        item->setData(PathRole, QString::fromStdString(level));
        item->setData(IndentRole, indent++);
    }
    for (const auto& sub : subfolders) {
        auto* item = new QListWidgetItem(
            closed, QString::fromStdString(platform::text::shown(lastName(sub))), this);
        item->setData(PathRole, QString::fromStdString(sub));
        item->setData(IndentRole, indent);
    }
    subfolders_ = std::move(subfolders);
    listing_ = std::move(listing);
    setCurrentRow(static_cast<int>(levels.size()) - 1);
    return true;
}

void DirListBox::openItem(QListWidgetItem* item) {
    if (item == nullptr) return;
    const std::string target = item->data(PathRole).toString().toStdString();
    if (target != path_) setPath(target);
}

void DirListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openItem(currentItem());
        event->accept();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void DirListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    QListWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) openItem(itemAt(event->position().toPoint()));
}

} // namespace platform::forms
