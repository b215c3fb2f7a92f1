// Helpers shared by the test suites.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace testing_support {

// How long a test waits for an event before it calls it a hang: minutes, for
// a machine with every core busy may take many seconds for what is quick on
// an idle one. A wait for something that happens ends when it happens.
inline constexpr int kHangMs = 3 * 60 * 1000;

// A private support folder for one test: Paths point into it while the
// object lives.
class TempSupport {
public:
    TempSupport();
    ~TempSupport();
    QString path() const { return dir_.path() + QStringLiteral("/Pellix"); }
    QString file(const QString& name) const { return path() + QLatin1Char('/') + name; }
    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// The shared fixtures folder (whisper test models, jfk.wav).
QString fixture(const QString& name);

// The targets a program on the test desktop asked the clipboard's owner for
// in one paste, in order, the list of targets aside, as recorded in
// tests/desktop/pastes (its paste refused, so every target it tries):
// "qt-lineedit", "mousepad", "gtk-entry", "xterm-shift-insert"...
QStringList recordedAsks(const QString& program);

// Reads a whole file as bytes (empty when missing).
QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
// Writes a stand-in for a catalogue model file at its place and has the
// program take its digest as the catalogue's (through the loopback test
// server's digests), so it is not called damaged.
void placeModelFile(const QString& path, const QByteArray& bytes);

// How long the calling thread has been held since start(): wall-clock time
// less the time it was ready to run but waited for a core. A bound the
// program keeps (a call that gives up on a silent peer) is measured with it:
// on a machine with every core busy the wait for a core is the scheduler's,
// not the program's. Per thread; start and read it on the same thread.
class OwnClock {
public:
    OwnClock() { start(); }
    void start();
    qint64 elapsed() const;

private:
    QElapsedTimer wall_;
    qint64 queued_ = 0;
};

// For a test that needs the superuser (to mount a filesystem, or to listen as
// another user). As root it runs here; otherwise this same test runs again,
// alone, as root in a user namespace of its own (unshare with `options`),
// and says what that run gave. PELLIX_NEEDS_ROOT below is the usual form.
// With "--keep-caps" (and "--map-current-user") that run keeps the user's
// own id, which the desktop's D-Bus checks, and holds the powers all the same.
struct AsRoot {
    enum Outcome { here, passed, failed, skipped, cannot };
    Outcome outcome = here;
    QString said; // that run's output, or why there was none
};
AsRoot runAsRoot(const QStringList& options = {QStringLiteral("--map-root-user"), QStringLiteral("--mount")});

} // namespace testing_support

// At the start of a test body: goes on as root, or ends the test with what
// its run in a user namespace gave (skipped, with the reason, where no such
// namespace can be made).
#define PELLIX_NEEDS_ROOT(...)                                                                        \
    do {                                                                                              \
        const testing_support::AsRoot asRoot_ = testing_support::runAsRoot(__VA_ARGS__);               \
        if (asRoot_.outcome == testing_support::AsRoot::here)                                         \
            break;                                                                                    \
        if (asRoot_.outcome == testing_support::AsRoot::passed)                                       \
            return;                                                                                   \
        if (asRoot_.outcome == testing_support::AsRoot::failed)                                       \
            FAIL() << "as root in a user namespace:\n" << asRoot_.said.toStdString();                 \
        GTEST_SKIP() << asRoot_.said.toStdString();                                                   \
    } while (false)
