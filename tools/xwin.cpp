// xwin: a small X11 helper for ./run and the end-to-end tests, so they need no window manager
// (and work under one as well).
//   xwin wait NAME SECONDS    waits until a window called NAME is mapped; prints its id
//   xwin watch NAME SECONDS   watches for SECONDS; prints "mapped" if NAME was ever mapped
//   xwin close NAME           asks the window called NAME to close (WM_DELETE_WINDOW)
//   xwin focus NAME           gives the window called NAME the keyboard focus
//   xwin frame NAME           prints "X Y WIDTH HEIGHT" of the window called NAME with the
//                             frame a window manager put around it, then the same of the
//                             work area (the screen less panels, as the window manager says),
//                             then the frame's "LEFT RIGHT TOP BOTTOM" widths
//   xwin shot FILE            saves the whole screen as a PNG

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string windowName(Display *display, Window window)
{
    char *name = nullptr;
    std::string result;
    if (XFetchName(display, window, &name) && name)
        result = name;
    if (name)
        XFree(name);
    return result;
}

// A mapped window with this name among the children of `parent`, or inside their own (a
// window manager puts each top-level window inside a frame window of its own), or 0.
Window findMappedIn(Display *display, Window parent, const std::string &name)
{
    Window root = 0, grandparent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, parent, &root, &grandparent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes)
            || attributes.map_state != IsViewable)
            continue;
        if (windowName(display, children[i]) == name)
            found = children[i];
        else if (parent == DefaultRootWindow(display))
            found = findMappedIn(display, children[i], name);
    }
    if (children)
        XFree(children);
    return found;
}

Window findMapped(Display *display, const std::string &name)
{
    return findMappedIn(display, DefaultRootWindow(display), name);
}

// The first `count` numbers of a 32-bit cardinal property, or an empty vector.
std::vector<long> cardinals(Display *display, Window window, const char *property, size_t count)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    std::vector<long> result;
    if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0,
                           static_cast<long>(count), False, XA_CARDINAL, &type, &format, &items,
                           &after, &data)
            == Success
        && format == 32 && items >= count)
        result.assign(reinterpret_cast<long *>(data), reinterpret_cast<long *>(data) + count);
    if (data)
        XFree(data);
    return result;
}

int printFrame(Display *display, const std::string &name)
{
    const Window window = findMapped(display, name);
    XWindowAttributes attributes;
    if (!window || !XGetWindowAttributes(display, window, &attributes)) {
        std::fprintf(stderr, "xwin: no window called \"%s\"\n", name.c_str());
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    // Left, right, top and bottom, as the window manager says; none without one.
    std::vector<long> extents = cardinals(display, window, "_NET_FRAME_EXTENTS", 4);
    if (extents.empty())
        extents.assign(4, 0);
    std::printf("%ld %ld %ld %ld\n", x - extents[0], y - extents[2],
                attributes.width + extents[0] + extents[1],
                attributes.height + extents[2] + extents[3]);
    std::vector<long> area = cardinals(display, root, "_NET_WORKAREA", 4);
    if (area.empty())
        area = {0, 0, DisplayWidth(display, DefaultScreen(display)),
                DisplayHeight(display, DefaultScreen(display))};
    std::printf("%ld %ld %ld %ld\n", area[0], area[1], area[2], area[3]);
    std::printf("%ld %ld %ld %ld\n", extents[0], extents[1], extents[2], extents[3]);
    return 0;
}

// Waits for X events up to `deadline`; false once it has passed.
bool waitForEvent(Display *display, Clock::time_point deadline)
{
    if (XPending(display))
        return true;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero())
        return false;
    const auto micro = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
    timeval timeout {static_cast<time_t>(micro / 1000000),
                     static_cast<suseconds_t>(micro % 1000000)};
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(ConnectionNumber(display), &fds);
    select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &timeout);
    return true;
}

int waitMapped(Display *display, const std::string &name, double seconds, bool report)
{
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const auto deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Window found = findMapped(display, name);
    while (!found && waitForEvent(display, deadline)) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify)
                continue;
            // Under a window manager, what the root sees mapped is the frame around the window.
            found = windowName(display, event.xmap.window) == name ? event.xmap.window
                                                                   : findMapped(display, name);
        }
    }
    if (report) { // watch: keep watching to the end, then say what was seen
        while (!found && waitForEvent(display, deadline)) { }
        std::printf("%s\n", found ? "mapped" : "not mapped");
        return 0;
    }
    if (!found) {
        std::fprintf(stderr, "xwin: no window called \"%s\" appeared\n", name.c_str());
        return 1;
    }
    std::printf("%lu\n", static_cast<unsigned long>(found));
    return 0;
}

int closeWindow(Display *display, const std::string &name)
{
    const Window window = findMapped(display, name);
    if (!window) {
        std::fprintf(stderr, "xwin: no window called \"%s\"\n", name.c_str());
        return 1;
    }
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
    return 0;
}

int focusWindow(Display *display, const std::string &name)
{
    const Window window = findMapped(display, name);
    if (!window) {
        std::fprintf(stderr, "xwin: no window called \"%s\"\n", name.c_str());
        return 1;
    }
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    return 0;
}

int shot(const char *file, int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    if (screen.isNull() || !screen.save(QString::fromLocal8Bit(file), "PNG")) {
        std::fprintf(stderr, "xwin: cannot save the screen to %s\n", file);
        return 1;
    }
    return 0;
}

// Windows come and go while the tree is searched: one that is destroyed between listing it and
// asking for its attributes or name makes that request fail with BadWindow, which means only
// that it is no longer there. Any other error still ends the program as Xlib would.
int ignoreGoneWindows(Display *display, XErrorEvent *error)
{
    if (error->error_code == BadWindow)
        return 0;
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "xwin: X error: %s\n", text);
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: xwin wait|watch NAME SECONDS | close|focus|frame NAME | shot FILE\n");
        return 2;
    }
    const std::string command = argv[1];
    if (command == "shot")
        return shot(argv[2], 1, argv);
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "xwin: cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignoreGoneWindows);
    int rc = 2;
    if ((command == "wait" || command == "watch") && argc >= 4)
        rc = waitMapped(display, argv[2], std::atof(argv[3]), command == "watch");
    else if (command == "close")
        rc = closeWindow(display, argv[2]);
    else if (command == "focus")
        rc = focusWindow(display, argv[2]);
    else if (command == "frame")
        rc = printFrame(display, argv[2]);
    XCloseDisplay(display);
    return rc;
}
