#pragma once
// A caption on a transparent background, top-left aligned; a long caption wraps at word
// boundaries within the label, as the original's labels did.

#include "platform/forms/twips.h"

#include <QColor>
#include <QLabel>

#include <string>

namespace platform::forms {

class Label : public QLabel {
    Q_OBJECT
public:
    Label(QWidget* parent, TwipsRect rect, const std::string& caption = {});
    void setCaption(const std::string& caption);
    std::string Caption() const;
    // A filled background instead of the transparent one (an invalid colour: transparent again).
    void setBackColour(const QColor& colour);
    void setBold(bool bold);
    void setPointSize(double points);

    // A caption that is a path, shown on one line: one too wide for the label loses folders from
    // its middle ("c:\…\last folder\"), so its drive and its last folder stay readable, and
    // the tool tip holds it whole. Caption() is always the whole path; only the drawing elides.
    void setElidedPath(bool elided);
    // The caption as the label draws it at its present width and font.
    std::string shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString shown() const;
    bool elidedPath_ = false;
};

} // namespace platform::forms
