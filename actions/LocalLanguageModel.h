// LocalLanguageModel: the on-device language model of this desktop, a small
// instruct model in GGUF run by our language-model library
// (libpellix-llm-<level>.so, over llama.cpp) in this process.
//
// Availability follows the model file: missing is notEnabled (the model has
// to be downloaded), being checked is notReady, and a file that fails its
// digest or will not load, or a computer without the library, is
// notEligible; a file that passed its digest is available, until it fails
// to load.
// The file is checked again whenever refresh() finds it changed.
//
// Memory: the model is loaded on the first request or pre-warming and let go
// after the idle time without use, or at once when setWanted(false) says
// neither polishing nor loose wording is on. Pre-warming, and every request,
// keep the evaluated instructions and examples in the library, so a request
// that begins the same way costs only its own tokens. Guided answers are
// held to their fields by a grammar (a JSON object, each field a string no
// longer than the prompt, listed values only where the field has them).
//
// Threading: availability() never blocks; every file check and library call
// runs on the serial queue "pellix.llm"; replies arrive on that queue,
// exactly once per request (an error when it was cancelled first). A
// cancelled request that is running stops within one token.
#pragma once

#include "platform/LanguageModel.h"
#include "platform/Scheduler.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class LocalLanguageModel final : public platform::LanguageModel {
public:
    struct Config {
        QString libraryDir;            // holds libpellix-llm-<level>.so
        QString modelPath;             // the GGUF file
        std::optional<QString> sha256; // its digest (lower-case hex); none: any GGUF file
        int threads = 4;
        // When set, asked before every call for the threads to use now
        // (the cores free at the time); `threads` is used at load otherwise.
        std::function<int()> threadsNow;
        int contextTokens = 4096;
        double idleSeconds = 120;
        // After the first pre-warm of a session without a schema
        // (polishing's), this line is answered in it with at most
        // trialTokens tokens and timed: lineSeconds(). Empty: never. Timed
        // once, or again at a later pre-warm while it was over the limit.
        QString trialLine;
        int trialTokens = 0;
        // A line's time limit: over it, the log says so and the line is
        // timed again, at most once in retrySeconds.
        double lineLimitSeconds = 0;
        double retrySeconds = 60;
    };

    explicit LocalLanguageModel(Config config, platform::Scheduler& scheduler = platform::Scheduler::shared());
    ~LocalLanguageModel() override;

    Availability availability() const override;
    RequestPtr respond(const Session& session, const QString& prompt, const Options& options, Done done) override;
    RequestPtr generate(const Session& session, const QString& prompt, const QList<Field>& schema,
                        const Options& options, Done done) override;
    void prewarm(const Session& session, const QList<Field>& schema = {}) override;
    std::optional<double> lineSeconds() const override;

    // Whether the model may be held in memory: false lets it go at once and
    // keeps pre-warming from loading it; requests still load it on demand.
    void setWanted(bool wanted);
    // Looks at the model file again, off the main thread (after a download
    // or a removal).
    void refresh();
    // Hears on the main thread when the availability changed.
    void setOnChange(std::function<void()> hook);
    // The diagnostic log ("llm: ..."), called on the queue.
    void setLog(std::function<void(const QString&)> hook);

    // The instruction sets the library's levels are built for, as this
    // processor and system offer them.
    enum CpuFeature : unsigned {
        sse42 = 1u << 0,
        avx = 1u << 1,
        f16c = 1u << 2,
        fma = 1u << 3,
        avx2 = 1u << 4,
        bmi2 = 1u << 5,
        avxvnni = 1u << 6,
        avx512 = 1u << 7, // F, CD, VL, DQ and BW
        avx512vbmi = 1u << 8,
        avx512vnni = 1u << 9,
        avx512bf16 = 1u << 10,
        amxtile = 1u << 11,
        amxint8 = 1u << 12,
    };
    static unsigned cpuFeatures();
    // ggml's x86-64 levels, the ones the library is built for.
    static QStringList levels();
    // The best of the built levels a processor with these features runs, as
    // ggml scores them; empty when none.
    static QString bestLevel(unsigned features, const QStringList& built);
    // The library for this CPU's best level in a folder (or for the named
    // level, to compare levels), or empty.
    static QString libraryIn(const QString& dir, const QString& level = {});
    // A GBNF grammar for a JSON object of the fields, in order, each string
    // at most maxChars characters long (0, or more than 1,000: any length).
    static QString grammar(const QList<Field>& schema, int maxChars = 0);

    bool loadedForTesting() const;
    // Waits until every queued check and request has run.
    void drainForTesting();

    struct State;

private:
    RequestPtr enqueue(const Session& session, const QString& prompt, const QList<Field>& schema,
                       const Options& options, Done done);

    std::shared_ptr<State> state_;
};
