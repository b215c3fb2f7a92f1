// pellix-accessible-find PID NAME: where the control of that process with
// that accessible name is on the screen, read over the accessibility bus, as
// one line "x y width height enabled checked"; exit status 1 when no such
// control is showing. A program of its own, so the test that asks never
// answers the bus while it waits on the program it asks about.
#include "AtspiTree.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pellix-accessible-find PID NAME\n");
        return 2;
    }
    atspi_init();
    const auto control = testing_desktop::findAccessible(std::atoll(argv[1]), QString::fromUtf8(argv[2]));
    if (!control)
        return 1;
    const QRect& r = control->onScreen;
    std::printf("%d %d %d %d %d %d\n", r.x(), r.y(), r.width(), r.height(), int(control->enabled), int(control->checked));
    return 0;
}
