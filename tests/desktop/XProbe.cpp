/*
 * Finds and inspects windows on an X server and feeds it key presses, clicks and focus changes
 * through Xlib and the XTest extension. A Connection comes first: it opens the display and
 * installs the error handler, and the free functions then work on the Display pointer they are
 * given. Requests that change something are followed by XSync, so the server has handled them on
 * return, though other clients may not have reacted yet. Window searches answer 0 when nothing
 * fits.
 */
#include "XProbe.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

namespace xprobe {

namespace {

// Windows come and go while the tests look at them: an error about one that is gone makes the call
// report nothing instead of ending the test (Xlib's default).
int ignoreError(Display*, XErrorEvent*) {
    // Xlib ignores the value; returning at all is what keeps the process alive.
    return 0;
}

} // namespace

// A null name makes Xlib take the server from the DISPLAY variable. The error handler is global to
// the process, not tied to this connection.
Connection::Connection() : display_(XOpenDisplay(nullptr)) {
    XSetErrorHandler(&ignoreError);
}

Connection::Connection(const QByteArray& name) : display_(XOpenDisplay(name.constData())) {
    XSetErrorHandler(&ignoreError);
}

Connection::~Connection() {
    // The pointer is null when the server could not be opened, and XCloseDisplay must not be given
    // that.
    if (display_)
        XCloseDisplay(display_);
}

int lockedGroup(Display* display) {
    XkbStateRec state{};
    // Groups count from zero, so -1 cannot be mistaken for one.
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
        return -1;
    // The locked group is the lasting choice of layout; a group held only while a key is down is
    // not included.
    return state.locked_group;
}

void lockGroup(Display* display, int group) {
    XkbLockGroup(display, XkbUseCoreKbd, static_cast<unsigned>(group));
    XSync(display, False);
}

void pressKeys(Display* display, const QStringList& symbols) {
    for (const QString& symbol : symbols) {
        const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(symbol.toLatin1().constData()));
        // Zero means that no key in the current keymap carries the symbol; it is passed over and
        // the rest are still pressed.
        if (key == 0)
            continue;
        XTestFakeKeyEvent(display, key, True, CurrentTime);
        XTestFakeKeyEvent(display, key, False, CurrentTime);
        XSync(display, False);
    }
}

// Modifiers go down before the key and come up after it in reverse order, so none stays held for
// the next press.
void pressKeyCode(Display* display, int keyCode, int modifiers) {
    const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    if (modifiers & Control)
        XTestFakeKeyEvent(display, control, True, CurrentTime);
    if (modifiers & Shift)
        XTestFakeKeyEvent(display, shift, True, CurrentTime);
    XTestFakeKeyEvent(display, static_cast<unsigned>(keyCode), True, CurrentTime);
    XTestFakeKeyEvent(display, static_cast<unsigned>(keyCode), False, CurrentTime);
    if (modifiers & Shift)
        XTestFakeKeyEvent(display, shift, False, CurrentTime);
    if (modifiers & Control)
        XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
}

int keyCodeOf(Display* display, const char* symbol) {
    return XKeysymToKeycode(display, XStringToKeysym(symbol));
}

// Deletes only the root window property that records the rules; the active keymap stays as it is.
void dropRulesNames(Display* display) {
    XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_XKB_RULES_NAMES", False));
    XSync(display, False);
}

namespace {

// Prefers the UTF-8 title and falls back to the older WM_NAME, which is read in the locale's
// encoding.
QString title(Display* display, Window window) {
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    // The length is counted in units of four bytes, so up to 4096 bytes of title are read.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False, utf8, &type,
                           &format, &count, &remaining, &data) == Success &&
        data) {
        // fromUtf8 copies the bytes, so the buffer can be freed before the type is checked, and it
        // is freed on both outcomes.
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

namespace {

// The first viewable top-level window for which `wanted` holds.
template <class Wanted> Window findTopLevel(Display* display, Wanted&& wanted) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    // The server lists children from the bottom of the stack to the top, so of several matches the
    // lowest one is returned.
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        // A window that vanished after the listing fails this call and is passed over.
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            wanted(children[i]))
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

Window findWindow(Display* display, const QString& wanted) {
    return findTopLevel(display, [&](Window w) { return title(display, w) == wanted; });
}

Window findWindowOfClass(Display* display, const QString& className) {
    return findTopLevel(display, [&](Window w) {
        XClassHint hint{};
        if (!XGetClassHint(display, w, &hint))
            return false;
        const bool is = hint.res_class && QString::fromLocal8Bit(hint.res_class) == className;
        // Xlib allocates both strings, so both are freed whether or not the class matches.
        XFree(hint.res_name);
        XFree(hint.res_class);
        return is;
    });
}

Window createWindow(Display* display, const QString& title) {
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 120, 80, 0,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, title.toLocal8Bit().constData());
    // Must come before mapping, or the MapNotify awaited below would not be delivered.
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XSync(display, False);
    // 500 rounds of 10 ms wait about five seconds for the window to be mapped; after that it is
    // destroyed and 0 is returned.
    for (int i = 0; i < 500; ++i) {
        XEvent event;
        if (XCheckTypedWindowEvent(display, window, MapNotify, &event))
            return window;
        usleep(10000);
    }
    XDestroyWindow(display, window);
    XSync(display, False);
    return 0;
}

void destroyWindow(Display* display, Window window) {
    XDestroyWindow(display, window);
    XSync(display, False);
}

Geometry geometry(Display* display, Window window) {
    XWindowAttributes attributes{};
    Geometry result;
    if (!XGetWindowAttributes(display, window, &attributes))
        return result;
    Window child = 0;
    // A window manager may put the window inside a frame, which makes its own x and y relative to
    // that frame. Translating its origin gives the position on the root window.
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
    // The focus may be none or PointerRoot, which are not real windows. Otherwise the loop climbs
    // until the parent is the root, so a focus on an inner window still gives its top-level one.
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
    // With format 32 Xlib takes the data as longs, even where a long has 64 bits.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. It is a
    // request, so the window may still exist on return.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

} // namespace xprobe
