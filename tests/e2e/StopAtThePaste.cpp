#include "StopAtThePaste.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <csignal>

#include <poll.h>

namespace testing_e2e {

struct StopAtThePaste::Display {
    ::Display* x = nullptr;
    int notify = -1;
    ~Display()
    {
        if (x)
            XCloseDisplay(x);
    }
};

StopAtThePaste::StopAtThePaste(qint64 pid) : pid_(pid), display_(std::make_unique<Display>())
{
    display_->x = XOpenDisplay(nullptr);
    int events = 0;
    int errors = 0;
    if (!display_->x || !XFixesQueryExtension(display_->x, &events, &errors))
        return;
    display_->notify = events + XFixesSelectionNotify;
    XFixesSelectSelectionInput(display_->x, DefaultRootWindow(display_->x),
                               XInternAtom(display_->x, "CLIPBOARD", False), XFixesSetSelectionOwnerNotifyMask);
    XSync(display_->x, False);
    watch_ = std::thread([this] { watch(); });
}

StopAtThePaste::~StopAtThePaste()
{
    done_ = true;
    if (watch_.joinable())
        watch_.join();
}

void StopAtThePaste::watch()
{
    // Woken by the server's report itself: a program that polled would let
    // the stopped one read its chord first.
    ::Display* x = display_->x;
    const int fd = ConnectionNumber(x);
    while (!done_) {
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == display_->notify) {
                ::kill(pid_t(pid_), SIGSTOP);
                stopped_ = true;
                return;
            }
        }
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 20);
    }
}

} // namespace testing_e2e
