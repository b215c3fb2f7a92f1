// Helpers shared by the test suites.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace testing_support {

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

} // namespace testing_support
