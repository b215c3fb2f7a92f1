// A stand-in for whisper.cpp's whisper-cli, for tests of the command-line
// fallback. Environment:
//   PELLIX_FAKE_CLI_LOG     a file that gets every argument, one per line
//                           (after a line "args <count>"), then
//                           "LD_LIBRARY_PATH=<value>".
//   PELLIX_FAKE_CLI_OUTPUT  a file copied to standard output.
//   PELLIX_FAKE_CLI_STATUS  the exit status (default 0).
//   PELLIX_FAKE_CLI_HANG    when set, waits for a signal instead of exiting;
//                           "deaf" also ignores SIGTERM.
//   PELLIX_FAKE_CLI_PID     a file that gets a line with its process id once it
//                           runs (appended: several runs, several lines).
// It also writes a line to standard error, which callers must discard.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (const char* log = std::getenv("PELLIX_FAKE_CLI_LOG"); log != nullptr && *log != '\0') {
        std::ofstream out(log, std::ios::trunc);
        out << "args " << argc - 1 << '\n';
        for (int i = 1; i < argc; ++i)
            out << argv[i] << '\n';
        const char* lib = std::getenv("LD_LIBRARY_PATH");
        out << "LD_LIBRARY_PATH=" << (lib ? lib : "") << '\n';
    }
    if (const char* pidFile = std::getenv("PELLIX_FAKE_CLI_PID"); pidFile != nullptr && *pidFile != '\0') {
        // One write of one short line, so runs side by side never mix theirs.
        const std::string line = std::to_string(getpid()) + '\n';
        const int fd = open(pidFile, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ssize_t written = write(fd, line.data(), line.size());
            (void)written;
            close(fd);
        }
    }
    std::cerr << "whisper_init_from_file: loading model\n";
    if (const char* text = std::getenv("PELLIX_FAKE_CLI_OUTPUT"); text != nullptr && *text != '\0') {
        std::ifstream in(text, std::ios::binary);
        std::cout << in.rdbuf();
        std::cout.flush();
    }
    if (const char* hang = std::getenv("PELLIX_FAKE_CLI_HANG"); hang != nullptr) {
        if (std::string(hang) == "deaf")
            std::signal(SIGTERM, SIG_IGN);
        for (;;)
            pause();
    }
    const char* status = std::getenv("PELLIX_FAKE_CLI_STATUS");
    return status ? std::atoi(status) : 0;
}
