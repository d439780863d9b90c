#pragma once
// The file list: the files (no folders) of one folder that match the pattern, in listing order.
// Hidden and system files are listed only with their switches on. A right-click never changes
// the selection.

#include "platform/dosfs/filesystem.h"
#include "platform/forms/list_box.h"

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
    std::string Path() const { return path_; }
    // Default "*.*".
    void setPattern(const std::string& pattern);
    std::string Pattern() const { return pattern_; }
    // The original's Hidden and System switches: whether hidden and system files are listed.
    void setShowHidden(bool listHidden);
    bool ShowHidden() const { return hidden_; }
    void setShowSystem(bool listSystem);
    bool ShowSystem() const { return system_; }

    // Lists the folder again; the selection is cleared.
    void Refresh();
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
    const platform::dosfs::FileSystem& fs_;
    std::string path_;
    std::string pattern_ = "*.*";
    bool hidden_ = false;
    bool system_ = false;
};

} // namespace platform::forms
