// Settings: the one persisted record of the user's choices, kept in
// "settings.json" in the support folder.
//
// A plain value: copying it copies everything. The application object holds
// the live record on the main thread; windows get a copy and hand a changed
// copy back, which is then saved whole.
//
// Decoding is tolerant: an absent (or null) top-level key, and any absent key
// of "voice", "privacy" and "actions", takes its default. The nested
// "hotkey", "sounds" and "api" objects need all their keys, a custom phrase
// needs "phrase", "action" and "value", and "bird" needs "shown". A missing
// required key or a value of the wrong type fails the whole decode. Unknown
// keys are ignored. Encoding writes every key (optionals without a value are
// left out), sorted and pretty-printed; dates are seconds since 2001-01-01.
#pragma once

#include "foundation/VoiceActionDestination.h"
#include "foundation/CommandWords.h"
#include "foundation/SpellingRule.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

struct Settings {
    struct Hotkey {
        QString key = QStringLiteral("E");  // a key name of the desktop layer's key table
        bool control = false;
        bool option = false;
        bool command = true;
        bool shift = false;
        bool operator==(const Hotkey&) const = default;
    };

    // Names of system sounds; an empty name means silence.
    struct Sounds {
        QString start;
        QString stop;
        QString nothingHeard = QStringLiteral("Basso");
        bool operator==(const Sounds&) const = default;
    };

    // The local HTTP interface.
    struct API {
        bool enabled = false;
        qint64 port = 8756;
        QString token;  // Settings::fallback() carries a fresh random one per run
        bool operator==(const API&) const = default;
    };

    struct CustomPhrase {
        QString phrase;  // the words the user says
        QString action;  // what the phrase does (see resolvedCustom)
        QString value;   // the text typed by "text" and "snippet"
        bool off = false;
        bool operator==(const CustomPhrase&) const = default;
    };

    struct Voice {
        QString rule = QStringLiteral("wake");
        QString wakeWord;                  // empty: the product name
        QStringList disabled;              // keys of switched-off built-in commands
        double undoWindow = 90.0;          // seconds; 0 means no limit
        QString speech = QStringLiteral("refusals");
        QString speakingVoice;             // "male", anything else female
        QString hudCorner = QStringLiteral("bottomRight");
        double segmentPause = 0.7;
        double sessionIdle = 180.0;        // 0 means never
        double paragraphPause = 0.0;       // 0 means off
        QString model = QStringLiteral("clear");  // always a current identifier after decoding
        QString sessionKey = QStringLiteral("L");
        QList<CustomPhrase> custom;
        QMap<QString, QString> secondPhrase;  // reference row key → chosen second phrasing
        bool operator==(const Voice&) const = default;
    };

    // Inside a stored "privacy" object absent keys read as false / empty /
    // none; only a wholly absent "privacy" takes the region's default.
    struct Privacy {
        bool asked = false;
        bool shareUsage = false;
        QString email;
        QString termsVersion;
        std::optional<QDateTime> termsAcceptedAt;
        bool operator==(const Privacy&) const = default;
    };

    struct Actions {
        QStringList on;         // keys of the voice actions switched on
        QString folder;         // journal and meeting notes; "~" allowed
        QList<VoiceActions::Destination> destinations;
        bool appsOff = false;
        QStringList blockedApps;
        bool operator==(const Actions&) const = default;

        static const Actions& fallback();
        // The actions folder as an absolute path: empty gives ~/Documents/Pellix,
        // a leading "~" is the home folder. Nothing is created here.
        QString folderURL() const;
    };

    struct Bird {
        bool shown = true;
        std::optional<double> x;
        std::optional<double> y;
        bool operator==(const Bird&) const = default;
    };

    // Member defaults are the decoding defaults of absent nested keys; the
    // record's own defaults are Settings::fallback(), which adds the run's API
    // token and the region's usage-sharing default.
    Hotkey hotkey;
    Sounds sounds;
    QString vocabulary = QStringLiteral("Pellix");
    API api;
    Voice voice;
    Privacy privacy;
    QList<Spelling::Rule> spelling;
    qint64 onboardingStep = 0;  // -1: first-run setup finished
    bool pauseMedia = false;
    bool keepAlive = true;
    Actions actions;
    bool polished = false;
    QString polishLevel = QStringLiteral("standard");
    Bird bird;
    QString theme = QStringLiteral("moss");
    QString mode = QStringLiteral("auto");
    bool looseWording = true;

    bool operator==(const Settings&) const = default;

    // The default record, built once per process (thread-safe): the same API
    // token and usage-sharing default for the whole run.
    static const Settings& fallback();

    // nullopt when the object does not decode; *error says why.
    static std::optional<Settings> decode(const QJsonObject& object, QString* error = nullptr);
    // The whole file's bytes; nullopt unless they hold one JSON object that decodes.
    static std::optional<Settings> fromJson(const QByteArray& bytes, QString* error = nullptr);
    QJsonObject encode() const;
    // Pretty-printed with sorted keys, as the file is written.
    QByteArray toJson() const;

    // The wake word as lower-case words, split at everything that is not a
    // letter or a number. Empty for an empty wake word (the parser then uses
    // the product name).
    QStringList resolvedWakeWord() const;

    // The custom phrases that are on, as spoken commands, in list order. A
    // phrase is left out when it is off, its action is unknown (exact match),
    // a "text"/"snippet" value is empty, or it has not 2 to 6 words.
    QList<VoiceCommands::CustomCommand> resolvedCustom() const;

    // Reads "settings.json". No file: the defaults, saved at once. A file that
    // cannot be read or decoded: a system-log line, a copy kept aside, the
    // defaults returned and nothing written. Never fails.
    static Settings load();
    // Writes the whole record atomically (0600) into the support folder,
    // creating it. False when it could not (the file is then as it was, and
    // the system log says why); the in-memory record stays in force.
    bool save() const;
};

namespace UsageDefault {

// The 31 region codes where usage sharing starts off.
const QSet<QString>& offRegions();
// True for no region, an empty one, or one outside offRegions (any case).
bool on(const std::optional<QString>& region);
// The region of a POSIX locale name ("de_DE.UTF-8@euro" gives "DE"); none
// for "C", "POSIX" or a name without a territory.
std::optional<QString> regionOfLocale(const QString& locale);
// The region of the user's locale: the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::optional<QString> currentRegion();

} // namespace UsageDefault
