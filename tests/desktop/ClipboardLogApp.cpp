// A clipboard owner that writes down every request other programs make of
// it, to record how real programs paste. It owns CLIPBOARD and PRIMARY and is
// driven over its standard input, one command a line:
//
//   answer <text>   -> ok   (text targets get text; the list of targets names them)
//   refuse          -> ok   (the list of targets is given, every other target refused)
//   silent          -> ok   (nothing is answered at all)
//   take            -> ok   (takes both selections again, with the server's time now)
//   mark <word>     -> ok   (a line "mark <word>" in the log, to tell the steps apart)
//   quit
//
// The log goes to standard error, one line a request and one a press (of a
// key, by its name, or a pointer button 1-3; from any device, XTEST too):
//
//   ask <selection> <target> time=<t|current> window=<requestor> client=<n> property=<name> -> given|refused|unanswered
//   press <key name>|button<n> <t>
//
// Requestor windows and clients are numbered in order of their first request
// (client: the X connection the window belongs to), so logs of separate runs
// compare line by line; t is the server time in ms after the first request
// or press logged ("current": the request names no time, CurrentTime).
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

Display* dpy = nullptr;
Window window = None;
std::map<unsigned long, int> windows, clients;
bool started = false;
Time origin = 0;

std::string name(Atom a)
{
    if (a == None)
        return "None";
    char* text = XGetAtomName(dpy, a);
    std::string out = text ? text : "?";
    if (text)
        XFree(text);
    return out;
}

int numberOf(std::map<unsigned long, int>& seen, unsigned long id)
{
    return seen.emplace(id, int(seen.size()) + 1).first->second;
}

// Times are logged from the first one seen, so runs compare.
long since(Time t)
{
    if (!started) {
        started = true;
        origin = t;
    }
    return long(t - origin);
}

Time serverTime()
{
    const Atom stamp = XInternAtom(dpy, "PELLIX_LOG_TIME", False);
    XChangeProperty(dpy, window, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event;
    XWindowEvent(dpy, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

void take()
{
    const Time now = serverTime();
    XSetSelectionOwner(dpy, XInternAtom(dpy, "CLIPBOARD", False), window, now);
    XSetSelectionOwner(dpy, XA_PRIMARY, window, now);
    XFlush(dpy);
}

} // namespace

int main()
{
    dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        std::fprintf(stderr, "no display\n");
        return 1;
    }
    window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy, window, PropertyChangeMask);
    int opcode = 0, event0 = 0, error0 = 0;
    if (XQueryExtension(dpy, "XInputExtension", &opcode, &event0, &error0)) {
        int major = 2, minor = 2; // raw events past other clients' grabs (a menu's)
        XIQueryVersion(dpy, &major, &minor);
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawButtonPress);
        XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
        XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1);
    }
    take();
    const unsigned long idMask = 0x1fffff; // the server's resource id mask on every X.Org server
    std::string mode = "refuse", text;
    std::string pending;
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (!XPending(dpy))
            poll(fds, 2, -1);
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char chunk[4096];
            const ssize_t n = read(STDIN_FILENO, chunk, sizeof chunk);
            if (n <= 0)
                return 0;
            pending.append(chunk, size_t(n));
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                const std::string cmd = line.substr(0, line.find(' '));
                const std::string arg = line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
                if (cmd == "answer") {
                    mode = "answer";
                    text = arg;
                } else if (cmd == "refuse" || cmd == "silent") {
                    mode = cmd;
                } else if (cmd == "take") {
                    take();
                } else if (cmd == "mark") {
                    std::fprintf(stderr, "mark %s\n", arg.c_str());
                } else if (cmd == "quit") {
                    return 0;
                }
                std::printf("ok\n");
                std::fflush(stdout);
            }
            fds[1].revents = 0;
        }
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == GenericEvent && ev.xcookie.extension == opcode && XGetEventData(dpy, &ev.xcookie)) {
                const auto* raw = static_cast<const XIRawEvent*>(ev.xcookie.data);
                const unsigned code = unsigned(raw->detail);
                if (ev.xcookie.evtype == XI_RawKeyPress) {
                    const char* key = XKeysymToString(XkbKeycodeToKeysym(dpy, KeyCode(code), 0, 0));
                    std::fprintf(stderr, "press %s %ld\n", key ? key : "?", since(raw->time));
                } else if (code >= 1 && code <= 3) {
                    std::fprintf(stderr, "press button%u %ld\n", code, since(raw->time));
                }
                XFreeEventData(dpy, &ev.xcookie);
                continue;
            }
            if (ev.type != SelectionRequest)
                continue;
            const XSelectionRequestEvent& r = ev.xselectionrequest;
            const std::string target = name(r.target);
            const Atom property = r.property == None ? r.target : r.property;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            reply.property = None;
            const char* outcome = "refused";
            if (mode == "silent") {
                outcome = "unanswered";
            } else if (target == "TARGETS") {
                std::vector<Atom> list;
                for (const char* t : {"TARGETS", "UTF8_STRING", "STRING", "TEXT", "text/plain;charset=utf-8", "text/plain"})
                    list.push_back(XInternAtom(dpy, t, False));
                XChangeProperty(dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), int(list.size()));
                reply.property = property;
                outcome = "given";
            } else if (mode == "answer"
                       && (target == "UTF8_STRING" || target == "STRING" || target == "TEXT"
                           || target.rfind("text/plain", 0) == 0)) {
                const Atom type = target == "TEXT" ? XInternAtom(dpy, "UTF8_STRING", False) : r.target;
                XChangeProperty(dpy, r.requestor, property, type, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
                reply.property = property;
                outcome = "given";
            }
            const std::string t = r.time == CurrentTime ? "current" : std::to_string(since(r.time));
            std::fprintf(stderr, "ask %s %s time=%s window=%d client=%d property=%s -> %s\n",
                         r.selection == XA_PRIMARY ? "PRIMARY" : "CLIPBOARD", target.c_str(), t.c_str(),
                         numberOf(windows, r.requestor), numberOf(clients, r.requestor & ~idMask),
                         name(r.property).c_str(), outcome);
            if (mode != "silent") {
                XSendEvent(dpy, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                XFlush(dpy);
            }
        }
    }
}
