#include "Xkb.h"

#include <QGuiApplication>
#include <QList>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tk::xkb {
namespace {

// Protocol errors while this lives are counted instead of ending the process (Xlib's default).
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        errors_ = 0;
        previous_ = XSetErrorHandler(&ErrorTrap::count);
    }
    ~ErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    bool failed() {
        XSync(display_, False);
        return errors_ != 0;
    }

private:
    static int count(Display*, XErrorEvent*) {
        ++errors_;
        return 0;
    }
    static inline int errors_ = 0;
    Display* display_;
    int (*previous_)(Display*, XErrorEvent*) = nullptr;
};

// The XKB layouts of the keymap's groups in group order, as the server's rules names list them
// (the property that setxkbmap and the desktop's keyboard settings write). Empty when it is missing.
QList<QByteArray> rulesLayouts(Display* display) {
    const Atom atom = XInternAtom(display, "_XKB_RULES_NAMES", True);
    if (atom == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, XA_STRING, &type, &format, &count,
                           &remaining, &data) != Success)
        return {};
    if (!data)
        return {};
    const QByteArray raw(reinterpret_cast<const char*>(data), format == 8 ? static_cast<qsizetype>(count) : 0);
    XFree(data);
    // rules, model, layouts, variants, options; each ends in a zero byte
    const QList<QByteArray> fields = raw.split('\0');
    if (fields.size() < 3)
        return {};
    QList<QByteArray> layouts = fields[2].split(',');
    for (QByteArray& layout : layouts)
        layout = layout.trimmed();
    return layouts;
}

constexpr KnownLayout knownLayouts[] = {
    {"00000419", "ru", "Russian"},
    {"00000409", "us", "English (US)"},
};

} // namespace

const KnownLayout* findLayout(const QString& windowsName) {
    const QString name = windowsName.toLower();
    for (const KnownLayout& layout : knownLayouts) {
        if (name == QLatin1String(layout.windowsName))
            return &layout;
    }
    return nullptr;
}

Connection::Connection() {
    if (qGuiApp) {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
            display_ = x11->display();
    }
    if (!display_) {
        display_ = XOpenDisplay(nullptr);
        owned_ = display_ != nullptr;
    }
    if (!display_)
        return;
    int opcode = 0, event = 0, error = 0;
    int major = XkbMajorVersion, minor = XkbMinorVersion;
    xkb_ = XkbQueryExtension(display_, &opcode, &event, &error, &major, &minor);
}

Connection::~Connection() {
    if (owned_)
        XCloseDisplay(display_);
}

int Connection::groupOf(const KnownLayout& layout) const {
    if (!usable())
        return -1;
    ErrorTrap trap(display_);
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (!keyboard)
        return -1;
    int group = -1;
    if (XkbGetControls(display_, XkbGroupsWrapMask, keyboard) == Success && keyboard->ctrls &&
        XkbGetNames(display_, XkbGroupNamesMask, keyboard) == Success && keyboard->names) {
        const int groups = keyboard->ctrls->num_groups;
        const QList<QByteArray> layouts = rulesLayouts(display_);
        for (int i = 0; i < groups && i < layouts.size() && group < 0; ++i) {
            if (layouts[i] == layout.xkbLayout)
                group = i;
        }
        for (int i = 0; i < groups && i < XkbNumKbdGroups && group < 0; ++i) {
            if (keyboard->names->groups[i] == None)
                continue;
            if (char* name = XGetAtomName(display_, keyboard->names->groups[i])) {
                if (QByteArray(name) == layout.groupName)
                    group = i;
                XFree(name);
            }
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return trap.failed() ? -1 : group;
}

int Connection::lockedGroup() const {
    if (!usable())
        return -1;
    XkbStateRec state{};
    if (XkbGetState(display_, XkbUseCoreKbd, &state) != Success)
        return -1;
    return state.locked_group;
}

bool Connection::lockGroup(int group) const {
    if (!usable() || group < 0)
        return false;
    ErrorTrap trap(display_);
    if (!XkbLockGroup(display_, XkbUseCoreKbd, static_cast<unsigned>(group)))
        return false;
    return !trap.failed();
}

} // namespace tk::xkb
