// pellix-resgen: makes the program's sound files and spoken-line clips at
// build time.
//
//   pellix-resgen sounds <folder>                 every named sound, <Name>.wav
//   pellix-resgen voice <sentence list> <folder>  voice/{female,male}/<hash>.wav
//
// Both write 16-bit PCM WAV (what the player accepts). The voice mode is
// incremental: it records only the sentences that have no clip yet, drops
// clips of sentences no longer listed, and starts the speech synthesiser
// directly (never through a shell), several at a time.
#include "platform/Wav.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// ---- WAV writing ---------------------------------------------------------

void put16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}

bool writeAtomically(const fs::path& path, const std::string& bytes)
{
    const fs::path tmp = path.string() + ".part";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        if (!f.write(bytes.data(), std::streamsize(bytes.size())))
            return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return !ec;
}

bool writeWav(const fs::path& path, const std::vector<double>& samples)
{
    std::string pcm;
    pcm.reserve(samples.size() * 2);
    for (double s : samples) {
        const double c = std::clamp(s, -1.0, 1.0);
        put16(pcm, uint16_t(int16_t(std::lround(c * 32000.0))));
    }
    const auto header = wav::header(kRate, 1, pcm.size());
    std::string out(header.begin(), header.end());
    out += pcm;
    return writeAtomically(path, out);
}

// ---- Sound synthesis -----------------------------------------------------

using Voice = std::function<double(double t)>; // t in seconds → sample

std::vector<double> render(double seconds, const Voice& voice)
{
    const size_t n = size_t(seconds * kRate);
    std::vector<double> out(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // 3 ms fades at both ends keep every sound free of clicks.
        const double edge = std::min({1.0, t / 0.003, (seconds - t) / 0.003});
        out[i] = voice(t) * edge;
    }
    return out;
}

double bell(double t, double freq, double decay)
{
    return std::sin(2 * kPi * freq * t) * std::exp(-t * decay);
}

struct SoundRecipe {
    const char* name;
    double seconds;
    Voice voice;
};

std::vector<SoundRecipe> sounds()
{
    auto noise = std::make_shared<std::mt19937>(7);
    auto lowpassed = std::make_shared<double>(0.0);
    return {
        {"Tink", 0.18, [](double t) { return 0.6 * bell(t, 2800, 30) + 0.25 * bell(t, 5600, 45); }},
        {"Pop", 0.12, [](double t) {
             const double f = 900 - 4500 * t; // falling chirp
             return 0.8 * std::sin(2 * kPi * f * t) * std::exp(-t * 28);
         }},
        {"Ping", 0.5, [](double t) { return 0.6 * bell(t, 1600, 9) + 0.15 * bell(t, 3200, 14); }},
        {"Glass", 0.7, [](double t) {
             return 0.35 * bell(t, 1500, 6) + 0.25 * bell(t, 2260, 8) + 0.2 * bell(t, 3010, 10);
         }},
        {"Funk", 0.42, [](double t) {
             const double f = t < 0.16 ? 233 : 175;
             const double local = t < 0.16 ? t : t - 0.16;
             const double s = std::sin(2 * kPi * f * t);
             return 0.55 * std::tanh(3 * s) * std::exp(-local * 7);
         }},
        {"Basso", 0.62, [](double t) {
             double s = 0;
             for (int h = 1; h <= 5; ++h)
                 s += std::sin(2 * kPi * 110 * h * t) / h;
             return 0.45 * s * std::exp(-t * 4.5);
         }},
        {"Purr", 0.55, [](double t) {
             const double tremolo = 0.5 + 0.5 * std::sin(2 * kPi * 28 * t);
             return 0.6 * std::sin(2 * kPi * 180 * t) * tremolo * std::min(1.0, (0.55 - t) * 6);
         }},
        {"Blow", 0.6, [noise, lowpassed](double t) {
             std::uniform_real_distribution<double> d(-1, 1);
             *lowpassed += 0.08 * (d(*noise) - *lowpassed);
             return 2.2 * *lowpassed * std::sin(kPi * t / 0.6);
         }},
        {"Bottle", 0.45, [](double t) {
             const double vibrato = 6 * std::sin(2 * kPi * 5 * t);
             return 0.6 * std::sin(2 * kPi * (520 + vibrato) * t) * std::sin(kPi * t / 0.45);
         }},
        {"Frog", 0.36, [](double t) {
             const double gate = std::fmod(t, 0.18) < 0.11 ? 1.0 : 0.0;
             const double s = std::sin(2 * kPi * 150 * t) + 0.5 * std::sin(2 * kPi * 300 * t);
             return 0.45 * std::tanh(2 * s) * gate;
         }},
        {"Hero", 1.2, [](double t) {
             static const double notes[] = {523.25, 659.25, 783.99, 1046.5};
             const int i = std::min(3, int(t / 0.18));
             const double local = t - 0.18 * i;
             return 0.5 * bell(local, notes[i], i == 3 ? 3.0 : 9.0);
         }},
        {"Morse", 0.5, [](double t) {
             // dit, dah, dit
             const bool on = (t < 0.06) || (t > 0.12 && t < 0.30) || (t > 0.36 && t < 0.42);
             return on ? 0.5 * std::sin(2 * kPi * 700 * t) : 0.0;
         }},
        {"Submarine", 1.0, [](double t) {
             const double echo = t > 0.35 ? 0.35 * bell(t - 0.35, 900, 5) : 0.0;
             return 0.55 * bell(t, 900, 5) + echo;
         }},
    };
}

