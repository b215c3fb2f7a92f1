#include "actions/LocalLanguageModel.h"

#include "audio/FreeCores.h"
#include "audio/ModelDownloads.h"
#include "audio/ModelFiles.h"
#include "llm/pellix_llm.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <cpuid.h>
#include <malloc.h>
#include <dlfcn.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Availability = platform::LanguageModel::Availability;

constexpr int kOutputCapacity = 65536;

struct Library {
    decltype(&pellix_llm_load) load = nullptr;
    decltype(&pellix_llm_prewarm) prewarm = nullptr;
    decltype(&pellix_llm_generate) generate = nullptr;
    decltype(&pellix_llm_set_threads) setThreads = nullptr;
    decltype(&pellix_llm_free) free = nullptr;
};

// One conversation in the library's terms; the texts live as long as this.
struct Conversation {
    std::vector<QByteArray> texts;
    std::vector<pellix_llm_message> messages;

    void add(int role, const QString& text)
    {
        texts.push_back(text.toUtf8());
        messages.push_back({role, nullptr});
    }
    const pellix_llm_message* data()
    {
        for (size_t i = 0; i < messages.size(); ++i)
            messages[i].text = texts[i].constData();
        return messages.data();
    }
    int size() const { return static_cast<int>(messages.size()); }
};

QString quoted(const QString& value)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : value) {
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out + u'"';
}

// How a guided answer is to be written, told to the model with the
// instructions; the grammar holds it to that.
QString schemaText(const QList<platform::LanguageModel::Field>& schema)
{
    QStringList fields;
    for (const auto& field : schema) {
        QString line = QStringLiteral("\"%1\": %2").arg(field.name, field.description);
        if (!field.anyOf.isEmpty()) {
            QStringList values;
            for (const QString& v : field.anyOf)
                values << quoted(v);
            line += QStringLiteral(" (one of %1)").arg(values.join(QStringLiteral(", ")));
        }
        fields << line;
    }
    return QStringLiteral("Answer with one JSON object with these string fields, in this order: ") +
           fields.join(QStringLiteral("; ")) + u'.';
}

// A conversation's opening: the instructions (with how a guided answer is
// written) and the examples, laid out the same for a pre-warm and a request
// so the request finds the pre-warmed state.
Conversation opening(const platform::LanguageModel::Session& session,
                     const QList<platform::LanguageModel::Field>& schema)
{
    Conversation talk;
    talk.add(PELLIX_LLM_SYSTEM, schema.isEmpty() ? session.instructions
                                                 : session.instructions + u'\n' + schemaText(schema));
    for (const auto& pair : session.examples) {
        talk.add(PELLIX_LLM_USER, pair.prompt);
        talk.add(PELLIX_LLM_ASSISTANT, pair.response);
    }
    return talk;
}

struct Pending final : platform::LanguageModel::Request {
    int stop = 0; // read by the library from its thread
    void cancel() override { __atomic_store_n(&stop, 1, __ATOMIC_RELAXED); }
    bool cancelled() const { return __atomic_load_n(&stop, __ATOMIC_RELAXED) != 0; }
};

} // namespace

struct LocalLanguageModel::State {
    Config config;
    platform::Scheduler* scheduler = nullptr;
    platform::QueuePtr queue;
    std::atomic<int> availability{static_cast<int>(Availability::notReady)};
    std::atomic<bool> wanted{true};
    std::atomic<quint64> uses{0};
    std::atomic<double> lineSeconds{-1}; // below zero: not measured
    bool triedLine = false;              // the queue's own
    double triedAt = 0;                  // the scheduler's uptime then

    std::mutex hooks; // guards the two hooks
    std::function<void()> onChange;
    std::function<void(const QString&)> log;

    // The queue's own.
    bool triedLibrary = false;
    std::optional<Library> library;
    pellix_llm* llm = nullptr;
    QString checkedFile; // size and time of the file that passed its check

    void say(const QString& line)
    {
        std::function<void(const QString&)> hook;
        {
            std::lock_guard guard(hooks);
            hook = log;
        }
        if (hook)
            hook(QStringLiteral("llm: ") + line);
    }

