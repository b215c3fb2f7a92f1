// SessionLog: "session.log" in the support folder, the diagnostic log of the
// latest take. Emptied at every open; one whole line per write, from the
// main and the capture thread alike. A log that cannot be opened or written
// only stays quiet: recording never depends on it.
#pragma once

#include "audio/SegmentCutter.h"

#include <QFile>
#include <QString>

#include <mutex>

class SessionLog {
public:
    static QString path();

    // Replaces any old log with an empty one and opens it.
    void open();
    void close();
    bool isOpen() const;

    void started(bool continuous, double pause);
    void engineFailed(const QString& description);
    void level(const SegmentCutter::LevelLine& line);
    void cut(double silence);
    void rotated(double speechSeconds, bool keep);
    void segmentDiscarded();
    void interrupted(double speechSeconds, bool keep);
    void keptInMemory(const QString& why);
    void memoryFull(double heldSeconds);
    void stopped(double speechSeconds);
    void takeDiscarded();

    // The shortest decimal that reads back as the value, with at least one
    // decimal: 0.7 → "0.7", 2 → "2.0".
    static QString shortestDecimal(double value);

private:
    void line(const QString& text);

    mutable std::mutex mutex_;
    QFile file_;
};
