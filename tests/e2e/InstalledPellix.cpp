#include "InstalledPellix.h"

#include "audio/ModelStore.h"
#include "foundation/Settings.h"
#include "platform/Crypto.h"
#include "support/PulseServer.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <unistd.h>

#include "Eventually.h"
#include "Pointer.h"

namespace testing_e2e {

namespace {

// The program finds its engine and resources beside its executable's real
// path, so the executable itself is linked (or copied), not symlinked.
bool placeExecutable(const QString& from, const QString& to)
{
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 || QFile::copy(from, to);
}

} // namespace

bool addQuietOutput(const testing_support::PulseServer& pulse)
{
    return pulse.run(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                               QStringLiteral("sink_name=quiet")})
        == 0;
}

bool pressFreeShortcut()
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("super+k")}) == 0;
}

bool played(QProcess& player)
{
    // waitForFinished() says false for a player that ended before it was called.
    if (!QTest::qWaitFor([&] { return player.state() == QProcess::NotRunning; }, 60000))
        return false;
    return player.error() == QProcess::UnknownError && player.exitStatus() == QProcess::NormalExit
           && player.exitCode() == 0;
}

bool holdsTheShortcut(InstalledPellix& pellix)
{
    // Its log says whether the grab is its own or shared with the window manager.
    return QTest::qWaitFor(
        [&] {
            const QString log = QString::fromStdString(pellix.diagnostics());
            return log.contains(QStringLiteral("hotkeys: grabbed")) || log.contains(QStringLiteral("hotkeys: the grab of"));
        },
        30000);
}

bool startTake(InstalledPellix& pellix, const testing_support::PulseServer& pulse)
{
    return holdsTheShortcut(pellix) && pressFreeShortcut() && QTest::qWaitFor([&] { return pulse.recording(); }, testing_support::kHangMs);
}

// The program's environment: its sounds on the "quiet" output, which the
// microphone does not hear.
QProcessEnvironment quietEnvironment(const testing_support::PulseServer& pulse)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    env.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("quiet"));
    return env;
}

// Starts the program on the free shortcut and starts a take.
bool startDictating(InstalledPellix& pellix, const testing_support::PulseServer& pulse)
{
    return pellix.setShortcut(kFreeShortcut) && pellix.start(quietEnvironment(pulse)) && startTake(pellix, pulse);
}

// The server is up, with the "quiet" output the program's own sounds play
// on, which the microphone does not hear.
bool withQuietOutput(const testing_support::PulseServer& pulse)
{
    return pulse.ready() && testing_e2e::addQuietOutput(pulse);
}

InstalledPellix::InstalledPellix(const QStringList& script, bool agreed)
    : InstalledPellix(script, agreed, QString())
{
}

InstalledPellix InstalledPellix::withRealEngine(const QString& model)
{
    return InstalledPellix({}, true, model);
}