    void set(Availability a)
    {
        if (availability.exchange(static_cast<int>(a)) == static_cast<int>(a))
            return;
        changed();
    }

    // Tells the main thread that what the model can do changed.
    void changed()
    {
        std::weak_ptr<State> weak = self;
        scheduler->onMain([weak] {
            if (const auto state = weak.lock()) {
                std::function<void()> hook;
                {
                    std::lock_guard guard(state->hooks);
                    hook = state->onChange;
                }
                if (hook)
                    hook();
            }
        });
    }

    bool openLibrary()
    {
        if (triedLibrary)
            return library.has_value();
        triedLibrary = true;
        const QString path = libraryIn(config.libraryDir);
        void* handle = path.isEmpty() ? nullptr : dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            say(QStringLiteral("no language-model library for this computer in %1").arg(config.libraryDir));
            return false;
        }
        Library l;
        l.load = reinterpret_cast<decltype(l.load)>(dlsym(handle, "pellix_llm_load"));
        l.prewarm = reinterpret_cast<decltype(l.prewarm)>(dlsym(handle, "pellix_llm_prewarm"));
        l.generate = reinterpret_cast<decltype(l.generate)>(dlsym(handle, "pellix_llm_generate"));
        l.setThreads = reinterpret_cast<decltype(l.setThreads)>(dlsym(handle, "pellix_llm_set_threads"));
        l.free = reinterpret_cast<decltype(l.free)>(dlsym(handle, "pellix_llm_free"));
        if (!l.load || !l.prewarm || !l.generate || !l.setThreads || !l.free) {
            say(QStringLiteral("%1 lacks its functions").arg(QFileInfo(path).fileName()));
            return false;
        }
        // The library stays mapped for the life of the process.
        library = l;
        return true;
    }

    bool ensureLoaded()
    {
        if (llm)
            return true;
        if (!openLibrary())
            return false;
        QElapsedTimer timer;
        timer.start();
        llm = library->load(QFile::encodeName(config.modelPath).constData(), config.contextTokens, threadsNow());
        if (!llm) {
            say(QStringLiteral("%1 did not load").arg(QFileInfo(config.modelPath).fileName()));
            return false;
        }
        say(QStringLiteral("loaded %1 in %2 ms").arg(QFileInfo(config.modelPath).fileName()).arg(timer.elapsed()));
        return true;
    }

    // Answers the trial line in a pre-warmed opening, so what a line costs
    // here is known before the first line waits for it. Once, unless it was
    // over the limit: then again at a later pre-warm (not more often than
    // the retry time), so a model slow on a busy moment is waited for again
    // once it answers in time. A second try stops at the limit, which is all
    // it needs to tell.
    void timeLine(Conversation talk)
    {
        if (config.trialLine.isEmpty() || !llm)
            return;
        const bool over = config.lineLimitSeconds > 0 && lineSeconds > config.lineLimitSeconds;
        if (triedLine && (!over || scheduler->uptime() - triedAt < config.retrySeconds))
            return;
        const bool again = std::exchange(triedLine, true);
        triedAt = scheduler->uptime();
        talk.add(PELLIX_LLM_USER, config.trialLine);
        QByteArray out(kOutputCapacity, '\0');
        const auto cut = std::make_shared<Pending>();
        const platform::TimerPtr limit =
            again ? scheduler->after(config.lineLimitSeconds, [cut] { cut->cancel(); }) : nullptr;
        QElapsedTimer timer;
        timer.start();
        const int n = library->generate(llm, talk.data(), talk.size(), nullptr, config.trialTokens, &cut->stop,
                                        out.data(), out.size());
        if (limit)
            limit->cancel();
        const auto words = config.trialLine.split(u' ', Qt::SkipEmptyParts).size();
        if (n == PELLIX_LLM_STOPPED) {
            say(QStringLiteral("a %1-word line still takes more than %2 s here: lines are polished by the rules "
                               "alone")
                    .arg(words)
                    .arg(config.lineLimitSeconds));
            return;
        }
        if (n < 0)
            return;
        const double seconds = timer.elapsed() / 1000.0;
        lineSeconds = seconds;
        if (config.lineLimitSeconds > 0 && seconds > config.lineLimitSeconds)
            say(QStringLiteral("a %1-word line takes %2 s here, more than the %3 s a line may wait: lines are "
                               "polished by the rules alone")
                    .arg(words)
                    .arg(seconds, 0, 'f', 1)
                    .arg(config.lineLimitSeconds));
        else
            say(QStringLiteral("a %1-word line takes %2 s here").arg(words).arg(seconds, 0, 'f', 1));
        changed();
    }

    int threadsNow() const { return std::max(1, config.threadsNow ? config.threadsNow() : config.threads); }

    // llama.cpp's threads wait for each other at every step: as many as
    // there are free cores now, no more. Gives the count.
    int followFreeCores()
    {
        const int threads = threadsNow();
        if (config.threadsNow)
            library->setThreads(llm, threads);
        return threads;
    }

    void unload(const QString& why)
    {
        if (!llm)
            return;
        library->free(llm);
        llm = nullptr;
        // Hand the freed buffers back to the system, not just to the heap.
        malloc_trim(0);
        say(why);
    }

    // The model file as it is now: missing, checked before, or to be checked
    // (its digest, or its GGUF magic without one) and loaded once.
    void check()
    {
        const QFileInfo info(config.modelPath);
        if (!info.isFile()) {
            unload(QStringLiteral("model file gone, model freed"));
            checkedFile.clear();
            set(Availability::notEnabled);
            return;
        }
        const QString identity =
            QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
        if (identity == checkedFile)
            return;
        unload(QStringLiteral("model file changed, model freed"));
        checkedFile.clear();
        set(Availability::notReady);
        bool intact = false;
        if (config.sha256) {
            // Hashed once per version of the file, remembered across starts.
            intact = ModelFiles::digestMatches(config.modelPath, *config.sha256);
            if (!intact)
                ModelFiles::problem(config.modelPath);  // the panels then call it damaged
        } else {
            QFile file(config.modelPath);
            intact = file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("GGUF");
        }
        if (!intact) {
            say(QStringLiteral("%1 failed its check").arg(info.fileName()));
            set(Availability::notEligible);
            return;
        }
        // Loaded only when a line needs it: nothing is held at rest.
        if (!openLibrary()) {
            set(Availability::notEligible);
            return;
        }
        checkedFile = identity;
        say(QStringLiteral("%1 is ready").arg(info.fileName()));
        set(Availability::available);
    }

    // Loads the model for a request or a pre-warm; a file that will not load
    // cannot run here until it changes.
    bool load()
    {
        if (availability != static_cast<int>(Availability::available))
            return false;
        if (ensureLoaded())
            return true;
        set(Availability::notEligible);
        return false;
    }

    // Lets the model go once it has been idle for the idle time.
    void touch()
    {
        const quint64 use = ++uses;
        std::weak_ptr<State> weak = self;
        scheduler->after(config.idleSeconds, [weak, use] {
            const auto state = weak.lock();
            if (!state || state->uses != use)
                return;
            state->queue->async([weak, use] {
                const auto state = weak.lock();
                if (state && state->uses == use)
                    state->unload(QStringLiteral("idle, model freed"));
            });
        });
    }

    std::weak_ptr<State> self;
};

