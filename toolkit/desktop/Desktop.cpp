#include "toolkit/desktop/Desktop.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tk {
namespace {

struct KnownLayout {
    const char* windowsName; // the Windows layout name, lower case
    const char* xkbLayout;   // the XKB layout in the keymap's rules
    const char* groupName;   // how XKB's own symbol files name that group
};

constexpr KnownLayout knownLayouts[] = {
    {"00000419", "ru", "Russian"},
    {"00000409", "us", "English (US)"},
};

const KnownLayout* findLayout(const QString& windowsName) {
    const QString name = windowsName.toLower();
    for (const KnownLayout& layout : knownLayouts) {
        if (name == QLatin1String(layout.windowsName))
            return &layout;
    }
    return nullptr;
}

// The X display to talk to: Qt's own connection on the xcb platform, a connection of our own to $DISPLAY
// when there is no application object, none on any other platform.
class XConnection {
public:
    XConnection() {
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
    }
    ~XConnection() {
        if (owned_)
            XCloseDisplay(display_);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    Display* display() const { return display_; }

private:
    Display* display_ = nullptr;
    bool owned_ = false;
};

// Protocol errors while this lives are counted instead of ending the process (Xlib's default).
class XErrorTrap {
public:
    explicit XErrorTrap(Display* display) : display_(display) {
        XSync(display_, False);
        errors_ = 0;
        previous_ = XSetErrorHandler(&XErrorTrap::count);
    }
    ~XErrorTrap() {
        XSync(display_, False);
        XSetErrorHandler(previous_);
    }
    XErrorTrap(const XErrorTrap&) = delete;
    XErrorTrap& operator=(const XErrorTrap&) = delete;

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
    if (XGetWindowProperty(display, DefaultRootWindow(display), atom, 0, 1024, False, XA_STRING, &type, &format,
                           &count, &remaining, &data) != Success)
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

// The group of the keymap that holds `layout`, or -1: by the rules names first, by the groups' own
// names when the keymap was loaded without rules.
int groupOf(Display* display, const KnownLayout& layout) {
    XkbDescPtr keyboard = XkbAllocKeyboard();
    if (!keyboard)
        return -1;
    int group = -1;
    if (XkbGetControls(display, XkbGroupsWrapMask, keyboard) == Success && keyboard->ctrls &&
        XkbGetNames(display, XkbGroupNamesMask, keyboard) == Success && keyboard->names) {
        const int groups = keyboard->ctrls->num_groups;
        const QList<QByteArray> layouts = rulesLayouts(display);
        for (int i = 0; i < groups && i < layouts.size() && group < 0; ++i) {
            if (layouts[i] == layout.xkbLayout)
                group = i;
        }
        for (int i = 0; i < groups && i < XkbNumKbdGroups && group < 0; ++i) {
            if (keyboard->names->groups[i] == None)
                continue;
            if (char* name = XGetAtomName(display, keyboard->names->groups[i])) {
                if (QByteArray(name) == layout.groupName)
                    group = i;
                XFree(name);
            }
        }
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return group;
}

} // namespace

bool LoadKeyboardLayout(const QString& layoutName, unsigned flags) noexcept {
    try {
        const KnownLayout* layout = findLayout(layoutName);
        if (!layout || !(flags & KLF_ACTIVATE))
            return false;
        XConnection connection;
        Display* display = connection.display();
        if (!display)
            return false;
        int opcode = 0, event = 0, error = 0;
        int major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(display, &opcode, &event, &error, &major, &minor))
            return false;
        XErrorTrap trap(display);
        const int group = groupOf(display, *layout);
        if (group < 0 || trap.failed())
            return false;
        if (!XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(group)))
            return false;
        return !trap.failed();
    } catch (...) {
        return false;
    }
}

void ShellExecute(QWidget*, const QString& verb, const QString& file, const QString&, const QString& directory,
                  int) noexcept {
    try {
        if (verb.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0 || file.isEmpty() ||
            file.startsWith(QLatin1Char('-')))
            return;
        const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (launcher.isEmpty())
            return;
        QProcess process;
        process.setProgram(launcher);
        process.setArguments({file});
        process.setWorkingDirectory(directory);
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.startDetached();
    } catch (...) {
    }
}

} // namespace tk