InstalledPellix::InstalledPellix(const QStringList& script, bool agreed, const QString& realModel)
{
    const QDir root(root_.path());
    for (const char* folder : {"bin", "lib/pellix/engine", "share", "home", "config", "data/Pellix/models"})
        root.mkpath(QLatin1String(folder));
    QFile::setPermissions(support(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QString engine = root_.filePath(QStringLiteral("lib/pellix/engine/"));
    // The everyday model ("clear") is the whisper test model, which the scripted engine accepts.
    const QString model = support() + QStringLiteral("/models/ggml-small.en.bin");
    // PELLIX_UNDER_TEST names another build of the program to run instead (one with sanitizers).
    const QString program = qEnvironmentVariable("PELLIX_UNDER_TEST", QStringLiteral(PELLIX_PROGRAM));
    ready_ = placeExecutable(program, root_.filePath(QStringLiteral("bin/pellix")))
             && placeExecutable(QStringLiteral(PELLIX_TEST_EDITOR), root_.filePath(QStringLiteral("bin/pellix-test-editor")))
             && QFile::link(QStringLiteral(PELLIX_RESOURCES), root_.filePath(QStringLiteral("share/pellix")));
    if (realModel.isEmpty()) {
        ready_ = ready_ && QFile::link(QStringLiteral(PELLIX_SCRIPTED_ENGINE), engine + QStringLiteral("libpellix-engine.so"))
                 && QFile::link(QStringLiteral(PELLIX_FAKE_WHISPER_CLI), engine + QStringLiteral("whisper-cli"))
                 && QFile::link(testing_support::fixture(QStringLiteral("for-tests-ggml-tiny.en.bin")), model);
    } else {
        // The built engine folder as it is installed: the library, whisper.cpp's and ggml's, and whisper-cli.
        const QDir built(QStringLiteral(PELLIX_ENGINE_DIR));
        for (const QString& name : built.entryList(QDir::Files | QDir::System))
            ready_ = ready_ && QFile::link(built.filePath(name), engine + name);
        ready_ = ready_ && QFile::link(realModel, model);
    }
    if (const auto digest = platform::crypto::sha256FileHex(model))
        modelDigest_ = QStringLiteral("ggml-small.en.bin=") + *digest;

    Settings settings = Settings::fallback();
    settings.onboardingStep = -1;  // first-run setup finished
    settings.privacy.asked = true;
    if (agreed) {
        const QByteArray terms = testing_support::readFile(QStringLiteral(PELLIX_RESOURCES "/legal/terms.json"));
        settings.privacy.termsVersion = QJsonDocument::fromJson(terms).object().value(QStringLiteral("version")).toString();
        ready_ = ready_ && !settings.privacy.termsVersion.isEmpty();
    }
    settings.keepAlive = false;    // no start-at-login agent for a test's home
    settings.bird.shown = false;
    settings_ = settings;
    ready_ = ready_ && writeSettings();

    testing_support::writeFile(root_.filePath(QStringLiteral("script")),
                               (QStringLiteral("#each\n") + script.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
}

bool InstalledPellix::writeSettings()
{
    QFile file(support() + QStringLiteral("/settings.json"));
    const bool written = file.open(QIODevice::WriteOnly) && file.write(settings_.toJson()) > 0;
    file.close();
    return written;
}

bool InstalledPellix::setShortcut(const Settings::Hotkey& hotkey)
{
    settings_.hotkey = hotkey;
    return writeSettings();
}

bool InstalledPellix::showBird()
{
    settings_.bird.shown = true;
    return writeSettings();
}

bool InstalledPellix::polish(const QString& level)
{
    settings_.polished = true;
    settings_.polishLevel = level;
    return writeSettings();
}

bool InstalledPellix::languageModel(const QString& gguf)
{
    const QDir built(QStringLiteral(PELLIX_ENGINE_DIR));
    const QString engine = root_.filePath(QStringLiteral("lib/pellix/engine/"));
    const QStringList libraries = built.entryList({QStringLiteral("libpellix-llm-*.so")}, QDir::Files);
    if (libraries.isEmpty())
        return false;
    for (const QString& name : libraries)
        if (!QFile::exists(engine + name) && !QFile::link(built.filePath(name), engine + name))
            return false;
    const ModelStore::Model& entry = ModelStore::languageModel();
    const QString place = support() + QStringLiteral("/models/") + entry.file;
    const auto digest = platform::crypto::sha256FileHex(gguf);
    if (!digest || !QFile::link(gguf, place))
        return false;
    modelDigest_ += QLatin1Char(',') + entry.file + QLatin1Char('=') + *digest;
    return true;
}

bool InstalledPellix::scriptedLanguageModel(const QStringList& answers)
{
    // Under the names of the levels built here, so the best one this
    // processor runs is the scripted one.
    const QString engine = root_.filePath(QStringLiteral("lib/pellix/engine/"));
    const QStringList levels =
        QDir(QStringLiteral(PELLIX_ENGINE_DIR)).entryList({QStringLiteral("libpellix-llm-*.so")}, QDir::Files);
    if (levels.isEmpty())
        return false;
    for (const QString& name : levels)
        if (!QFile::exists(engine + name) && !QFile::link(QStringLiteral(PELLIX_SCRIPTED_LLM), engine + name))
            return false;
    const QString model = root_.filePath(QStringLiteral("scripted.gguf"));
    testing_support::writeFile(model, "GGUF scripted answers");
    testing_support::writeFile(root_.filePath(QStringLiteral("llm-script")), (answers.join(u'\n') + u'\n').toUtf8());
    const ModelStore::Model& entry = ModelStore::languageModel();
    const auto digest = platform::crypto::sha256FileHex(model);
    if (!digest || !QFile::link(model, support() + QStringLiteral("/models/") + entry.file))
        return false;
    modelDigest_ += QLatin1Char(',') + entry.file + QLatin1Char('=') + *digest;
    return true;
}

bool InstalledPellix::looseWording(const QStringList& actions)
{
    settings_.looseWording = true;
    settings_.actions.on = actions;
    return writeSettings();
}

QStringList InstalledPellix::languageModelCalls() const
{
    return QString::fromUtf8(testing_support::readFile(root_.filePath(QStringLiteral("llm-calls"))))
        .split(u'\n', Qt::SkipEmptyParts);
}

bool InstalledPellix::forgetSettings()
{
    return QFile::remove(support() + QStringLiteral("/settings.json"));
}

InstalledPellix::~InstalledPellix()
{
    stop();
}

bool InstalledPellix::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return true;
    process_.terminate();
    if (process_.waitForFinished(5000))
        return true;
    process_.kill();
    process_.waitForFinished(2000);
    return false;
}

void InstalledPellix::prepare(QProcessEnvironment& env) const
{
    env.insert(QStringLiteral("HOME"), root_.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root_.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("PELLIX_ENGINE_SCRIPT"), root_.filePath(QStringLiteral("script")));
    env.insert(QStringLiteral("PELLIX_ENGINE_CALLS"), root_.filePath(QStringLiteral("calls")));
    env.insert(QStringLiteral("PELLIX_LLM_SCRIPT"), root_.filePath(QStringLiteral("llm-script")));
    env.insert(QStringLiteral("PELLIX_LLM_CALLS"), root_.filePath(QStringLiteral("llm-calls")));
    if (!env.contains(QStringLiteral("PELLIX_TEST_MODEL_SHA256")))
        env.insert(QStringLiteral("PELLIX_TEST_MODEL_SHA256"), modelDigest_);
}

int InstalledPellix::launchAgain(QProcessEnvironment env, int milliseconds, const QStringList& arguments)
{
    prepare(env);
    QProcess again;
    again.setProcessEnvironment(env);
    again.setStandardOutputFile(QProcess::nullDevice());
    again.setStandardErrorFile(root_.filePath(QStringLiteral("stderr-again.log")), QIODevice::Append);
    again.start(root_.filePath(QStringLiteral("bin/pellix")), arguments);
    if (!again.waitForStarted(30000))
        return -1;
    if (!again.waitForFinished(milliseconds)) {
        again.kill();
        again.waitForFinished(2000);
        return -1;
    }
    return again.exitStatus() == QProcess::NormalExit ? again.exitCode() : -1;
}

bool InstalledPellix::ownerPassword(const QString& password)
{
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return false;
    const QDir rules(root_.filePath(QStringLiteral("owner")));
    const auto place = [&](const QString& name, const QByteArray& bytes) {
        const QString path = rules.filePath(name);
        testing_support::writeFile(path, bytes);
        return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    };
    // pam_exec hands the typed password to the check on its standard input.
    if (!rules.mkpath(QStringLiteral(".")) || password.contains(QLatin1Char('\'')) || password.contains(QLatin1Char('\n'))
        || !place(QStringLiteral("check"), "#!/bin/sh\nIFS= read -r typed\n[ \"$typed\" = '" + password.toUtf8() + "' ]\n")
        || !place(QStringLiteral("login"), "auth [success=1 default=ignore] pam_exec.so expose_authtok quiet "
                                               + QFile::encodeName(rules.filePath(QStringLiteral("check")))
                                               + "\nauth requisite pam_deny.so\nauth required pam_permit.so\n")
        || !place(QStringLiteral("passwd"), "#!/bin/sh\necho \"$(id -un) P 2025-05-20 0 99999 7 -1\"\n"))
        return false;
    ownerRules_ = rules.path();
    return true;
}

bool InstalledPellix::start(QProcessEnvironment env, const QStringList& arguments)
{
    prepare(env);
    process_.setProcessEnvironment(env);
    process_.setStandardOutputFile(root_.filePath(QStringLiteral("stdout.log")));
    process_.setStandardErrorFile(root_.filePath(QStringLiteral("stderr.log")));
    const QString program = root_.filePath(QStringLiteral("bin/pellix"));
    if (ownerRules_.isEmpty()) {
        process_.start(program, arguments);
    } else {
        // The mounts stay inside the program's namespace (unshare makes its
        // mounts private); unshare and the shell hand over their process
        // to the program.
        const QString mounts = QStringLiteral("mount --bind '%1/login' /etc/pam.d/login && "
                                              "mount --bind '%1/passwd' /usr/bin/passwd && exec \"$0\" \"$@\"")
                                   .arg(ownerRules_);
        process_.start(QStringLiteral("unshare"), QStringList{QStringLiteral("--mount"), QStringLiteral("--"),
                                                             QStringLiteral("/bin/sh"), QStringLiteral("-c"), mounts,
                                                             program}
                                                      + arguments);
    }
    return process_.waitForStarted(30000);
}

void InstalledPellix::signal(int number)
{
    if (process_.state() == QProcess::Running)
        ::kill(pid_t(process_.processId()), number);
}

QStringList InstalledPellix::stalls() const
{
    const QString log = QString::fromUtf8(testing_support::readFile(support() + QStringLiteral("/hotkeys.log")));
    return log.split(QLatin1Char('\n'), Qt::SkipEmptyParts).filter(QStringLiteral(" watchdog: "));
}

int InstalledPellix::waitForExit(int milliseconds)
{
    if (!process_.waitForFinished(milliseconds))
        return -1;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QByteArray InstalledPellix::output() const
{
    return testing_support::readFile(root_.filePath(QStringLiteral("stdout.log")));
}

QStringList InstalledPellix::engineRuns() const
{
    const QString calls = QString::fromUtf8(testing_support::readFile(root_.filePath(QStringLiteral("calls"))));
    QStringList runs;
    for (const QString& line : calls.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("run ")))
            runs << line;
    }
    return runs;
}

QStringList InstalledPellix::history() const
{
    const QJsonArray entries =
        QJsonDocument::fromJson(testing_support::readFile(support() + QStringLiteral("/history.json"))).array();
    QStringList texts;
    for (const QJsonValue& entry : entries)
        texts.prepend(entry.toObject().value(QLatin1String("text")).toString());
    return texts;
}

std::string InstalledPellix::diagnostics()
{
    const QByteArray text = "--- pellix stderr\n" + testing_support::readFile(root_.filePath(QStringLiteral("stderr.log")))
                            + "--- hotkeys.log\n" + testing_support::readFile(support() + QStringLiteral("/hotkeys.log"))
                            + "--- session.log\n" + testing_support::readFile(support() + QStringLiteral("/session.log"))
                            + "--- engine calls\n" + testing_support::readFile(root_.filePath(QStringLiteral("calls")))
                            + "--- language model calls\n"
                            + testing_support::readFile(root_.filePath(QStringLiteral("llm-calls")));
    return text.toStdString();
}

} // namespace testing_e2e

namespace testing_e2e {

std::optional<Control> find(const InstalledPellix& pellix, const QString& name)
{
    return find(pellix.pid(), name);
}

std::optional<Control> find(qint64 pid, const QString& name)
{
    QProcess probe;
    probe.start(QStringLiteral(PELLIX_ACCESSIBLE_FIND), {QString::number(pid), name});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return std::nullopt;
    const QStringList fields = QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char(' '));
    if (fields.size() != 7)
        return std::nullopt;
    return Control{QRect(fields[0].toInt(), fields[1].toInt(), fields[2].toInt(), fields[3].toInt()),
                   fields[4].trimmed() == QLatin1String("1"), fields[5].trimmed() == QLatin1String("1"),
                   fields[6].trimmed() == QLatin1String("1")};
}

::testing::AssertionResult click(testing_desktop::Pointer& pointer, const InstalledPellix& pellix,
                                 const QString& window, const QString& name)
{
    std::optional<Control> control;
    if (!testing_desktop::eventually([&] { return (control = find(pellix, name)) && control->enabled; }))
        return ::testing::AssertionFailure() << "no enabled \"" << name.toStdString() << "\" on screen";
    return pointer.clickAt(control->onScreen.center(), window.toULong());
}

bool openAbout(qint64 editor)
{
    // "a" sent before the menu shows would go into the document. The menu
    // is a window of its own (its items are not on the accessibility bus).
    const auto key = [](const QString& chord) {
        return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), chord}) == 0;
    };
    const auto windows = [&] {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                        QString::number(editor)})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size();
    };
    const auto before = windows();
    return key(QStringLiteral("alt+h")) && testing_desktop::eventually([&] { return windows() > before; })
        && key(QStringLiteral("a")) && testing_desktop::eventually([] {
               return xdotool({QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")})
                   .startsWith(QStringLiteral("About"));
           });
}

QString xdotool(const QStringList& arguments)
{
    // A search stops at its first X error, as when a window it looks at
    // goes away under it (a card, the pill's words): it prints nothing then,
    // as if nothing matched. Searched again, it sees the windows that stay.
    // Nothing else is run twice: a key or a click must not happen again.
    const bool search = arguments.value(0) == QLatin1String("search");
    for (int tries = 1;; ++tries) {
        QProcess run;
        run.start(QStringLiteral("xdotool"), arguments);
        run.waitForFinished(30000);
        const QString out = QString::fromUtf8(run.readAllStandardOutput()).trimmed();
        if (!search || tries == 30 || !run.readAllStandardError().contains("X Error"))
            return out;
    }
}

void keepScreen(const QString& name)
{
    const QString folder = qEnvironmentVariable("PELLIX_REVIEW_DIR");
    if (!folder.isEmpty() && QGuiApplication::primaryScreen())
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QRect windowGeometry(const QString& window)
{
    QRect r;
    for (const QString& line : xdotool({"getwindowgeometry", "--shell", window}).split(QLatin1Char('\n'))) {
        const QString value = line.section(QLatin1Char('='), 1);
        if (line.startsWith(QLatin1String("X=")))
            r.moveLeft(value.toInt());
        else if (line.startsWith(QLatin1String("Y=")))
            r.moveTop(value.toInt());
        else if (line.startsWith(QLatin1String("WIDTH=")))
            r.setWidth(value.toInt());
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            r.setHeight(value.toInt());
    }
    return r;
}

QString windowId(const QString& pattern)
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
        .value(0);
}

} // namespace testing_e2e