LocalLanguageModel::LocalLanguageModel(Config config, platform::Scheduler& scheduler)
    : state_(std::make_shared<State>())
{
    state_->config = std::move(config);
    state_->scheduler = &scheduler;
    state_->queue = scheduler.makeQueue(QStringLiteral("pellix.llm"));
    state_->self = state_;
    refresh();
}

LocalLanguageModel::~LocalLanguageModel()
{
    std::lock_guard guard(state_->hooks);
    state_->onChange = nullptr;
    state_->log = nullptr;
}

void LocalLanguageModel::setOnChange(std::function<void()> hook)
{
    std::lock_guard guard(state_->hooks);
    state_->onChange = std::move(hook);
}

void LocalLanguageModel::setLog(std::function<void(const QString&)> hook)
{
    std::lock_guard guard(state_->hooks);
    state_->log = std::move(hook);
}

platform::LanguageModel::Availability LocalLanguageModel::availability() const
{
    return static_cast<Availability>(state_->availability.load());
}

void LocalLanguageModel::refresh()
{
    std::weak_ptr<State> weak = state_;
    state_->queue->async([weak] {
        if (const auto state = weak.lock())
            state->check();
    });
}

void LocalLanguageModel::setWanted(bool wanted)
{
    state_->wanted = wanted;
    if (wanted)
        return;
    std::weak_ptr<State> weak = state_;
    state_->queue->async([weak] {
        if (const auto state = weak.lock(); state && !state->wanted)
            state->unload(QStringLiteral("polishing and loose wording off, model freed"));
    });
}

