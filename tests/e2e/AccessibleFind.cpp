// pellix-accessible-find PID NAME: where the control of that process with
// that accessible name is on the screen, read over the accessibility bus, as
// one line "x y width height enabled checked focused"; exit status 1 when no such
// control is showing.
// pellix-accessible-find PID --document: the whole text of the process's
// first showing editable multi-line text (an editor's document), as it is;
// exit status 1 when it has none or does not answer.
// A program of its own, so the test that asks never answers the bus while
// it waits on the program it asks about.
#include "AtspiTree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: pellix-accessible-find PID NAME|--document\n");
        return 2;
    }
    atspi_init();
    // A stopped program is told from a slow one within a few seconds.
    atspi_set_timeout(4000, 4000);
    const qint64 pid = std::atoll(argv[1]);
    if (std::strcmp(argv[2], "--document") == 0) {
        const auto text = testing_desktop::documentText(pid);
        if (!text)
            return 1;
        const QByteArray bytes = text->toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        return 0;
    }
    const auto control = testing_desktop::findAccessible(pid, QString::fromUtf8(argv[2]));
    if (!control)
        return 1;
    const QRect& r = control->onScreen;
    std::printf("%d %d %d %d %d %d %d\n", r.x(), r.y(), r.width(), r.height(), int(control->enabled),
                int(control->checked), int(control->focused));
    return 0;
}
