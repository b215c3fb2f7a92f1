// Polishing time of the on-device language model: 10-, 30- and 60-word lines
// against a random-weight model with Qwen2.5-1.5B-Instruct's shapes and
// Q4_K_M quantisation, pre-warmed with the standard level's instructions and
// examples, as in a dictation. Random weights never stop by themselves, so
// each answer is held to the line's own length in tokens (a real answer is
// the line less a few words) and, separately, to the whole budget of half
// the line's characters plus 24 tokens. Prints p50 and p95 of each against
// the 2.5 s limit, and the memory with the model loaded.
//
// The threads of every call are the program's own choice, from the cores
// free at the time; --busy N keeps N other processes spinning meanwhile (on
// the CPUs given to the benchmark: two on four cores is half load).
//
// --threads N fixes the count instead, to compare the choice with it;
// --words N times only the lines of N words; --level NAME runs the library
// of that CPU level (haswell, skylakex, ...) instead of this computer's best,
// to see what a processor of that kind gets.
//
//   taskset -c 0-3 build/bench/language_model [--busy N] [--threads N] [--words N] [--level NAME] [runs] [model.gguf]
#include "BusyLoad.h"
#include "actions/LocalLanguageModel.h"
#include "actions/Polish.h"
#include "audio/Transcriber.h"
#include "llm/RandomModel.h"
#include "llm/pellix_llm.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

const QStringList kWords = QStringLiteral(
    "so I think we should book the table for four no wait five people on friday and then we can talk about "
    "the new page that we built last week because the team wants to ship it before the end of the month "
    "and I mean we really need more time to test it with the people who asked for it in the first place")
                               .split(u' ');

QString line(int words)
{
    QStringList out;
    for (int i = 0; i < words; ++i)
        out << kWords[i % kWords.size()];
    out[0][0] = out[0][0].toUpper();
    return out.join(u' ') + u'.';
}

