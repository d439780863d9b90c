#pragma once
// The drive list: a drop-down of the file system's drives, each as Drive::text() ("c:" or
// "c: [label]"). It starts on the drive of the current directory (or the first drive).

#include "platform/dosfs/filesystem.h"
#include "platform/forms/twips.h"

#include <QComboBox>

#include <string>
#include <vector>

namespace platform::forms {

class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    DriveListBox(QWidget* parent, TwipsRect rect, const platform::dosfs::FileSystem& fs);

    // The selected drive's text, e.g. "c: [system]"; empty when there is no drive.
    std::string Drive() const;
    // Selects the drive whose letter the text begins with ("c:", "C:\", "d: [x]"); fires Change()
    // when the selection changes. False (nothing changes) for an unknown drive.
    bool setDrive(const std::string& text);
    // Selects the listed drive whose letter the text begins with, firing no Change: the list goes
    // back to a drive it showed before, whose Change was handled then. False for another drive.
    bool returnToDrive(const std::string& text);
    // Reads the drive table again, keeping the selected drive when it is still there.
    void refreshDrives();

signals:
    // The selection changed, by the user or by setDrive().
    void Change();

protected:
    void showPopup() override;

private:
    const platform::dosfs::FileSystem& fs_;
    std::vector<char> letters_;
    bool filling_ = false;
};

} // namespace platform::forms
