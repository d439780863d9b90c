/*
 * Keeps a combo box of drives in step with the file system's drive table. The items and letters_
 * are filled together, so an index into one is an index into the other, and lookups compare
 * letters, not item text. Index changes reach Change() only while filling_ is false, which lets a
 * refill or a silent return move the index unheard.
 */
#include "platform/forms/drive_list.h"

#include <cctype>

namespace platform::forms {

namespace {
char lowerLetter(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
} // namespace

DriveListBox::DriveListBox(QWidget* parent, TwipsRect rect, const platform::dosfs::FileSystem& fs)
    : QComboBox(parent), fs_(fs) {
    setEditable(false);
    refreshDrives();
    // Start on the drive of the current directory, as the original did.
    const std::string current = fs_.currentDirectory();
    if (current.size() >= 2 && current[1] == ':') {
        filling_ = true;
        for (std::size_t i = 0; i < letters_.size(); ++i)
            if (letters_[i] == lowerLetter(current[0])) setCurrentIndex(static_cast<int>(i));
        filling_ = false;
    }
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) emit Change();
    });
    placeTwips(this, rect);
}

std::string DriveListBox::Drive() const {
    return currentText().toStdString();
}

bool DriveListBox::setDrive(const std::string& text) {
    if (text.empty() || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return false;
    const char letter = lowerLetter(text[0]);
    // Two passes: for "D:\x" the first looks for 'd' among the known letters, and if it is missing
    // the table is read again before the second. That refresh may itself fire Change().
    for (int attempt = 0; attempt < 2; ++attempt) {
        for (std::size_t i = 0; i < letters_.size(); ++i) {
            if (letters_[i] != letter) continue;
            setCurrentIndex(static_cast<int>(i)); // fires Change() when it is another drive
            return true;
        }
        if (attempt == 0) refreshDrives(); // a drive added since the list was filled
    }
    return false;
}

bool DriveListBox::returnToDrive(const std::string& text) {
    if (text.empty()) return false;
    for (std::size_t i = 0; i < letters_.size(); ++i) {
        if (letters_[i] != lowerLetter(text[0])) continue;
        // The muted index change is what sets this apart from setDrive(); the drive table is not
        // read again either.
        filling_ = true;
        setCurrentIndex(static_cast<int>(i));
        filling_ = false;
        return true;
    }
    return false;
}

void DriveListBox::refreshDrives() {
    // Taken before clear() drops the index and the letters; 0 means nothing was selected, as on
    // the first fill.
    const char selected =
        currentIndex() >= 0 ? letters_[static_cast<std::size_t>(currentIndex())] : char(0);
    const auto drives = fs_.drives();
    filling_ = true;
    clear();
    letters_.clear();
    int keep = -1;
    for (const auto& drive : drives) {
        if (drive.letter == selected) keep = static_cast<int>(letters_.size());
        letters_.push_back(drive.letter);
        addItem(QString::fromStdString(drive.text()));
    }
    // With c, d, e listed and d gone, keep stays -1 and the first drive is selected; an empty
    // table leaves -1.
    setCurrentIndex(keep >= 0 ? keep : (letters_.empty() ? -1 : 0));
    filling_ = false;
    // The selected drive went away: the selection moved.
    if (selected != 0 && keep < 0) emit Change();
}

void DriveListBox::showPopup() {
    refreshDrives();
    QComboBox::showPopup();
}

} // namespace platform::forms
