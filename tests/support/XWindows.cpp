#include "XWindows.h"

#include <QByteArray>

#include <utility>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// The window's name as it says it: its _NET_WM_NAME (UTF-8), else its WM_NAME.
QString nameOf(Display* display, Window window)
{
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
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

void collect(Display* display, Window window, QStringList& names)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count))
        return;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes {};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        if (const QString name = nameOf(display, children[i]); !name.isEmpty())
            names.append(name);
        collect(display, children[i], names);
    }
    if (children)
        XFree(children);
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
    // A window may go while the tree is walked: what is asked of it then fails, and the
    // walk leaves it out, rather than Xlib's own handler ending the process.
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    collect(m_display, DefaultRootWindow(m_display), names);
    XSync(m_display, False);
    XSetErrorHandler(before);
    return names;
}

QString XWindows::focused() const
{
    if (!m_display)
        return {};
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    Window window = 0;
    int revert = 0;
    XGetInputFocus(m_display, &window, &revert);
    QString name;
    // From the focus up to the root, the first window with a name.
    while (window != None && window != PointerRoot && window != DefaultRootWindow(m_display) && name.isEmpty()) {
        name = nameOf(m_display, window);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
            break;
        if (children)
            XFree(children);
        window = parent;
    }
    XSync(m_display, False);
    XSetErrorHandler(before);
    return name;
}
