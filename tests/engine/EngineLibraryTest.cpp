// The speech engine library against the whisper test model (it loads and
// runs, but its weights transcribe nothing) and the fixture recording.
#include "audio/Engine.h"
#include "engine/EngineOutput.h"
#include "engine/pellix_engine.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const QString kLibrary = QStringLiteral(PELLIX_BUILD_DIR "/lib/pellix/engine/libpellix-engine.so");

QString tool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class EngineLibrary : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const auto audio = Engine::samples(testing_support::fixture("jfk.wav"));
        ASSERT_TRUE(audio.has_value());
        samples_ = new std::vector<float>(*audio);
        ctx_ = pellix_engine_load(testing_support::fixture("for-tests-ggml-tiny.en.bin").toUtf8().constData());
    }
    static void TearDownTestSuite()
    {
        pellix_engine_free(ctx_);
        delete samples_;
    }
    static void* ctx_;
    static std::vector<float>* samples_;
};
void* EngineLibrary::ctx_ = nullptr;
std::vector<float>* EngineLibrary::samples_ = nullptr;

} // namespace

TEST_F(EngineLibrary, RunsTheRecordingWithOrWithoutPrompt)
{
    ASSERT_NE(ctx_, nullptr);
    ASSERT_EQ(samples_->size(), 176000u);  // 11 s at 16 kHz
    for (const char* prompt : {static_cast<const char*>(nullptr), "", "Hello, welcome. Pellix."}) {
        std::vector<char> out(65536, 'x');
        // The first three seconds keep the test quick.
        const int n = pellix_engine_run(ctx_, samples_->data(), 48000, prompt, 4, out.data(),
                                        static_cast<int>(out.size()));
        ASSERT_GE(n, 0) << (prompt ? prompt : "(null)");
        EXPECT_EQ(std::strlen(out.data()), static_cast<size_t>(n));
        EXPECT_TRUE(n == 0 || out[n - 1] == '\n');
    }
    // The context survives runs and can be run again with a one-byte buffer:
    // no segments means an empty string, even there.
    char one = 'x';
    EXPECT_EQ(pellix_engine_run(ctx_, samples_->data(), 16000, nullptr, 4, &one, 1), 0);
    EXPECT_EQ(one, '\0');
}

TEST_F(EngineLibrary, BadArgumentsAreCheckedInOrderBeforeAnyWork)
{
    const float* s = samples_->data();
    struct Case {
        const char* name;
        bool nullCtx, nullSamples;
        int count;
        bool nullOut;
        int cap;
    } cases[] = {
        {"everything wrong", true, true, 0, true, 0},
        {"null ctx", true, false, 16000, false, 64},
        {"null samples", false, true, 16000, false, 64},
        {"no samples", false, false, 0, false, 64},
        {"negative count", false, false, -5, false, 64},
        {"null out", false, false, 16000, true, 64},
        {"zero capacity", false, false, 16000, false, 0},
        {"negative capacity", false, false, 16000, false, -1},
    };
    for (const auto& c : cases) {
        char out[64];
        std::memset(out, 'x', sizeof out);
        EXPECT_EQ(pellix_engine_run(c.nullCtx ? nullptr : ctx_, c.nullSamples ? nullptr : s, c.count, nullptr, 4,
                                    c.nullOut ? nullptr : out, c.cap),
                  PELLIX_ENGINE_BAD_ARGUMENTS)
            << c.name;
        EXPECT_EQ(out[0], 'x') << c.name;
    }
}

TEST(EngineLibraryLoad, MissingOrBrokenModelGivesNullSilently)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(pellix_engine_load("/nonexistent/ggml-small.en.bin"), nullptr);
    EXPECT_EQ(pellix_engine_load(testing_support::fixture("jfk.wav").toUtf8().constData()), nullptr);
    pellix_engine_free(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(EngineLibraryLoad, ExportsExactlyThreeFunctionsAndFindsWhisperBesideIt)
{
    QStringList exported;
    for (const QString& line : tool("nm", {"-D", "--defined-only", kLibrary}).split('\n', Qt::SkipEmptyParts))
        exported << line.section(' ', -1);
    exported.sort();
    EXPECT_EQ(exported, (QStringList{"pellix_engine_free", "pellix_engine_load", "pellix_engine_run"}));

    const QString dynamic = tool("readelf", {"-d", kLibrary});
    EXPECT_TRUE(dynamic.contains("[libwhisper.so.1]")) << dynamic.toStdString();
    EXPECT_TRUE(dynamic.contains("[$ORIGIN]")) << dynamic.toStdString();
}

// The output buffer is filled by whole segments; the real test model makes
// none, so the cutting is shown on the writer both libraries share.
TEST(EngineOutputBuffer, CutsAtWholeSegmentsAndAlwaysEndsInNul)
{
    struct Case {
        std::vector<const char*> segments;
        int cap;
        int result;  // written bytes, or -1 when a segment did not fit
        const char* text;
    } cases[] = {
        {{}, 1, 0, ""},
        {{"Hello"}, 1, -1, ""},
        {{"Hello"}, 7, 6, "Hello\n"},         // exact fit: 5 + line feed + NUL
        {{"Hello"}, 6, -1, ""},
        {{"Hi", "there"}, 9, -1, "Hi\n"},     // only the first fits
        {{"Hi", "there"}, 10, 9, "Hi\nthere\n"},
        {{"Hi", nullptr, "you"}, 32, 7, "Hi\nyou\n"},  // a missing text is skipped
        {{" spaced ", ""}, 32, 10, " spaced \n\n"},   // copied as given
    };
    for (const auto& c : cases) {
        std::vector<char> out(static_cast<size_t>(c.cap), 'x');
        pellix_engine::EngineOutput output(out.data(), c.cap);
        int result = 0;
        for (const char* s : c.segments) {
            if (!output.append(s)) {
                result = -1;
                break;
            }
        }
        if (result == 0)
            result = output.written();
        EXPECT_EQ(result, c.result) << c.text;
        EXPECT_STREQ(out.data(), c.text);
    }
}
