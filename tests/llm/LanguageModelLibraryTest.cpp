// The language-model library itself, opened the way the program opens it
// (dlopen, local binding), over a random-weight Qwen2 model: its answers are
// nonsense, but they must be the same nonsense however the work was split.
#include "actions/LocalLanguageModel.h"
#include "llm/RandomModel.h"
#include "llm/pellix_llm.h"

#include "support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <thread>
#include <vector>

namespace {

const QString kEngineDir = QStringLiteral(PELLIX_BUILD_DIR "/lib/pellix/engine");

struct Llm {
    void* handle = nullptr;
    decltype(&pellix_llm_load) load = nullptr;
    decltype(&pellix_llm_prewarm) prewarm = nullptr;
    decltype(&pellix_llm_generate) generate = nullptr;
    decltype(&pellix_llm_set_threads) setThreads = nullptr;
    decltype(&pellix_llm_free) free = nullptr;
};

Llm openLibrary()
{
    Llm l;
    const QString path = LocalLanguageModel::libraryIn(kEngineDir);
    l.handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!l.handle)
        return l;
    l.load = reinterpret_cast<decltype(l.load)>(dlsym(l.handle, "pellix_llm_load"));
    l.prewarm = reinterpret_cast<decltype(l.prewarm)>(dlsym(l.handle, "pellix_llm_prewarm"));
    l.generate = reinterpret_cast<decltype(l.generate)>(dlsym(l.handle, "pellix_llm_generate"));
    l.setThreads = reinterpret_cast<decltype(l.setThreads)>(dlsym(l.handle, "pellix_llm_set_threads"));
    l.free = reinterpret_cast<decltype(l.free)>(dlsym(l.handle, "pellix_llm_free"));
    return l;
}

const std::vector<std::string> kWords{"the", "shop", "close", "what", "time", "does", "book", "table", "for",
                                      "four", "five", "no", "wait", "people", "remind", "me", "to", "buy", "milk"};

class LanguageModelLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        path_ = new std::string((dir_->path() + QStringLiteral("/tiny.gguf")).toStdString());
        ASSERT_EQ(RandomModel::write(*path_, RandomModel::tiny(), kWords), "");
        lib_ = openLibrary();
    }
    static void TearDownTestSuite()
    {
        delete path_;
        delete dir_;
    }
    void SetUp() override
    {
        ASSERT_TRUE(lib_.handle) << dlerror();
        ASSERT_TRUE(lib_.load && lib_.prewarm && lib_.generate && lib_.setThreads && lib_.free);
        llm_ = lib_.load(path_->c_str(), 1024, 2);
        ASSERT_NE(llm_, nullptr);
    }
    void TearDown() override { lib_.free(llm_); }

    std::string answer(const std::vector<pellix_llm_message>& talk, const char* grammar = nullptr, int max = 12)
    {
        std::vector<char> out(4096, 'x');
        const int n = lib_.generate(llm_, talk.data(), int(talk.size()), grammar, max, nullptr, out.data(),
                                    int(out.size()));
        EXPECT_GE(n, 0);
        return n < 0 ? std::string() : std::string(out.data(), n);
    }

    static QTemporaryDir* dir_;
    static std::string* path_;
    static Llm lib_;
    pellix_llm* llm_ = nullptr;
};
QTemporaryDir* LanguageModelLibrary::dir_ = nullptr;
std::string* LanguageModelLibrary::path_ = nullptr;
Llm LanguageModelLibrary::lib_;

const std::vector<pellix_llm_message> kTalk{
    {PELLIX_LLM_SYSTEM, "You tidy dictated lines."},
    {PELLIX_LLM_USER, "What time does the, the shop close?"},
    {PELLIX_LLM_ASSISTANT, "What time does the shop close?"},
    {PELLIX_LLM_USER, "Book the table for four, no wait, five people."},
};

} // namespace

TEST_F(LanguageModelLibrary, ExportsOnlyItsFunctions)
{
    // llama.cpp's and ggml's names stay inside, so the speech engine's ggml
    // can never bind to them, nor they to it.
    for (const char* name : {"llama_decode", "llama_backend_init", "lm_ggml_init", "ggml_init", "gguf_init_from_file",
                             "lm_gguf_init_from_file"})
        EXPECT_EQ(dlsym(lib_.handle, name), nullptr) << name;
}

// The caller follows the free cores between calls; the answer is the same
// whatever the thread count.
TEST_F(LanguageModelLibrary, ThreadsChangeBetweenCallsNotTheAnswer)
{
    const std::string two = answer(kTalk);
    ASSERT_EQ(lib_.setThreads(llm_, 1), 0);
    EXPECT_EQ(answer(kTalk), two);
    ASSERT_EQ(lib_.setThreads(llm_, 3), 0);
    EXPECT_EQ(answer(kTalk), two);
    EXPECT_EQ(lib_.setThreads(llm_, 0), PELLIX_LLM_BAD_ARGUMENTS);
    EXPECT_EQ(lib_.setThreads(nullptr, 2), PELLIX_LLM_BAD_ARGUMENTS);
}

