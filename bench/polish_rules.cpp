// The polishing rules and the check of the model's answer, without a
// model: a dictation of about 3,200 words (clean lines and lines with
// sounds, stumbles, corrections, habits, numbers, names and quotations) is
// polished at each of the three levels, about 9,700 words in all, and every
// corrected line's tidy answer is checked against it.
//
// Then single long lines, each polished by the rules at every level and
// checked against a tidy answer: a line of 100,000 words, a run of 100,000
// marks, and runs of one pattern said 10,000 times ("the the", "Go, go.",
// "you know,", sounds between commas). Each must stay under 50 ms per 1,000
// words: the rules are linear in the line's length.
//
// Prints the time of each pass and the process's peak memory.
//
//   build/bench/polish_rules [passes]
#include "actions/Polish.h"
#include "platform/FakeScheduler.h"
#include "platform/LanguageModel.h"

#include <QFile>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

const QStringList kLines = {
    "Um, so we start the review at ten and, uh, finish by noon.",
    "I think, um, we should move the meeting to Thursday afternoon.",
    "The the shop on the corner closes at 6 pm on Sundays.",
    "Book the table for four, no wait, five people on Friday.",
    "I sent the invoice to Rowan, sorry, to Eliot yesterday.",
    "You know, I think she was, like, really calm about it.",
    "It's kind of a long story, you know.",
    "We built, we built the new page last week and it works.",
    "Call me on 555-555-0100 after 10:10, or on 555 555 1234.",
    "Update to version 1.1 today and ping 192.168.1.1 after.",
    "He served time in Sing Sing and had had enough of it.",
    "Dial nine nine nine if anything happens at night.",
    "She said \"the the\" twice and laughed about it.",
    "Come in in five minutes, the room is nearly ready.",
    "What it is is a problem we cannot fix this week.",
    "I met the boss, the boss was angry about the budget.",
    "Set the offset to -5 and never run rm -rf on the server.",
    "The film was so-so, a real no-no for the kids.",
    "Paint the door red, sorry, blue before the weekend.",
    "Take the second left, I mean, right after the church.",
    "Er ist heute nicht da, aber morgen kommt er wieder.",
    "Eu tenho um carro novo e um dia vou voltar.",
    "Det er fint i dag, og hun er her nå.",
    "Basically, we need more time and, um, a bigger team.",
    "If you know, you know, and it's kind of you to ask.",
    "There were, like, 40 people at the launch last night.",
    "So I, I, I think we, we should go home now.",
    "Take 2.5 mg, sorry, 2.5 ml twice a day with water.",
    "The quarterly numbers look good and the team is happy with them.",
    "Please remember to pick up milk, eggs, bread and coffee on the way home.",
    "We shipped the new onboarding flow last week and early numbers are good.",
    "The results look promising, although the sample size is still rather small.",
};

const std::pair<const char*, const char*> kTidied[] = {
    {"four, no wait, five", "five"}, {"Rowan, sorry, to Eliot", "Eliot"}, {"red, sorry, blue", "blue"},
    {"left, I mean, right", "right"}, {"2.5 mg, sorry, 2.5 ml", "2.5 ml"}, {", like, really", " really"},
    {"You know, I", "I"}, {"kind of a", "a"}, {", you know.", "."}, {"Basically, we", "We"},
    {"were, like, 40", "were, 40"},
};

long peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// A line of about `words` words built from the lines above.
QString manyWords(int words)
{
    QStringList out;
    int count = 0;
    for (int k = 0; count < words; ++k) {
        const QString& line = kLines[k % kLines.size()];
        out << line;
        count += int(line.split(u' ', Qt::SkipEmptyParts).size());
    }
    return out.join(u' ');
}

