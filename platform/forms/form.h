#pragma once
// The base of every window: a fixed client size in twips, a border style, a task-bar switch,
// centring on open, modal and modeless showing, and the load/unload life cycle of a form.
//
// Life cycle: load() runs onLoad() once (showModal()/showModeless() load first); unload() or the
// close box runs onUnload(), hides the form and emits unloaded(). A form may be loaded again
// afterwards. With setDeleteOnUnload(true) the form deletes itself later (deleteLater), so code
// that yields (DoEvents) while its form may close keeps a QPointer and checks isLoaded().

#include "platform/forms/twips.h"

#include <QPalette>
#include <QWidget>

#include <string>

class QEventLoop;

namespace platform::forms {

class Form : public QWidget {
    Q_OBJECT
public:
    enum class Border { None, FixedDialog, FixedSingle, Sizable };

    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // Window caption (UTF-8).
    void setCaption(const std::string& caption);
    std::string caption() const;

    // Client area in twips. Fixed borders fix the size; Sizable only sets it.
    void setClientSizeTwips(int widthTwips, int heightTwips);

    // The border style and the title-bar boxes. Without a control box there is no close box and
    // no title-bar button at all; with an empty caption too, the window has no title bar. A form
    // with a control box but no minimise button cannot be minimised.
    void setBorder(Border border, bool controlBox, bool minButton, bool maxButton);
    Border border() const { return border_; }

    // false: the window gets no task-bar entry (a tool window on X11).
    void setShowInTaskbar(bool show);
    bool showInTaskbar() const { return showInTaskbar_; }

    // Centre on the screen every time the form opens (default off), or right now.
    void setCentredOnOpen(bool centred) { centredOnOpen_ = centred; }
    void centreOnScreen();

    // Makes child a child of this form (when it is not a child yet) and sets its rectangle.
    void place(QWidget* child, int leftTwips, int topTwips, int widthTwips, int heightTwips);

    // The background from a palette role of the application palette (QPalette::Window is the
    // menu colour of the classic look); the form fills its background with it.
    void setBackColourRole(QPalette::ColorRole role);

    // Loads (onLoad() once), shows the form application-modal and runs an event loop until the
    // form unloads. Returns the result given to unload().
    int showModal();
    // Loads and shows the form; returns at once. An open form is raised and activated.
    void showModeless();

    void load();
    // Runs onUnload() and closes the form; does nothing when it is not loaded.
    void unload(int result = 0);
    bool isLoaded() const { return loaded_; }

    void setDeleteOnUnload(bool remove);

signals:
    void unloaded();

protected:
    // Form_Load / Form_Unload / Form_Resize of the form; the defaults do nothing.
    virtual void onLoad() {}
    virtual void onUnload() {}
    // After a resize and after the window state changed (minimised, restored).
    virtual void onResize() {}

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyWindowFlags();
    void applySize();
    void finishUnload();

    Border border_ = Border::Sizable;
    bool controlBox_ = true;
    bool minButton_ = true;
    bool maxButton_ = true;
    bool showInTaskbar_ = true;
    bool centredOnOpen_ = false;
    bool loaded_ = false;
    bool unloading_ = false;
    int result_ = 0;
    QSize client_;
    QEventLoop* modalLoop_ = nullptr;
};

} // namespace platform::forms
