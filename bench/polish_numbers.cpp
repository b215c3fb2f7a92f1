// What polishing adds to the time from the end of speech to typed text, for
// clean lines that hold numbers, times, addresses and versions ("1.1",
// "10:10", "192.168.1.1"), at the standard and full levels, with the model
// loaded but slow: it never answers within a line's 2.5 s, as on a processor
// where a line takes it longer than that. A clean line must not be sent to
// the model, so it is typed at once; a line that still holds a corrected
// wrong start is timed beside them and waits out the limit.
//
// Prints, per kind of line, how many lines were sent to the model and the
// p50, p95 and longest time of Polish::run.
//
//   build/bench/polish_numbers [runs]
#include "actions/Polish.h"
#include "platform/FakeScheduler.h"
#include "platform/LanguageModel.h"

#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Loaded, but never answers in time: every request is cancelled at the limit.
class SlowModel final : public platform::LanguageModel {
public:
    std::atomic<int> asked{0};

    Availability availability() const override { return Availability::available; }
    RequestPtr respond(const Session&, const QString&, const Options&, Done) override
    {
        ++asked;
        return std::make_shared<Never>();
    }
    RequestPtr generate(const Session&, const QString&, const QList<Field>&, const Options&, Done) override
    {
        ++asked;
        return std::make_shared<Never>();
    }
    void prewarm(const Session&, const QList<Field>& = {}) override {}

private:
    struct Never final : Request {
        void cancel() override {}
    };
};

const QStringList kClean = {
    "Update to version 1.1 today.",
    "The server is at 192.168.1.1 on port 8080.",
    "Call me on 555-555-0100 after 10:10.",
    "Take 2.5 mg twice a day with water.",
    "The meeting moved to 10:10 on 2026-12-17.",
    "Version 1.1.1 fixes the login bug for 10.0.0.1 users.",
    "Pay 1,000 dollars by the 12th.",
    "We met at 10:10 and left at 11:11.",
    "Dial 1 1 2 if anything happens.",
    "The PIN is 1 1 2 2 and the code is 4.4.4.",
};

const QString kMessy = QStringLiteral("Book the table for four, no wait, five people at 10:10.");

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void report(const char* name, const std::vector<double>& ms, int lines, int asked)
{
    std::printf("%-24s lines %4d  sent to model %4d  p50 %9.4f ms  p95 %9.4f ms  max %9.4f ms\n", name, lines,
                asked, percentile(ms, 0.5), percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()));
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    SlowModel model;
    platform::FakeScheduler scheduler;
    using Clock = std::chrono::steady_clock;
    const auto time = [&](const QString& line, Polish::Level level) {
        const auto start = Clock::now();
        const QString typed = Polish::run(line, level, {model, scheduler}).line;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (typed.isEmpty())
            std::abort();
        return ms;
    };

    for (const Polish::Level level : {Polish::Level::standard, Polish::Level::full}) {
        const QString name = Polish::rawValue(level);
        std::vector<double> clean;
        const int before = model.asked;
        for (int r = 0; r < runs; ++r)
            for (const QString& line : kClean)
                clean.push_back(time(line, level));
        report(qPrintable(name + QStringLiteral(", clean")), clean, int(clean.size()), model.asked - before);

        // Three are enough to show the wait: each takes the whole limit.
        std::vector<double> messy;
        const int messyBefore = model.asked;
        for (int r = 0; r < 3; ++r)
            messy.push_back(time(kMessy, level));
        report(qPrintable(name + QStringLiteral(", corrected")), messy, int(messy.size()), model.asked - messyBefore);
    }
    return 0;
}