void longLines(platform::LanguageModel& model, platform::Scheduler& scheduler)
{
    struct Long {
        const char* name;
        QString line;
        QString answer; // a tidy answer to check, or empty
    };
    const Long lines[] = {
        {"100,000 words", manyWords(100000), {}},
        {"100,000 hyphens", QString(100000, u'-'), {}},
        {"100,000 marks", QStringLiteral("-.,;:!?()\"'").repeated(10000), {}},
        {"the the x 10,000", QStringLiteral("the the ").repeated(10000).trimmed(), {}},
        {"Open the the shop. x 10,000", QStringLiteral("Open the the shop. ").repeated(10000).trimmed(),
         QStringLiteral("Open the shop. ").repeated(10000).trimmed()},
        {"Go, go. x 10,000", QStringLiteral("Go, go. ").repeated(10000).trimmed(), {}},
        {"you know, x 10,000", QStringLiteral("you know, ").repeated(10000) + QStringLiteral("fine."), {}},
        {"It was, you know, fine. x 10,000", QStringLiteral("It was, you know, fine. ").repeated(10000).trimmed(),
         QStringLiteral("It was fine. ").repeated(10000).trimmed()},
        {"um, x 10,000", QStringLiteral("We went, um, ").repeated(10000) + QStringLiteral("home."), {}},
        {"four, no wait, five x 10,000", QStringLiteral("Book four, no wait, five seats. ").repeated(10000).trimmed(),
         QStringLiteral("Book five seats. ").repeated(10000).trimmed()},
    };
    using Clock = std::chrono::steady_clock;
    for (const Long& l : lines) {
        // a run of marks counts as words of six characters
        const int words = std::max<int>(int(Polish::rawTokens(l.line).size()), int(l.line.size() / 6));
        for (const Polish::Level level : {Polish::Level::light, Polish::Level::standard, Polish::Level::full}) {
            const auto start = Clock::now();
            const int typed = int(Polish::run(l.line, level, {model, scheduler}).line.size());
            bool accepted = false;
            if (!l.answer.isEmpty())
                accepted = Polish::accept(l.answer, l.line, level);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const double per = ms * 1000 / words;
            std::printf("%-34s %-8s %7d words %9.1f ms  %6.2f ms per 1,000 words%s%s (%d chars typed)\n", l.name,
                        qPrintable(Polish::rawValue(level)), words, ms, per, l.answer.isEmpty() ? "" : ", answer ",
                        l.answer.isEmpty() ? "" : (accepted ? "typed" : "refused"), typed);
            if (per > 50)
                std::printf("  over 50 ms per 1,000 words\n");
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    platform::UnavailableLanguageModel noModel;
    platform::FakeScheduler scheduler;
    QStringList dictation;
    int words = 0;
    while (words < 3200) {
        for (const QString& line : kLines) {
            dictation << line;
            words += int(line.split(u' ', Qt::SkipEmptyParts).size());
        }
    }
    using Clock = std::chrono::steady_clock;
    for (int pass = 0; pass < passes; ++pass) {
        const auto start = Clock::now();
        int typed = 0;
        for (const Polish::Level level : {Polish::Level::light, Polish::Level::standard, Polish::Level::full})
            for (const QString& line : dictation)
                typed += int(Polish::run(line, level, {noModel, scheduler}).line.size());
        const double rules = std::chrono::duration<double>(Clock::now() - start).count();

        const auto checkStart = Clock::now();
        int accepted = 0, checked = 0;
        for (const QString& line : dictation) {
            for (const Polish::Level level : {Polish::Level::standard, Polish::Level::full}) {
                if (!Polish::needsModel(line, level))
                    continue;
                // a tidy answer: the line without its corrections and habits
                QString answer = line;
                for (const auto& [said, tidied] : kTidied)
                    answer.replace(QString::fromUtf8(said), QString::fromUtf8(tidied));
                accepted += Polish::accept(answer, line, level);
                ++checked;
            }
        }
        const double check = std::chrono::duration<double>(Clock::now() - checkStart).count();
        std::printf("pass %d: rules %d words x 3 levels in %.3f s (%d chars typed); %d answers checked (%d typed) "
                    "in %.3f s; peak memory %ld kB\n",
                    pass + 1, words, rules, typed, checked, accepted, check, peakKilobytes());
    }
    longLines(noModel, scheduler);
    longLines(noModel, scheduler);
    return 0;
}
