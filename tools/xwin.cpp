// xwin: a small X11 helper for ./run and the end-to-end tests, so they need no window manager.
//   xwin wait NAME SECONDS    waits until a window called NAME is mapped; prints its id
//   xwin watch NAME SECONDS   watches for SECONDS; prints "mapped" if NAME was ever mapped
//   xwin close NAME           asks the window called NAME to close (WM_DELETE_WINDOW)
//   xwin focus NAME           gives the window called NAME the keyboard focus
//   xwin shot FILE            saves the whole screen as a PNG

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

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

// A mapped top-level window with this name, or 0.
Window findMapped(Display *display, const std::string &name)
{
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes)
            && attributes.map_state == IsViewable && windowName(display, children[i]) == name)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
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
            if (event.type == MapNotify && windowName(display, event.xmap.window) == name)
                found = event.xmap.window;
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

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: xwin wait|watch NAME SECONDS | close|focus NAME | shot FILE\n");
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
    int rc = 2;
    if ((command == "wait" || command == "watch") && argc >= 4)
        rc = waitMapped(display, argv[2], std::atof(argv[3]), command == "watch");
    else if (command == "close")
        rc = closeWindow(display, argv[2]);
    else if (command == "focus")
        rc = focusWindow(display, argv[2]);
    XCloseDisplay(display);
    return rc;
}