void LocalLanguageModel::prewarm(const Session& session, const QList<Field>& schema)
{
    if (!state_->wanted || availability() != Availability::available)
        return;
    std::weak_ptr<State> weak = state_;
    state_->queue->async([weak, session, schema] {
        const auto state = weak.lock();
        if (!state || !state->wanted || !state->load())
            return;
        Conversation talk = opening(session, schema);
        const FreeCores::Claim claim(state->followFreeCores());
        QElapsedTimer timer;
        timer.start();
        if (const int rc = state->library->prewarm(state->llm, talk.data(), talk.size()); rc != 0)
            state->say(QStringLiteral("pre-warming failed (%1)").arg(rc));
        else
            state->say(QStringLiteral("pre-warmed in %1 ms").arg(timer.elapsed()));
        if (schema.isEmpty())
            state->timeLine(talk);
        state->touch();
    });
}

std::optional<double> LocalLanguageModel::lineSeconds() const
{
    const double seconds = state_->lineSeconds;
    return seconds < 0 ? std::nullopt : std::optional<double>(seconds);
}

platform::LanguageModel::RequestPtr LocalLanguageModel::respond(const Session& session, const QString& prompt,
                                                                const Options& options, Done done)
{
    return enqueue(session, prompt, {}, options, std::move(done));
}

platform::LanguageModel::RequestPtr LocalLanguageModel::generate(const Session& session, const QString& prompt,
                                                                 const QList<Field>& schema, const Options& options,
                                                                 Done done)
{
    return enqueue(session, prompt, schema, options, std::move(done));
}

platform::LanguageModel::RequestPtr LocalLanguageModel::enqueue(const Session& session, const QString& prompt,
                                                                const QList<Field>& schema, const Options& options,
                                                                Done done)
{
    auto pending = std::make_shared<Pending>();
    std::weak_ptr<State> weak = state_;
    state_->queue->async([weak, pending, session, prompt, schema, options, done] {
        Reply reply;
        const auto finish = [&] {
            if (done)
                done(reply);
        };
        const auto state = weak.lock();
        if (!state) {
            reply.error = QStringLiteral("The language model was closed.");
            return finish();
        }
        if (pending->cancelled()) {
            reply.error = QStringLiteral("Cancelled.");
            return finish();
        }
        if (!state->load()) {
            reply.error = QStringLiteral("The language model is not available.");
            return finish();
        }
        Conversation talk = opening(session, schema);
        talk.add(PELLIX_LLM_USER, prompt);
        // Every field is a part of what was said, so none is longer than the
        // prompt: the answer ends even when the model would run on.
        const QByteArray rules =
            schema.isEmpty() ? QByteArray() : grammar(schema, std::max<int>(prompt.size(), 16)).toUtf8();
        QByteArray out(kOutputCapacity, '\0');
        const FreeCores::Claim claim(state->followFreeCores());
        const int n = state->library->generate(state->llm, talk.data(), talk.size(),
                                               rules.isEmpty() ? nullptr : rules.constData(), options.maxTokens,
                                               &pending->stop, out.data(), out.size());
        state->touch();
        if (n < 0) {
            reply.error = n == PELLIX_LLM_STOPPED ? QStringLiteral("Cancelled.")
                                                  : QStringLiteral("The language model failed (%1).").arg(n);
            return finish();
        }
        const QString text = QString::fromUtf8(out.constData(), n);
        if (schema.isEmpty()) {
            reply.text = text;
            return finish();
        }
        const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
        if (json.isObject())
            reply.fields = json.object();
        else
            reply.error = QStringLiteral("The answer is not a JSON object.");
        finish();
    });
    return pending;
}

