// PausedChild: a forked copy of the test that sets something up, says so and
// waits to be ended: for what another process must hold (a socket, a port)
// while the test looks at it from here. The setup runs in the child of a
// process with threads, so it makes system calls only.
//
//   testing_support::PausedChild other([&] { return dial(port) >= 0; });
//   ASSERT_TRUE(other.ready());
//   ... other.pid() holds its connection ...
//   other.end();  // or when it goes out of scope
#pragma once

#include <csignal>
#include <functional>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

class PausedChild {
public:
    explicit PausedChild(const std::function<bool()>& setUp)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (!setUp())
                ::_exit(1);
            (void)!::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        ready_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~PausedChild() { end(); }
    PausedChild(const PausedChild&) = delete;
    PausedChild& operator=(const PausedChild&) = delete;

    // Its setup went through and it is waiting.
    bool ready() const { return ready_; }
    pid_t pid() const { return pid_; }
    // Ends it and waits until it is gone, with all it held.
    void end()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace testing_support