TEST_F(LanguageModelLibrary, KeptOpeningsGiveTheSameAnswerAsAFreshStart)
{
    const std::string fresh = answer(kTalk);
    EXPECT_FALSE(fresh.empty());
    // Again, now from the opening kept by the first call, after pre-warming
    // another opening, and after pre-warming this one: the same greedy answer.
    EXPECT_EQ(answer(kTalk), fresh);
    const std::vector<pellix_llm_message> other{{PELLIX_LLM_SYSTEM, "You read requests."}};
    ASSERT_EQ(lib_.prewarm(llm_, other.data(), 1), 0);
    EXPECT_EQ(answer(kTalk), fresh);
    ASSERT_EQ(lib_.prewarm(llm_, kTalk.data(), 3), 0);
    EXPECT_EQ(answer(kTalk), fresh);
    // A different line after the same opening answers on its own.
    std::vector<pellix_llm_message> changed = kTalk;
    changed.back().text = "Remind me to buy milk.";
    lib_.free(llm_);
    llm_ = lib_.load(path_->c_str(), 1024, 2);
    const std::string changedFresh = answer(changed);
    lib_.free(llm_);
    llm_ = lib_.load(path_->c_str(), 1024, 2);
    answer(kTalk);
    EXPECT_EQ(answer(changed), changedFresh);
}

TEST_F(LanguageModelLibrary, AGrammarHoldsTheAnswerToItsFields)
{
    const QList<platform::LanguageModel::Field> schema{
        {QStringLiteral("action"), QStringLiteral("The one action"), {"remind", "note", "none"}},
        {QStringLiteral("content"), QStringLiteral("The content"), {}},
    };
    const QByteArray grammar = LocalLanguageModel::grammar(schema).toUtf8();
    // Random weights may run a string to the token budget; what came is
    // still the grammar's, up to there, and a closed answer is its JSON.
    const std::string text = answer({{PELLIX_LLM_USER, "remind me to buy milk"}}, grammar.constData(), 200);
    static const QRegularExpression shape(
        QStringLiteral(R"re(^\{\s?"action"\s?:\s?"(remind|note|none)"\s?,\s?"content"\s?:\s?")re"));
    EXPECT_TRUE(shape.match(QString::fromStdString(text)).hasMatch()) << text;
    if (text.back() == '}') {
        const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(text));
        ASSERT_TRUE(json.isObject()) << text;
        EXPECT_TRUE(json.object().value("content").isString()) << text;
    }

    std::vector<char> out(64);
    EXPECT_EQ(lib_.generate(llm_, kTalk.data(), 4, "root ::= (", 4, nullptr, out.data(), 64), PELLIX_LLM_BAD_GRAMMAR);
    // Fields bounded by a long request still make a grammar llama.cpp takes.
    for (const int chars : {1999, 2000, 20000}) {
        const QByteArray bounded = LocalLanguageModel::grammar(schema, chars).toUtf8();
        EXPECT_GE(lib_.generate(llm_, kTalk.data(), 4, bounded.constData(), 2, nullptr, out.data(), 64), 0) << chars;
    }
}

TEST_F(LanguageModelLibrary, StopsWhenToldAndRefusesWhatDoesNotFit)
{
    int stop = 1;
    std::vector<char> out(4096);
    EXPECT_EQ(lib_.generate(llm_, kTalk.data(), 4, nullptr, 50, &stop, out.data(), 4096), PELLIX_LLM_STOPPED);
    // Set from another thread while it runs: it ends long before the budget.
    stop = 0;
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        __atomic_store_n(&stop, 1, __ATOMIC_RELAXED);
    });
    EXPECT_EQ(lib_.generate(llm_, kTalk.data(), 4, nullptr, 0, &stop, out.data(), 4096), PELLIX_LLM_STOPPED);
    stopper.join();
    // The handle still answers afterwards.
    EXPECT_FALSE(answer(kTalk).empty());

    const std::string longLine(6000, 'a');
    const std::vector<pellix_llm_message> tooLong{{PELLIX_LLM_USER, longLine.c_str()}};
    EXPECT_EQ(lib_.generate(llm_, tooLong.data(), 1, nullptr, 4, nullptr, out.data(), 4096), PELLIX_LLM_TOO_LONG);
    const std::vector<pellix_llm_message> endsWithAnswer(kTalk.begin(), kTalk.begin() + 3);
    EXPECT_EQ(lib_.generate(llm_, endsWithAnswer.data(), 3, nullptr, 4, nullptr, out.data(), 4096),
              PELLIX_LLM_BAD_ARGUMENTS);
    if (answer(kTalk, nullptr, 40).size() >= 2)
        EXPECT_EQ(lib_.generate(llm_, kTalk.data(), 4, nullptr, 40, nullptr, out.data(), 2), PELLIX_LLM_OUT_TOO_SMALL);
    EXPECT_EQ(lib_.load("/nonexistent/model.gguf", 1024, 2), nullptr);
}