namespace {

using Cpu = LocalLanguageModel::CpuFeature;

// ggml's x86-64 variants and what each is built with (third_party/llama).
struct Level {
    const char* name;
    unsigned needs;
};
constexpr unsigned kHaswell = Cpu::sse42 | Cpu::avx | Cpu::f16c | Cpu::fma | Cpu::avx2 | Cpu::bmi2;
constexpr unsigned kZen4 = kHaswell | Cpu::avx512 | Cpu::avx512vbmi | Cpu::avx512vnni | Cpu::avx512bf16;
constexpr Level kLevels[] = {
    {"x64", 0},
    {"sse42", Cpu::sse42},
    {"sandybridge", Cpu::sse42 | Cpu::avx},
    {"ivybridge", Cpu::sse42 | Cpu::avx | Cpu::f16c},
    {"piledriver", Cpu::sse42 | Cpu::avx | Cpu::f16c | Cpu::fma},
    {"haswell", kHaswell},
    {"skylakex", kHaswell | Cpu::avx512},
    {"cannonlake", kHaswell | Cpu::avx512 | Cpu::avx512vbmi},
    {"cascadelake", kHaswell | Cpu::avx512 | Cpu::avx512vnni},
    {"icelake", kHaswell | Cpu::avx512 | Cpu::avx512vbmi | Cpu::avx512vnni},
    {"cooperlake", kHaswell | Cpu::avx512 | Cpu::avx512vnni | Cpu::avx512bf16},
    {"zen4", kZen4},
    {"alderlake", kHaswell | Cpu::avxvnni},
    {"sapphirerapids", kZen4 | Cpu::amxtile | Cpu::amxint8},
};

// ggml's own weights, so a processor gets the level the speech engine's
// ggml picks for it.
int score(unsigned needs)
{
    static constexpr std::pair<unsigned, int> kWeights[] = {
        {Cpu::fma, 1},          {Cpu::f16c, 1 << 1},        {Cpu::sse42, 1 << 2},       {Cpu::bmi2, 1 << 3},
        {Cpu::avx, 1 << 4},     {Cpu::avx2, 1 << 5},        {Cpu::avxvnni, 1 << 6},     {Cpu::avx512, 1 << 7},
        {Cpu::avx512vbmi, 1 << 8}, {Cpu::avx512bf16, 1 << 9}, {Cpu::avx512vnni, 1 << 10}, {Cpu::amxint8, 1 << 11},
    };
    int total = 1;
    for (const auto& [feature, weight] : kWeights)
        if (needs & feature)
            total += weight;
    return total;
}

bool has(unsigned reg, int bit)
{
    return (reg >> bit) & 1u;
}

} // namespace

unsigned LocalLanguageModel::cpuFeatures()
{
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    unsigned features = 0;
    if (has(ecx, 20))
        features |= sse42;
    // AVX and later need the system to save their registers (XCR0), not
    // only the processor to have them.
    unsigned long long xcr0 = 0;
    if (has(ecx, 27)) {
        unsigned lo = 0, hi = 0;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        xcr0 = (static_cast<unsigned long long>(hi) << 32) | lo;
    }
    const bool ymm = (xcr0 & 0x6) == 0x6;
    const bool zmm = ymm && (xcr0 & 0xe0) == 0xe0;
    const bool tiles = (xcr0 & 0x60000) == 0x60000;
    if (!ymm)
        return features;
    if (has(ecx, 28))
        features |= avx;
    if (has(ecx, 29))
        features |= f16c;
    if (has(ecx, 12))
        features |= fma;
    if (__get_cpuid_max(0, nullptr) < 7)
        return features;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    const unsigned leaf7ebx = ebx, leaf7ecx = ecx, leaf7edx = edx, subleaves = eax;
    if (has(leaf7ebx, 5))
        features |= avx2;
    if (has(leaf7ebx, 8))
        features |= bmi2;
    // F, DQ, CD, BW and VL together, as ggml's AVX-512 variants are built.
    if (zmm && has(leaf7ebx, 16) && has(leaf7ebx, 17) && has(leaf7ebx, 28) && has(leaf7ebx, 30) && has(leaf7ebx, 31))
        features |= avx512;
    if (zmm && has(leaf7ecx, 1))
        features |= avx512vbmi;
    if (zmm && has(leaf7ecx, 11))
        features |= avx512vnni;
    if (tiles && has(leaf7edx, 24))
        features |= amxtile;
    if (tiles && has(leaf7edx, 25))
        features |= amxint8;
    if (subleaves >= 1) {
        __cpuid_count(7, 1, eax, ebx, ecx, edx);
        if (has(eax, 4))
            features |= avxvnni;
        if (zmm && has(eax, 5))
            features |= avx512bf16;
    }
    return features;
}

