// A small X11 program with top-level windows for the app-control tests.
//
//   pellix-window LOG [--windows N] [--class NAME] [--no-close] [ARG...]
//
// Writes its arguments (each on its own line, percent-encoded) to LOG.args,
// then opens N windows (2 by default) with WM_CLASS "pellix-window",
// "PellixWindow" (or NAME) and _NET_WM_PID, focuses the last one and appends to LOG:
// "ready", "delete <i>" for every WM_DELETE_WINDOW request (the window is
// then destroyed) and "bye" when the last window has gone, after which it
// exits with status 0. With --no-close its windows do not take
// WM_DELETE_WINDOW, as a program that has no close button.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string logPath;

void note(const std::string& line)
{
    if (FILE* f = std::fopen(logPath.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

std::string encode(const char* s)
{
    std::string out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (std::isalnum(*p) || std::strchr("-_.~", *p)) {
            out += static_cast<char>(*p);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", *p);
            out += buf;
        }
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    logPath = argv[1];
    int count = 2;
    bool closable = true;
    std::string className = "PellixWindow";
    std::vector<const char*> rest;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--windows") == 0 && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--class") == 0 && i + 1 < argc)
            className = argv[++i];
        else if (std::strcmp(argv[i], "--no-close") == 0)
            closable = false;
        else
            rest.push_back(argv[i]);
    }
    if (FILE* f = std::fopen((logPath + ".args").c_str(), "w")) {
        for (const char* arg : rest)
            std::fprintf(f, "%s\n", encode(arg).c_str());
        std::fclose(f);
    }

    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 3;
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    const Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    const long pid = getpid();

    std::vector<Window> windows;
    for (int i = 0; i < count; ++i) {
        const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 40 + 30 * i, 40 + 30 * i, 200, 120, 0, 0,
                                             WhitePixel(dpy, DefaultScreen(dpy)));
        XClassHint hint{const_cast<char*>("pellix-window"), className.data()};
        XSetClassHint(dpy, w, &hint);
        XStoreName(dpy, w, ("Window Lab " + std::to_string(i)).c_str());
        XChangeProperty(dpy, w, pidAtom, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid),
                        1);
        if (closable)
            XSetWMProtocols(dpy, w, &deleteWindow, 1);
        XSelectInput(dpy, w, StructureNotifyMask);
        XMapWindow(dpy, w);
        windows.push_back(w);
    }
    // Wait until every window is shown, then take the focus as a new program does.
    for (int mapped = 0; mapped < count;) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type == MapNotify)
            ++mapped;
    }
    XSetInputFocus(dpy, windows.back(), RevertToParent, CurrentTime);
    XSync(dpy, False);
    note("ready");

    while (!windows.empty()) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        if (ev.type != ClientMessage || ev.xclient.message_type != protocols
            || static_cast<Atom>(ev.xclient.data.l[0]) != deleteWindow)
            continue;
        for (size_t i = 0; i < windows.size(); ++i) {
            if (windows[i] != ev.xclient.window)
                continue;
            // Index by creation order: names stay stable as windows go.
            char name[64] = {};
            char* stored = nullptr;
            if (XFetchName(dpy, windows[i], &stored) && stored) {
                std::snprintf(name, sizeof name, "%s", stored);
                XFree(stored);
            }
            note(std::string("delete ") + (std::strlen(name) > 11 ? name + 11 : "?"));
            XDestroyWindow(dpy, windows[i]);
            windows.erase(windows.begin() + static_cast<long>(i));
            break;
        }
        XSync(dpy, False);
    }
    note("bye");
    XCloseDisplay(dpy);
    return 0;
}
