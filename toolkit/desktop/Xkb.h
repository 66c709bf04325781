#pragma once
// The X server's keyboard extension (XKB), for the desktop calls of this folder only.
//
// No Xlib header here: its macros (Bool, None, Status) break Qt's headers.

#include <QByteArray>
#include <QString>

struct _XDisplay;

namespace tk::xkb {

// A keyboard layout the desktop calls know by its Windows name.
struct KnownLayout {
    const char* windowsName; // the Windows layout name, lower case
    const char* xkbLayout;   // the XKB layout in the keymap's rules
    const char* groupName;   // how XKB's own symbol files name that group
};

// The layout named `windowsName` (eight hex digits, case ignored), nullptr when it is not known.
const KnownLayout* findLayout(const QString& windowsName);

// The X display to talk to: Qt's own connection on the xcb platform, a connection of its own to
// $DISPLAY when there is no application object, none on any other platform (Wayland, offscreen)
// or when no server answers. Usable only when display() is set and the server has XKB.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool usable() const { return display_ && xkb_; }

    // The group of the keymap that holds `layout`: by the server's rules names, else by the groups'
    // own names (a keymap loaded without rules); -1 when there is none.
    int groupOf(const KnownLayout& layout) const;
    // The keyboard's locked group, -1 when it cannot be read.
    int lockedGroup() const;
    // Locks `group` for the whole keyboard and waits for the server to have done it; false on a
    // protocol error.
    bool lockGroup(int group) const;

private:
    _XDisplay* display_ = nullptr;
    bool owned_ = false;
    bool xkb_ = false;
};

} // namespace tk::xkb
