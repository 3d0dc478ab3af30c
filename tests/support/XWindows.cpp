/*
 * Finds windows of an X server by their names and queries or acts on them. Each call walks the
 * tree again from the root through shownWindows(), so no window id is kept between calls. The
 * methods that take a name go through windowNamed(), whose 0 covers both a missing display and a
 * missing window. A window can vanish between the lookup and its use, so the requests that follow
 * run under an IgnoredErrors of their own.
 */
#include "XWindows.h"

#include <QByteArray>
#include <QList>

#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The window's name as it says it: its _NET_WM_NAME (UTF-8), else its WM_NAME.
QString nameOf(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    // The first name that is not empty wins. The length of 1024 counts 32-bit units, so at most
    // 4096 bytes are read, and a property not made of 8-bit items counts as no name.
    for (const auto& [property, type] : {std::pair{netName, utf8}, std::pair{Atom(XA_WM_NAME), Atom(AnyPropertyType)}}) {
        Atom actualType = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &items, &after,
                               &value) == Success
            && value) {
            const QString name = format == 8 ? QString::fromUtf8(reinterpret_cast<const char*>(value), qsizetype(items))
                                             : QString();
            XFree(value);
            if (!name.isEmpty())
                return name;
        }
    }
    return {};
}

// The named windows shown below `window`, each with its name, in the order of the tree.
void collect(Display* display, Window window, QList<std::pair<Window, QString>>& named)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes {};
        // Skipping a window that is not viewable skips its subtree as well, which loses nothing:
        // no window below an unmapped one is viewable.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (const QString name = nameOf(display, children[i]); !name.isEmpty())
            named.append({children[i], name});
        // Windows without a name are searched too, as a named window may sit inside an unnamed
        // frame. A parent is listed before its children.
        collect(display, children[i], named);
    }
    if (children)
        XFree(children);
}

// While it lives, a window that goes meanwhile makes what is asked of it fail, rather than
// Xlib's own handler end the process.
class IgnoredErrors {
public:
    // Xlib has one error handler for the whole process, not one per display, so the previous one
    // is kept and put back. Nested instances must end in reverse order.
    explicit IgnoredErrors(Display* display)
        : m_display(display), m_before(XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }))
    {
    }
    ~IgnoredErrors()
    {
        // Errors of requests without a reply arrive later. Waiting for them here, before the old
        // handler returns, keeps a late one from XSetInputFocus or XSendEvent away from it.
        XSync(m_display, False);
        XSetErrorHandler(m_before);
    }
    IgnoredErrors(const IgnoredErrors&) = delete;
    IgnoredErrors& operator=(const IgnoredErrors&) = delete;

private:
    Display* m_display;
    XErrorHandler m_before;
};

QList<std::pair<Window, QString>> shownWindows(Display* display)
{
    QList<std::pair<Window, QString>> named;
    const IgnoredErrors ignored(display);
    collect(display, DefaultRootWindow(display), named);
    return named;
}

} // namespace

XWindows::XWindows(const QString& display)
    : m_display(XOpenDisplay(display.toLatin1().constData()))
{
}

XWindows::~XWindows()
{
    if (m_display)
        XCloseDisplay(m_display);
}

QStringList XWindows::shown() const
{
    QStringList names;
    if (!m_display)
        return names;
    for (const auto& [window, name] : shownWindows(m_display))
        names.append(name);
    return names;
}

unsigned long XWindows::windowNamed(const QString& name) const
{
    if (!m_display)
        return 0;
    // Of several windows with the same name, the first in tree order is taken.
    for (const auto& [window, shownName] : shownWindows(m_display)) {
        if (shownName == name)
            return window;
    }
    return 0;
}

bool XWindows::focus(const QString& name) const
{
    const Window window = windowNamed(name);
    if (!window)
        return false;
    const IgnoredErrors ignored(m_display);
    // True below means the request was sent, not that the focus moved; hasFocus() tells that.
    XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
    return true;
}

QRect XWindows::geometry(const QString& name) const
{
    const Window window = windowNamed(name);
    if (!window)
        return {};
    const IgnoredErrors ignored(m_display);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return {};
    int x = 0;
    int y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a frame, so the window's
    // origin is translated to the root: at (4, 24) in a frame at (100, 50), without borders, it is
    // (104, 74). The size leaves out the border.
    if (!XTranslateCoordinates(m_display, window, attributes.root, 0, 0, &x, &y, &child))
        return {};
    return QRect(x, y, attributes.width, attributes.height);
}

bool XWindows::hasFocus(const QString& name) const
{
    const Window window = windowNamed(name);
    if (!window)
        return false;
    const IgnoredErrors ignored(m_display);
    Window focused = None;
    int revert = 0;
    XGetInputFocus(m_display, &focused, &revert);
    // The window itself, or one within it: up the tree from the focus.
    while (focused != None && focused != PointerRoot && focused != window) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, focused, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        // A top-level window's parent is the root; turning that into None ends the walk, and None
        // cannot equal the window, which is not 0 here.
        focused = parent == root ? Window(None) : parent;
    }
    return focused == window;
}

bool XWindows::askToClose(const QString& name) const
{
    const Window window = windowNamed(name);
    if (!window)
        return false;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib take the data from the longs of data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const IgnoredErrors ignored(m_display);
    // With an empty event mask the server delivers the event to the client that created the
    // window. That client decides whether to close, and this does not wait for it.
    XSendEvent(m_display, window, False, NoEventMask, &event);
    return true;
}
