// ggml's CPU kernels are libraries of their own in the engine folder. Both
// the engine library and whisper-cli must take them from there: ggml's
// default search also opens every libggml-cpu-*.so in the working directory,
// so a kernel planted where the program happens to run would run inside it.
#include "audio/Transcriber.h"
#include "engine/pellix_engine.h"
#include "foundation/Paths.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

namespace {

const QString kEngineDir = QStringLiteral(PELLIX_BUILD_DIR "/lib/pellix/engine");

// A folder holding the planted kernel; opening it creates mark().
class PlantedKernel {
public:
    PlantedKernel()
    {
        QFile::copy(QStringLiteral(PELLIX_DECOY_KERNELS), dir_.filePath(QStringLiteral("libggml-cpu-decoy.so")));
        setenv("PELLIX_DECOY_MARK", mark().toLocal8Bit().constData(), 1);
    }
    ~PlantedKernel() { unsetenv("PELLIX_DECOY_MARK"); }
    QString path() const { return dir_.path(); }
    QString mark() const { return dir_.filePath(QStringLiteral("opened")); }
    bool opened() const { return QFile::exists(mark()); }

private:
    QTemporaryDir dir_;
};

} // namespace

// Without the precaution the plant is opened: whisper-cli started by hand in
// that folder shows the planted kernel is a real threat.
TEST(EngineKernels, WhisperCliStartedInAFolderOpensAKernelPlantedThere)
{
    PlantedKernel planted;
    QProcess cli;
    cli.setWorkingDirectory(planted.path());
    cli.setStandardOutputFile(QProcess::nullDevice());
    cli.setStandardErrorFile(QProcess::nullDevice());
    cli.start(kEngineDir + QStringLiteral("/whisper-cli"),
              Transcriber::toolArguments(testing_support::fixture("jfk.wav"),
                                         testing_support::fixture("for-tests-ggml-tiny.en.bin"), QString(), 4));
    ASSERT_TRUE(cli.waitForFinished(-1));
    EXPECT_TRUE(planted.opened());
}

TEST(EngineKernels, TheFallbackRunsWhisperCliInTheEngineFolder)
{
    testing_support::TempSupport support;
    Paths::setSupportForTesting(support.path());
    Paths::setExecutableDirForTesting(QStringLiteral(PELLIX_BUILD_DIR "/bin"));
    PlantedKernel planted;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(planted.path()));
    const Transcriber::Result result = Transcriber::run(testing_support::fixture("jfk.wav"), QString(),
                                                        testing_support::fixture("for-tests-ggml-tiny.en.bin"), {}, false);
    QDir::setCurrent(before);
    EXPECT_TRUE(result.ok()) << (result.failure ? result.failure->message.toStdString() : "");
    EXPECT_FALSE(planted.opened());
}

// In a fresh process (the kernels are loaded once per process), started in
// the plant's folder: the model loads with the kernels of the engine folder
// and the plant is never opened. Exit codes: 1 no model, 2 kernels from
// elsewhere, 3 the plant was opened.
TEST(EngineKernels, TheLibraryLoadsKernelsFromItsOwnFolderOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            PlantedKernel planted;
            if (chdir(planted.path().toLocal8Bit().constData()) != 0)
                std::_Exit(4);
            void* ctx = pellix_engine_load(testing_support::fixture("for-tests-ggml-tiny.en.bin").toUtf8().constData());
            const QByteArray maps = testing_support::readFile(QStringLiteral("/proc/self/maps"));
            const int code = ctx == nullptr                                          ? 1
                             : !maps.contains((kEngineDir + "/libggml-cpu-").toUtf8()) ? 2
                             : planted.opened()                                      ? 3
                                                                                     : 0;
            std::_Exit(code);
        },
        testing::ExitedWithCode(0), "");
}
