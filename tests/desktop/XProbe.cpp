#include "tests/desktop/XProbe.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace xprobe {

namespace {

// Windows come and go while the tests look at them: an error about one that is gone makes the call
// report nothing instead of ending the test (Xlib's default).
int ignoreError(Display*, XErrorEvent*) { return 0; }

} // namespace

Connection::Connection() : display_(XOpenDisplay(nullptr)) { XSetErrorHandler(&ignoreError); }

Connection::~Connection() {
    if (display_)
        XCloseDisplay(display_);
}

int lockedGroup(Display* display) {
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return -1;
    return state.locked_group;
}

void lockGroup(Display* display, int group) {
    XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(group));
    XSync(display, False);
}

void pressKeys(Display* display, const QStringList& symbols) {
    for (const QString& symbol : symbols) {
        const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(symbol.toLatin1().constData()));
        if (key == 0)
            continue;
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XSync(display, False);
    }
}

void dropRulesNames(Display* display) {
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_XKB_RULES_NAMES", False));
    XSync(display, False);
}

namespace {

QString title(Display* display, Window window) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type,
                           &format, &count, &remaining, &data) == Success &&
        data) {
        const QString name = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
        XFree(data);
        if (type == utf8)
            return name;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        const QString result = QString::fromLocal8Bit(name);
        XFree(name);
        return result;
    }
    return {};
}

} // namespace

Window findWindow(Display* display, const QString& wanted) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            title(display, children[i]) == wanted)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

Geometry geometry(Display* display, Window window) {
    XWindowAttributes attributes{};
    Geometry result;
    if (!XGetWindowAttributes(display, window, &attributes))
        return result;
    Window child = 0;
    XTranslateCoordinates(display, window, attributes.root, 0, 0, &result.x, &result.y, &child);
    result.width = attributes.width;
    result.height = attributes.height;
    return result;
}

void focus(Display* display, Window window) {
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
}

void click(Display* display, int x, int y) {
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XTestFakeButtonEvent(display, Button1, True, CurrentTime);
    XTestFakeButtonEvent(display, Button1, False, CurrentTime);
    XSync(display, False);
}

Window focusedTopLevel(Display* display) {
    Window window = 0;
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
    const Window rootWindow = DefaultRootWindow(display);
    while (window != 0 && window != PointerRoot && window != rootWindow) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == rootWindow)
            return window;
        window = parent;
    }
    return 0;
}

void requestClose(Display* display, Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

} // namespace xprobe
