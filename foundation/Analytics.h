// Analytics: the anonymous counters that the opt-in usage report may send
// (dictations, words, seconds, uses of five features, dictations per
// well-known application, everything else counted as "other"), kept in
// "stats.json". They are counted whether or not the user shares them; the
// report sends only their growth, and only with consent. One lock guards the
// cache and the file; every recording is one read-change-write under it.
#pragma once

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace Analytics {

enum class Feature { apiCall, modelSwitch, correction, continuousSession, vocabularyEdit };
QString key(Feature feature);

struct Counts {
    qint64 dictations = 0;
    qint64 words = 0;
    double seconds = 0;
    QMap<QString, qint64> features;
    QMap<QString, qint64> apps;
    QDateTime since; // start of the counting period, whole seconds

    bool operator==(const Counts&) const = default;
};

Counts counts();
void recordFeature(Feature feature);
// A hands-free session started with this application in front.
void recordSessionStart(const std::optional<QString>& appId);
// One finished single take aimed at this application.
void recordDictation(qint64 words, double seconds, const std::optional<QString>& appId);
// One transcribed segment of a hands-free session.
void recordWords(qint64 words, double seconds);
// Starts a new counting period from zero and removes "stats.json".
void clear();

// The applications counted under their own name, as this desktop names
// them (.desktop ids and WM_CLASS names, in lower case): the only names the
// usage report can send, and the list the settings window shows.
const QSet<QString>& allowSet();
// The application's lower-case desktop id (without ".desktop") or WM_CLASS
// when it is in allowSet(), otherwise "other".
QString appKey(const std::optional<QString>& appId);

QByteArray encode(const Counts& counts);
// nullopt when a present key has the wrong type or the bytes are not an object.
std::optional<Counts> decode(const QByteArray& bytes);

// Forgets the cached counters (tests).
void resetForTesting();

} // namespace Analytics
