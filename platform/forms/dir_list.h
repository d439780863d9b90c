#pragma once
// The folder list: the levels of the current folder (root first, each level one step further
// in, open-folder look), below them the current folder's subfolders in listing order
// (closed-folder look; hidden and system folders are not listed). Double-click or Enter on a
// line opens that folder (Path() changes, Change() fires); a single click or the arrow keys only
// move the selection.

#include "platform/dosfs/filesystem.h"
#include "platform/forms/drive_list.h"
#include "platform/forms/twips.h"

#include <QListWidget>

#include <string>
#include <vector>

namespace platform::forms {

class DirListBox : public QListWidget {
    Q_OBJECT
public:
    DirListBox(QWidget* parent, TwipsRect rect, const platform::dosfs::FileSystem& fs);

    // The current folder, "C:\" or "C:\Program Files"; empty before a path was set.
    std::string Path() const;
    // Any DOS path form on a drive ("d:" is the current directory when that is on d:, else d:'s
    // root). Fires Change() when the folder changes. A folder that does not exist or cannot be
    // read, and a path that names no drive (empty, "\\?\unix\...", relative while the current
    // directory is outside every drive), leave the list as it was and give false.
    bool setPath(const std::string& dosPath);
    // Lists the current folder again (Change() does not fire).
    void Refresh();
    // Moves to the drive selected in drives, as setPath() of its first two characters does. A
    // drive that cannot be read (no medium, a link that leads nowhere) puts drives back on this
    // list's drive without a Change, so that both lists, and whatever follows them, show one
    // drive. False then.
    bool followDrive(DriveListBox& drives);

    // The subfolders shown: ListCount() of them; List(i) is the full path of subfolder i (0 ..
    // ListCount()-1) and List(-1) the current folder, as the original list numbered them.
    int ListCount() const { return static_cast<int>(subfolders_.size()); }
    std::string List(int index) const;

    // While Change() is being told: the listing the new folder was shown from, every entry of it
    // (FileSystem::listFolderStamped with every switch, "*.*"), handed over once, so that a file
    // list of the same folder need not read it again. Empty at any other time.
    platform::dosfs::StampedListing takeListing();

signals:
    void Change();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool fill(const std::string& folder);
    void openItem(QListWidgetItem* item);

    const platform::dosfs::FileSystem& fs_;
    std::string path_;
    std::vector<std::string> subfolders_;
    platform::dosfs::StampedListing listing_; // the last fill's, until Change() is over
};

} // namespace platform::forms