// A line of /proc/self/status in KiB: VmRSS (all), RssFile (mapped from
// files, the model among them) or RssAnon (the process's own).
long statusKiB(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == name && status >> value)
            return value;
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int busy = 0;
    int fixedThreads = 0;
    int onlyWords = 0;
    QString level;
    while (argc > 2 && (std::string(argv[1]) == "--busy" || std::string(argv[1]) == "--threads" ||
                        std::string(argv[1]) == "--words" || std::string(argv[1]) == "--level")) {
        const std::string option = argv[1];
        if (option == "--level")
            level = QString::fromLocal8Bit(argv[2]);
        else
            (option == "--busy" ? busy : option == "--threads" ? fixedThreads : onlyWords) =
                std::max(0, std::atoi(argv[2]));
        argc -= 2;
        argv += 2;
    }
    const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;
    QTemporaryDir dir;
    std::string path = argc > 2 ? argv[2] : (dir.path() + QStringLiteral("/bench.gguf")).toStdString();
    if (argc <= 2) {
        std::vector<std::string> words;
        for (const QString& w : kWords)
            words.push_back(w.toLower().toStdString());
        std::printf("writing a random-weight model with Qwen2.5-1.5B's shapes...\n");
        if (const std::string error = RandomModel::write(path, RandomModel::qwen25_15b(), words); !error.empty()) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    const QString library = LocalLanguageModel::libraryIn(QStringLiteral(PELLIX_BUILD_DIR "/lib/pellix/engine"), level);
    if (library.isEmpty()) {
        std::fprintf(stderr, "no library for level %s\n", level.isEmpty() ? "of this computer" : qPrintable(level));
        return 1;
    }
    void* handle = dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "no library: %s\n", dlerror());
        return 1;
    }
    auto load = reinterpret_cast<decltype(&pellix_llm_load)>(dlsym(handle, "pellix_llm_load"));
    auto prewarm = reinterpret_cast<decltype(&pellix_llm_prewarm)>(dlsym(handle, "pellix_llm_prewarm"));
    auto generate = reinterpret_cast<decltype(&pellix_llm_generate)>(dlsym(handle, "pellix_llm_generate"));
    auto setThreads = reinterpret_cast<decltype(&pellix_llm_set_threads)>(dlsym(handle, "pellix_llm_set_threads"));
    const BusyLoad others(busy);
    std::vector<int> chosen;
    // As the program does before every call: as many threads as cores are free.
    const auto threadsNow = [&] {
        chosen.push_back(fixedThreads > 0 ? fixedThreads : Transcriber::threadCount());
        return chosen.back();
    };
    const long before = statusKiB("VmRSS:");
    const auto loadStart = std::chrono::steady_clock::now();
    pellix_llm* llm = load(path.c_str(), 4096, threadsNow());
    const double loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loadStart).count();
    if (!llm) {
        std::fprintf(stderr, "the model did not load\n");
        return 1;
    }

    // The standard level's session, as Polish gives it to the model.
    const auto session = Polish::session(Polish::Level::standard);
    std::vector<QByteArray> texts{session.instructions.toUtf8()};
    std::vector<pellix_llm_message> talk{{PELLIX_LLM_SYSTEM, nullptr}};
    for (const auto& pair : session.examples) {
        texts.push_back(pair.prompt.toUtf8());
        talk.push_back({PELLIX_LLM_USER, nullptr});
        texts.push_back(pair.response.toUtf8());
        talk.push_back({PELLIX_LLM_ASSISTANT, nullptr});
    }
    texts.push_back(QByteArray());
    talk.push_back({PELLIX_LLM_USER, nullptr});
    const auto bind = [&] {
        for (size_t i = 0; i < talk.size(); ++i)
            talk[i].text = texts[i].constData();
    };
    bind();
    const auto warmStart = std::chrono::steady_clock::now();
    setThreads(llm, threadsNow());
    prewarm(llm, talk.data(), int(talk.size()) - 1);
    const double warmSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - warmStart).count();
    std::printf("library %s, %d other processes spinning\nload %.2f s, pre-warming (instructions and 9 examples): %.2f s\n",
                QFile::encodeName(library).constData(), busy, loadSeconds, warmSeconds);

    std::vector<char> out(65536);
    for (int words : {10, 30, 60}) {
        if (onlyWords > 0 && words != onlyWords)
            continue;
        const QString text = line(words);
        texts.back() = text.toUtf8();
        bind();
        const int lineTokens = int(words * 1.25) + 2;
        const int budget = int(text.size()) / 2 + 24;
        const std::pair<const char*, int> kinds[] = {{"as long as the line", lineTokens}, {"whole budget", budget}};
        for (const auto& [name, tokens] : kinds) {
            std::vector<double> seconds;
            for (int r = 0; r < runs; ++r) {
                const auto start = std::chrono::steady_clock::now();
                setThreads(llm, threadsNow());
                const int n = generate(llm, talk.data(), int(talk.size()), nullptr, tokens, nullptr, out.data(),
                                       int(out.size()));
                seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
                if (n < 0) {
                    std::fprintf(stderr, "generation failed: %d\n", n);
                    return 1;
                }
            }
            std::printf("%2d words, %3d answer tokens (%s): p50 %.2f s, p95 %.2f s  [limit 2.5 s: %s]\n", words,
                        tokens, name, percentile(seconds, 0.5), percentile(seconds, 0.95),
                        percentile(seconds, 0.95) <= 2.5 ? "met" : "exceeded");
        }
    }
    std::sort(chosen.begin(), chosen.end());
    std::printf("threads chosen: %d to %d, median %d\n", chosen.front(), chosen.back(), chosen[chosen.size() / 2]);
    std::printf("memory: %.0f MB resident with the model loaded (%.0f MB mapped from files, %.0f MB of its own; "
                "%.0f MB before loading)\n",
                statusKiB("VmRSS:") / 1024.0, statusKiB("RssFile:") / 1024.0, statusKiB("RssAnon:") / 1024.0,
                before / 1024.0);
    return 0;
}