QStringList LocalLanguageModel::levels()
{
    QStringList names;
    for (const Level& level : kLevels)
        names << QString::fromLatin1(level.name);
    return names;
}

QString LocalLanguageModel::bestLevel(unsigned features, const QStringList& built)
{
    QString best;
    int bestScore = 0;
    for (const Level& level : kLevels) {
        const QString name = QString::fromLatin1(level.name);
        if ((level.needs & features) != level.needs || !built.contains(name))
            continue;
        if (const int s = score(level.needs); s > bestScore) {
            best = name;
            bestScore = s;
        }
    }
    return best;
}

QString LocalLanguageModel::libraryIn(const QString& dir, const QString& level)
{
    const auto path = [&dir](const QString& name) { return dir + QStringLiteral("/libpellix-llm-%1.so").arg(name); };
    if (!level.isEmpty())
        return QFileInfo(path(level)).isFile() ? path(level) : QString();
    QStringList built;
    for (const QString& name : levels())
        if (QFileInfo(path(name)).isFile())
            built << name;
    const QString best = bestLevel(cpuFeatures(), built);
    return best.isEmpty() ? QString() : path(best);
}

QString LocalLanguageModel::grammar(const QList<Field>& schema, int maxChars)
{
    QStringList rules;
    QString root = QStringLiteral("root ::= \"{\" ws");
    for (int i = 0; i < schema.size(); ++i) {
        const Field& field = schema[i];
        if (i > 0)
            root += QStringLiteral(" \",\" ws");
        // The key as a GBNF literal of its JSON text.
        QString key = quoted(field.name);
        key.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
        root += QStringLiteral(" \"%1\" ws \":\" ws f%2 ws").arg(key).arg(i);
        if (field.anyOf.isEmpty()) {
            rules << QStringLiteral("f%1 ::= string").arg(i);
            continue;
        }
        QStringList values;
        for (const QString& v : field.anyOf) {
            QString literal = quoted(v);
            literal.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
            values << u'"' + literal + u'"';
        }
        rules << QStringLiteral("f%1 ::= %2").arg(i).arg(values.join(QStringLiteral(" | ")));
    }
    root += QStringLiteral(" \"}\"");
    rules.prepend(root);
    // llama.cpp refuses a repetition of 2,000 or more; past a thousand the
    // request's token budget is what ends a string.
    const QString repeat = maxChars > 0 && maxChars <= 1000 ? QStringLiteral("{0,%1}").arg(maxChars) : QStringLiteral("*");
    rules << QStringLiteral(R"(string ::= "\"" char)") + repeat + QStringLiteral(R"( "\"")");
    rules << QStringLiteral(R"(char ::= [^"\\\x7F\x00-\x1F] | "\\" ["\\/bfnrt])");
    rules << QStringLiteral(R"(ws ::= [ \n]?)");
    return rules.join(u'\n') + u'\n';
}

bool LocalLanguageModel::loadedForTesting() const
{
    bool loaded = false;
    std::weak_ptr<State> weak = state_;
    state_->queue->async([weak, &loaded] {
        if (const auto state = weak.lock())
            loaded = state->llm != nullptr;
    });
    state_->queue->drain();
    return loaded;
}

void LocalLanguageModel::drainForTesting()
{
    state_->queue->drain();
}