int makeSounds(const fs::path& folder)
{
    fs::create_directories(folder);
    for (const SoundRecipe& r : sounds()) {
        if (!writeWav(folder / (std::string(r.name) + ".wav"), render(r.seconds, r.voice))) {
            std::cerr << "pellix-resgen: cannot write " << r.name << "\n";
            return 1;
        }
    }
    return 0;
}

// ---- Spoken lines --------------------------------------------------------

// The clip name of a sentence: 64-bit FNV-1a of its UTF-8 bytes.
std::string clipName(const std::string& line)
{
    uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : line) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

struct Speaker {
    const char* folder;
    const char* espeakVoice;
};
const Speaker kSpeakers[] = {{"female", "en-us+f3"}, {"male", "en-us+m3"}};
// Changing how clips are made re-records them all.
const char* kRecipe = "espeak-ng -s 165 en-us+f3/en-us+m3 v1\n";

std::vector<std::string> readSentences(const fs::path& list)
{
    std::ifstream f(list, std::ios::binary);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        out.push_back(line);
    }
    return out;
}

struct Job {
    std::string sentence;
    std::string voice;
    fs::path target;
};

pid_t startJob(const Job& job)
{
    const std::string part = job.target.string() + ".part";
    std::vector<std::string> args = {"espeak-ng", "-s", "165", "-v", job.voice, "-w", part, "--", job.sentence};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    return pid;
}

int makeVoice(const fs::path& list, const fs::path& folder)
{
    const std::vector<std::string> sentences = readSentences(list);
    if (sentences.empty()) {
        std::cerr << "pellix-resgen: no sentences in " << list << "\n";
        return 1;
    }
    const fs::path recipeFile = folder / "recipe.txt";
    std::string oldRecipe;
    {
        std::ifstream f(recipeFile);
        std::getline(f, oldRecipe, '\0');
    }
    const bool freshRecipe = oldRecipe != kRecipe;

    std::vector<Job> jobs;
    for (const Speaker& s : kSpeakers) {
        const fs::path dir = folder / s.folder;
        fs::create_directories(dir);
        std::set<std::string> wanted;
        for (const std::string& sentence : sentences) {
            const std::string file = clipName(sentence) + ".wav";
            wanted.insert(file);
            const fs::path target = dir / file;
            if (freshRecipe || !fs::exists(target))
                jobs.push_back({sentence, s.espeakVoice, target});
        }
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (!wanted.count(entry.path().filename().string()))
                fs::remove(entry.path());
        }
    }

    const unsigned parallel = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::map<pid_t, Job> running;
    size_t next = 0;
    int failures = 0;
    while (next < jobs.size() || !running.empty()) {
        while (next < jobs.size() && running.size() < parallel) {
            const pid_t pid = startJob(jobs[next]);
            if (pid < 0) {
                std::cerr << "pellix-resgen: cannot start espeak-ng\n";
                return 1;
            }
            running.emplace(pid, jobs[next++]);
        }
        int status = 0;
        const pid_t done = ::waitpid(-1, &status, 0);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        auto it = running.find(done);
        if (it == running.end())
            continue;
        const fs::path part = it->second.target.string() + ".part";
        std::error_code ec;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && fs::file_size(part, ec) > 44)
            fs::rename(part, it->second.target, ec);
        else
            ec = std::make_error_code(std::errc::io_error);
        if (ec) {
            std::cerr << "pellix-resgen: no clip for \"" << it->second.sentence << "\"\n";
            fs::remove(part, ec);
            ++failures;
        }
        running.erase(it);
    }
    if (failures)
        return 1;
    std::ofstream(recipeFile, std::ios::trunc) << kRecipe;
    if (!jobs.empty())
        std::cout << "pellix-resgen: recorded " << jobs.size() << " clips\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "sounds")
        return makeSounds(args[1]);
    if (args.size() == 3 && args[0] == "voice")
        return makeVoice(args[1], args[2]);
    std::cerr << "usage: pellix-resgen sounds <folder> | voice <sentence list> <folder>\n";
    return 2;
}
