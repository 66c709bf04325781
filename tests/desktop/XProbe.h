#pragma once
// What the desktop tests read back from the X server, through a connection of their own (never the
// program's or Qt's), so that a fault in the code under test cannot hide in the check.

#include <QString>
#include <QStringList>

// Xlib's own names, declared without its header: its macros (Bool, Status, None) break Qt's headers.
typedef struct _XDisplay Display;

namespace xprobe {

using Window = unsigned long; // Xlib's Window, an XID

// A connection to $DISPLAY; display() is null when it cannot be opened. Protocol errors (a window that
// has just gone away) make the calls below return nothing instead of ending the process.
class Connection {
public:
    Connection();
    // A connection to the display named `name` (":1"), not $DISPLAY.
    explicit Connection(const QByteArray& name);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* display() const { return display_; }

private:
    Display* display_;
};

// The keyboard's locked XKB group (0-based), or -1 without the keyboard extension.
int lockedGroup(Display* display);
// Locks `group` and waits until the server has done it.
void lockGroup(Display* display, int group);
// Presses and releases, one after the other, the keys that carry these key symbols (X names: "q",
// "Return") in the keymap's first group, as a person's fingers would (XTEST); the group locked at the
// time decides what they type.
void pressKeys(Display* display, const QStringList& symbols);
// Presses and releases the physical key with X key code `keyCode` (the Linux input code + 8), with
// the left Shift and/or Control key held around it (XTEST), and waits until the server has done it.
enum Modifiers { NoModifier = 0, Shift = 1, Control = 2 };
void pressKeyCode(Display* display, int keyCode, int modifiers = NoModifier);
// The key code of the key that carries the key symbol `symbol` (an X name: "a", "v") in the keymap,
// 0 when none does: Ctrl+A is on another key on AZERTY than on QWERTY.
int keyCodeOf(Display* display, const char* symbol);
// Removes the rules names from the root window, as a keymap loaded straight with xkbcomp leaves it.
void dropRulesNames(Display* display);

// The first mapped top-level window whose title (_NET_WM_NAME, else WM_NAME) is `title`, or 0.
Window findWindow(Display* display, const QString& title);
// The window's inner size and position on the screen.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
Geometry geometry(Display* display, Window window);
// Gives the window the keyboard focus, as a window manager does when the user clicks it.
void focus(Display* display, Window window);
// Moves the pointer to (x, y) on the screen and clicks the left button there (XTEST).
void click(Display* display, int x, int y);
// The top-level window that holds the keyboard focus (the focus window or its top-level ancestor), or 0.
Window focusedTopLevel(Display* display);
// The first mapped top-level window whose WM_CLASS class is `className`, or 0.
Window findWindowOfClass(Display* display, const QString& className);
// A plain top-level window of the test's own, mapped and titled `title`: another application's
// window to give the focus to. 0 when it did not map within 5 seconds.
Window createWindow(Display* display, const QString& title);
void destroyWindow(Display* display, Window window);
// Asks the window's client to close it (WM_DELETE_WINDOW), as a window manager's close button does.
void requestClose(Display* display, Window window);

} // namespace xprobe
