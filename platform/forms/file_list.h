#pragma once
// The file list: the files (no folders) of one folder that match the pattern, in listing order.
// Hidden and system files are listed only with their switches on. A right-click never changes
// the selection.

#include "platform/dosfs/filesystem.h"
#include "platform/forms/list_box.h"

#include <optional>
#include <string>

namespace platform::forms {

// The list behaviour (ListCount, List, ListIndex, Click, left-button selection) is ListBox's.
class FileListBox : public ListBox {
    Q_OBJECT
public:
    FileListBox(QWidget* parent, TwipsRect rect, const platform::dosfs::FileSystem& fs);

    // The folder listed ("C:\" / "C:\games"). A path that names no existing folder on a drive
    // (a missing folder, the empty path, "\\?\unix\...", a relative one while the current
    // directory is outside every drive) empties the list and Path() and gives false.
    bool setPath(const std::string& dosPath);
    // The same with the listing the caller has just made of that folder (FileSystem::
    // listFolderStamped with at least Folders, Hidden and System), shown without reading the
    // folder again while both switches are on; otherwise the folder is listed as setPath does.
    bool setPath(const std::string& dosPath, platform::dosfs::StampedListing listing);
    std::string Path() const { return path_; }
    // Default "*.*".
    void setPattern(const std::string& pattern);
    std::string Pattern() const { return pattern_; }
    // The original's Hidden and System switches: whether hidden and system files are listed.
    void setShowHidden(bool listHidden);
    bool ShowHidden() const { return hidden_; }
    void setShowSystem(bool listSystem);
    bool ShowSystem() const { return system_; }

    // Lists the folder again; the selection is cleared. The names shown stay when the folder's
    // stamp says it still holds them (see StampedListing): the same list, without reading it.
    void Refresh();
    // Whether the names shown are those the folder holds now, as far as its stamp tells without
    // reading it (see StampedListing); false when unsure.
    bool ShowsFolderAsItIs() const;
    // The selected name, or empty.
    std::string FileName() const;

signals:
    void MouseDown(int button, int shift, int x, int y);
    // Any button released over the list; x, y in twips in the list's coordinates.
    void MouseUp(int button, int shift, int x, int y);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Lists the folder, whatever its stamp says.
    void relist();
    // Shows the files of listing, a listing of the folder with every entry.
    void show(platform::dosfs::StampedListing listing);

    const platform::dosfs::FileSystem& fs_;
    std::string path_;
    std::string pattern_ = "*.*";
    bool hidden_ = false;
    bool system_ = false;
    // The stamp that vouches for the names shown, while one does.
    std::optional<platform::dosfs::FolderStamp> stamp_;
};

} // namespace platform::forms
