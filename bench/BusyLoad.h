// BusyLoad: other programs keeping the processor busy, for the benchmarks
// that measure the engines on a busy computer. Each is a process spinning
// at normal priority on the CPUs this process may use, with no CPU of its
// own; they die with the benchmark.
#pragma once

#include <csignal>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

class BusyLoad {
public:
    explicit BusyLoad(int processes)
    {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;)
                    __asm__ volatile("");  // spins, and is never optimised away
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
        usleep(300'000);  // let the scheduler spread them
    }
    ~BusyLoad()
    {
        for (const pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (const pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::vector<pid_t> pids_;
};
