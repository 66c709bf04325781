#pragma once
// The keyboard layout of this program alone, as the Windows layout call gives it: active while the
// program has the focus, the desktop's own layout everywhere else and after the program ends.
//
// On X11 a layout is a group of the server's keymap and locking one switches the whole desktop;
// this object locks the program's group while the program has the focus and gives the desktop its
// group back otherwise. Where that cannot be done, it says so, so that the program can type the
// layout's characters itself (tk::TEdit::TypingLayout::RussianByPosition).

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QWindow;

namespace tk {

namespace xkb {
class Connection;
}

class ProgramKeyboardLayout : public QObject {
    Q_OBJECT
public:
    enum class State {
        Pending,     // locked; not yet read back once the window had the focus
        Active,      // locked, and the lock held once the window had the focus
        Unavailable, // the desktop's layout stays: no lock, or one that did not hold
    };

    // Activates the layout named `layoutName` (a Windows layout name, see tk::LoadKeyboardLayout)
    // for this program, whose main window is the one `window` gives (none before it is shown);
    // `owner` is the parent.
    //
    // On X11 (the xcb platform, a server with XKB, a keymap group with that layout) the group is
    // locked at once, the group locked before being the desktop's, and read back: Pending. It is
    // read back again when `window` first has the focus and once more 250 ms later (XWayland's
    // compositor puts its own group back when a window gets the focus, and on every change of the
    // modifiers): Active when it held each time, Unavailable when not. Unavailable at once on any
    // other platform (Wayland, offscreen), without XKB, without such a group, or when the lock does
    // not read back. Once Unavailable the group is never touched again.
    //
    // While Pending or Active: when the program loses the focus to another application, the
    // group locked then becomes the program's and the desktop's is locked; when the program gets
    // the focus back, the group locked then becomes the desktop's and the program's is locked. So a
    // layout the user switched to inside the program stays the program's, and other programs keep
    // theirs. Destroying the object while the program has the focus locks the desktop's group; so
    // does a terminating signal (SIGTERM, SIGINT, SIGHUP), which then ends the process as it would
    // have without this object (see below).
    //
    // Signals: while some object holds a lock, a handler for each of those signals that the process
    // does not ignore writes the signal's number to a pipe and returns; the event loop reads it,
    // gives every desktop group back and raises the signal again under the disposition in force
    // before. No X call is made inside the handler. When the last object lets go, the dispositions
    // before are put back and a signal that came while it held and was not yet read is raised then,
    // after its group was given back: every such signal acts once, as it would have without these
    // objects, and none is left for a later object to act on.
    ProgramKeyboardLayout(const QString& layoutName, QObject* owner, std::function<const QWindow*()> window);
    ~ProgramKeyboardLayout() override;

    State GetState() const { return state_; }

Q_SIGNALS:
    // Emitted once, when Pending turns to Active or Unavailable; never from the constructor.
    void Decided(tk::ProgramKeyboardLayout::State state);

private:
    friend struct TerminatingSignals;

    void windowFocusChanged();
    void applicationStateChanged(bool active);
    void decide(State state);
    void giveBack();

    std::unique_ptr<xkb::Connection> connection_;
    std::function<const QWindow*()> window_;
    QTimer settle_;
    State state_ = State::Unavailable;
    int group_ = -1;       // the program's layout
    int inside_ = -1;      // the group the program types in
    int outside_ = -1;     // the desktop's group
    bool holding_ = false; // the program's group is locked now and the desktop's is to be given back
    bool focused_ = false; // the window has had the focus since the lock
};

} // namespace tk
