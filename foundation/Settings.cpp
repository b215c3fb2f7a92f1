#include "foundation/Settings.h"

#include "foundation/ModelIds.h"
#include "foundation/Paths.h"
#include "platform/Files.h"
#include "platform/Scheduler.h"
#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

using platform::files::JsonReader;

namespace {

bool present(const QJsonObject& o, const QString& key)
{
    const auto it = o.constFind(key);
    return it != o.constEnd() && !it->isNull() && !it->isUndefined();
}

// A version-4 UUID from the system's cryptographic random source, upper case.
QString newToken()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bytes(reinterpret_cast<const char*>(words), sizeof words);
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(bytes).toString(QUuid::WithoutBraces).toUpper();
}

// Decoding of the nested records. Each reads one object with its own reader;
// the first error is handed up with the record's key in front.

bool requireAll(JsonReader& r, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        r.require(QLatin1String(key));
    return r.ok();
}

void decodeHotkey(const QJsonObject& o, Settings::Hotkey& h, JsonReader& parent)
{
    JsonReader r(o);
    if (requireAll(r, {"key", "control", "option", "command", "shift"})) {
        h.key = r.string(QStringLiteral("key"));
        h.control = r.boolean(QStringLiteral("control"), false);
        h.option = r.boolean(QStringLiteral("option"), false);
        h.command = r.boolean(QStringLiteral("command"), false);
        h.shift = r.boolean(QStringLiteral("shift"), false);
    }
    if (!r.ok())
        parent.fail(QStringLiteral("hotkey: ") + r.error());
}

void decodeSounds(const QJsonObject& o, Settings::Sounds& s, JsonReader& parent)
{
    JsonReader r(o);
    if (requireAll(r, {"start", "stop", "nothingHeard"})) {
        s.start = r.string(QStringLiteral("start"));
        s.stop = r.string(QStringLiteral("stop"));
        s.nothingHeard = r.string(QStringLiteral("nothingHeard"));
    }
    if (!r.ok())
        parent.fail(QStringLiteral("sounds: ") + r.error());
}

void decodeApi(const QJsonObject& o, Settings::API& a, JsonReader& parent)
{
    JsonReader r(o);
    if (requireAll(r, {"enabled", "port", "token"})) {
        a.enabled = r.boolean(QStringLiteral("enabled"), false);
        a.port = r.integer(QStringLiteral("port"), 0);
        a.token = r.string(QStringLiteral("token"));
    }
    if (!r.ok())
        parent.fail(QStringLiteral("api: ") + r.error());
}

void decodeCustom(const QJsonArray& list, QList<Settings::CustomPhrase>& out, JsonReader& parent)
{
    for (const QJsonValue& v : list) {
        if (!v.isObject()) {
            parent.fail(QStringLiteral("voice: a custom phrase is not an object"));
            return;
        }
        JsonReader r(v.toObject());
        Settings::CustomPhrase c;
        if (requireAll(r, {"phrase", "action", "value"})) {
            c.phrase = r.string(QStringLiteral("phrase"));
            c.action = r.string(QStringLiteral("action"));
            c.value = r.string(QStringLiteral("value"));
            c.off = r.boolean(QStringLiteral("off"), false);
        }
        if (!r.ok()) {
            parent.fail(QStringLiteral("voice: custom phrase: ") + r.error());
            return;
        }
        out << c;
    }
}

void decodeVoice(const QJsonObject& o, Settings::Voice& v, JsonReader& parent)
{
    const Settings::Voice d;
    JsonReader r(o);
    v.rule = r.string(QStringLiteral("rule"), d.rule);
    v.wakeWord = r.string(QStringLiteral("wakeWord"), d.wakeWord);
    v.disabled = r.strings(QStringLiteral("disabled"));
    v.undoWindow = r.number(QStringLiteral("undoWindow"), d.undoWindow);
    v.speech = r.string(QStringLiteral("speech"), d.speech);
    v.speakingVoice = r.string(QStringLiteral("speakingVoice"), d.speakingVoice);
    v.hudCorner = r.string(QStringLiteral("hudCorner"), d.hudCorner);
    v.segmentPause = r.number(QStringLiteral("segmentPause"), d.segmentPause);
    v.sessionIdle = r.number(QStringLiteral("sessionIdle"), d.sessionIdle);
    v.paragraphPause = r.number(QStringLiteral("paragraphPause"), d.paragraphPause);
    v.model = ModelStore::migrate(r.optionalString(QStringLiteral("model")));
    v.sessionKey = r.string(QStringLiteral("sessionKey"), d.sessionKey);
    decodeCustom(r.array(QStringLiteral("custom")), v.custom, r);
    const QJsonObject second = r.object(QStringLiteral("secondPhrase"));
    for (auto it = second.begin(); it != second.end(); ++it) {
        if (!it->isString()) {
            r.fail(QStringLiteral("\"secondPhrase\" holds a value that is not a string"));
            break;
        }
        v.secondPhrase.insert(it.key(), it->toString());
    }
    if (!r.ok())
        parent.fail(QStringLiteral("voice: ") + r.error());
}

void decodePrivacy(const QJsonObject& o, Settings::Privacy& p, JsonReader& parent)
{
    JsonReader r(o);
    p.asked = r.boolean(QStringLiteral("asked"), false);
    p.shareUsage = r.boolean(QStringLiteral("shareUsage"), false);
    p.email = r.string(QStringLiteral("email"));
    p.termsVersion = r.string(QStringLiteral("termsVersion"));
    p.termsAcceptedAt = r.optionalReferenceDate(QStringLiteral("termsAcceptedAt"));
    if (!r.ok())
        parent.fail(QStringLiteral("privacy: ") + r.error());
}

void decodeActions(const QJsonObject& o, Settings::Actions& a, JsonReader& parent)
{
    JsonReader r(o);
    a.on = r.strings(QStringLiteral("on"));
    a.folder = r.string(QStringLiteral("folder"));
    for (const QJsonValue& v : r.array(QStringLiteral("destinations"))) {
        auto d = VoiceActions::Destination::fromJson(v);
        if (!d) {
            r.fail(QStringLiteral("a destination does not decode"));
            break;
        }
        a.destinations << *d;
    }
    a.appsOff = r.boolean(QStringLiteral("appsOff"), false);
    a.blockedApps = r.strings(QStringLiteral("blockedApps"));
    if (!r.ok())
        parent.fail(QStringLiteral("actions: ") + r.error());
}

void decodeBird(const QJsonObject& o, Settings::Bird& b, JsonReader& parent)
{
    JsonReader r(o);
    if (requireAll(r, {"shown"})) {
        b.shown = r.boolean(QStringLiteral("shown"), true);
        b.x = r.optionalNumber(QStringLiteral("x"));
        b.y = r.optionalNumber(QStringLiteral("y"));
    }
    if (!r.ok())
        parent.fail(QStringLiteral("bird: ") + r.error());
}

// Reads a nested object when its key is present, leaving the fallback's
// value in place otherwise.
template <typename Record, typename Decode>
void nested(JsonReader& r, const char* key, Record& field, Decode decode)
{
    const QString k = QLatin1String(key);
    if (!present(r.object(), k))
        return;
    const QJsonObject o = r.object(k);
    if (!r.ok())
        return;
    Record fresh{};
    decode(o, fresh, r);
    field = fresh;
}

QJsonArray toArray(const QStringList& list)
{
    return QJsonArray::fromStringList(list);
}

} // namespace

const Settings& Settings::fallback()
{
    static const Settings record = [] {
        Settings s;
        s.api.token = newToken();
        s.privacy.shareUsage = UsageDefault::on(UsageDefault::currentRegion());
        return s;
    }();
    return record;
}

const Settings::Actions& Settings::Actions::fallback()
{
    static const Actions record;
    return record;
}

std::optional<Settings> Settings::decode(const QJsonObject& object, QString* error)
{
    const Settings& d = fallback();
    Settings s = d;
    JsonReader r(object);

    nested(r, "hotkey", s.hotkey, decodeHotkey);
    nested(r, "sounds", s.sounds, decodeSounds);
    s.vocabulary = r.string(QStringLiteral("vocabulary"), d.vocabulary);
    nested(r, "api", s.api, decodeApi);
    nested(r, "voice", s.voice, decodeVoice);
    nested(r, "privacy", s.privacy, decodePrivacy);
    if (present(object, QStringLiteral("spelling"))) {
        for (const QJsonValue& v : r.array(QStringLiteral("spelling"))) {
            auto rule = Spelling::Rule::fromJson(v);
            if (!rule) {
                r.fail(QStringLiteral("spelling: a rule does not decode"));
                break;
            }
            s.spelling << *rule;
        }
    }
    s.onboardingStep = r.integer(QStringLiteral("onboardingStep"), d.onboardingStep);
    s.pauseMedia = r.boolean(QStringLiteral("pauseMedia"), d.pauseMedia);
    s.keepAlive = r.boolean(QStringLiteral("keepAlive"), d.keepAlive);
    nested(r, "actions", s.actions, decodeActions);
    s.polished = r.boolean(QStringLiteral("polished"), d.polished);
    s.polishLevel = r.string(QStringLiteral("polishLevel"), d.polishLevel);
    nested(r, "bird", s.bird, decodeBird);
    s.theme = r.string(QStringLiteral("theme"), d.theme);
    s.mode = r.string(QStringLiteral("mode"), d.mode);
    s.looseWording = r.boolean(QStringLiteral("looseWording"), d.looseWording);

    if (!r.ok()) {
        if (error)
            *error = r.error();
        return std::nullopt;
    }
    return s;
}

std::optional<Settings> Settings::fromJson(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return decode(doc.object(), error);
}

QJsonObject Settings::encode() const
{
    QJsonArray phrases;
    for (const CustomPhrase& c : voice.custom)
        phrases.append(QJsonObject{{QStringLiteral("phrase"), c.phrase},
                                   {QStringLiteral("action"), c.action},
                                   {QStringLiteral("value"), c.value},
                                   {QStringLiteral("off"), c.off}});
    QJsonObject second;
    for (auto it = voice.secondPhrase.begin(); it != voice.secondPhrase.end(); ++it)
        second.insert(it.key(), it.value());

    QJsonObject privacyObject{{QStringLiteral("asked"), privacy.asked},
                              {QStringLiteral("shareUsage"), privacy.shareUsage},
                              {QStringLiteral("email"), privacy.email},
                              {QStringLiteral("termsVersion"), privacy.termsVersion}};
    if (privacy.termsAcceptedAt)
        privacyObject.insert(QStringLiteral("termsAcceptedAt"),
                             platform::files::toReferenceSeconds(*privacy.termsAcceptedAt));

    QJsonArray destinations;
    for (const VoiceActions::Destination& dest : actions.destinations)
        destinations.append(dest.toJson());

    QJsonObject birdObject{{QStringLiteral("shown"), bird.shown}};
    if (bird.x)
        birdObject.insert(QStringLiteral("x"), *bird.x);
    if (bird.y)
        birdObject.insert(QStringLiteral("y"), *bird.y);

    QJsonArray rules;
    for (const Spelling::Rule& rule : spelling)
        rules.append(rule.toJson());

    return QJsonObject{
        {QStringLiteral("hotkey"), QJsonObject{{QStringLiteral("key"), hotkey.key},
                                               {QStringLiteral("control"), hotkey.control},
                                               {QStringLiteral("option"), hotkey.option},
                                               {QStringLiteral("command"), hotkey.command},
                                               {QStringLiteral("shift"), hotkey.shift}}},
        {QStringLiteral("sounds"), QJsonObject{{QStringLiteral("start"), sounds.start},
                                               {QStringLiteral("stop"), sounds.stop},
                                               {QStringLiteral("nothingHeard"), sounds.nothingHeard}}},
        {QStringLiteral("vocabulary"), vocabulary},
        {QStringLiteral("api"), QJsonObject{{QStringLiteral("enabled"), api.enabled},
                                            {QStringLiteral("port"), api.port},
                                            {QStringLiteral("token"), api.token}}},
        {QStringLiteral("voice"), QJsonObject{{QStringLiteral("rule"), voice.rule},
                                              {QStringLiteral("wakeWord"), voice.wakeWord},
                                              {QStringLiteral("disabled"), toArray(voice.disabled)},
                                              {QStringLiteral("undoWindow"), voice.undoWindow},
                                              {QStringLiteral("speech"), voice.speech},
                                              {QStringLiteral("speakingVoice"), voice.speakingVoice},
                                              {QStringLiteral("hudCorner"), voice.hudCorner},
                                              {QStringLiteral("segmentPause"), voice.segmentPause},
                                              {QStringLiteral("sessionIdle"), voice.sessionIdle},
                                              {QStringLiteral("paragraphPause"), voice.paragraphPause},
                                              {QStringLiteral("model"), voice.model},
                                              {QStringLiteral("sessionKey"), voice.sessionKey},
                                              {QStringLiteral("custom"), phrases},
                                              {QStringLiteral("secondPhrase"), second}}},
        {QStringLiteral("privacy"), privacyObject},
        {QStringLiteral("spelling"), rules},
        {QStringLiteral("onboardingStep"), onboardingStep},
        {QStringLiteral("pauseMedia"), pauseMedia},
        {QStringLiteral("keepAlive"), keepAlive},
        {QStringLiteral("actions"), QJsonObject{{QStringLiteral("on"), toArray(actions.on)},
                                                {QStringLiteral("folder"), actions.folder},
                                                {QStringLiteral("destinations"), destinations},
                                                {QStringLiteral("appsOff"), actions.appsOff},
                                                {QStringLiteral("blockedApps"), toArray(actions.blockedApps)}}},
        {QStringLiteral("polished"), polished},
        {QStringLiteral("polishLevel"), polishLevel},
        {QStringLiteral("bird"), birdObject},
        {QStringLiteral("theme"), theme},
        {QStringLiteral("mode"), mode},
        {QStringLiteral("looseWording"), looseWording},
    };
}

QByteArray Settings::toJson() const
{
    return platform::files::prettyJson(encode());
}

QStringList Settings::resolvedWakeWord() const
{
    QStringList words;
    QString word;
    const QList<uint> codePoints = voice.wakeWord.toLower().toUcs4();
    for (uint cp : codePoints) {
        const auto c = static_cast<char32_t>(cp);
        // A combining mark belongs to the letter before it (a decomposed "é").
        const bool mark = QChar::category(c) == QChar::Mark_NonSpacing
                          || QChar::category(c) == QChar::Mark_SpacingCombining
                          || QChar::category(c) == QChar::Mark_Enclosing;
        if (QChar::isLetterOrNumber(c) || (mark && !word.isEmpty())) {
            word += QString::fromUcs4(&c, 1);
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    if (!word.isEmpty())
        words << word;
    return words;
}

QList<VoiceCommands::CustomCommand> Settings::resolvedCustom() const
{
    using VoiceCommands::Case;
    using VoiceCommands::Command;
    using VoiceCommands::Scope;
    static const QHash<QString, Command> commands{
        {QStringLiteral("scratchThat"), Command::scratchThat()},
        {QStringLiteral("deleteWords"), Command::deleteWords(1)},
        {QStringLiteral("deleteSentence"), Command::deleteSentences(1)},
        {QStringLiteral("deleteParagraph"), Command::deleteParagraphs(1)},
        {QStringLiteral("undo"), Command::undo()},
        {QStringLiteral("redo"), Command::redo()},
        {QStringLiteral("newLine"), Command::newLine()},
        {QStringLiteral("newParagraph"), Command::newParagraph()},
        {QStringLiteral("capThat"), Command::recase(Case::title, Scope::that())},
        {QStringLiteral("allCapsThat"), Command::recase(Case::upper, Scope::that())},
        {QStringLiteral("lowercase"), Command::recase(Case::lower, Scope::that())},
        {QStringLiteral("sentenceCase"), Command::recase(Case::sentence, Scope::that())},
        {QStringLiteral("stopListening"), Command::stopListening()},
        {QStringLiteral("lock"), Command::lock()},
        {QStringLiteral("unlock"), Command::unlock()},
        {QStringLiteral("pasteHere"), Command::pasteHere()},
        {QStringLiteral("whatCanISay"), Command::whatCanISay()},
    };
    QList<VoiceCommands::CustomCommand> out;
    for (const CustomPhrase& phrase : voice.custom) {
        if (phrase.off)
            continue;
        std::optional<Command> command;
        if (phrase.action == QLatin1String("text") || phrase.action == QLatin1String("snippet")) {
            if (!phrase.value.isEmpty())
                command = Command::snippet(phrase.value);
        } else if (auto it = commands.constFind(phrase.action); it != commands.constEnd()) {
            command = *it;
        }
        if (!command)
            continue;
        if (auto custom = VoiceCommands::CustomCommand::make(phrase.phrase, *command))
            out << *custom;
    }
    return out;
}

QString Settings::Actions::folderURL() const
{
    const QString home = QDir::homePath();
    if (folder.isEmpty())
        return home + QStringLiteral("/Documents/Pellix");
    QString path = folder;
    if (path.startsWith(QLatin1Char('~'))) {
        const qsizetype slash = path.indexOf(QLatin1Char('/'));
        const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
        QString base = home;
        if (!user.isEmpty()) {
            // "~name" is that user's home folder, as a shell would read it.
            const passwd* pw = ::getpwnam(user.toLocal8Bit().constData());
            base = pw && pw->pw_dir ? QString::fromLocal8Bit(pw->pw_dir) : QString();
        }
        if (!base.isEmpty())
            path = base + (slash < 0 ? QString() : path.mid(slash));
    }
    // A relative folder would depend on where the program was started from.
    if (QDir::isRelativePath(path))
        path = home + QLatin1Char('/') + path;
    return QDir::cleanPath(path);
}

Settings Settings::load()
{
    const QString path = Paths::settings();
    if (!QFileInfo::exists(path)) {
        Settings s = fallback();
        s.save();
        return s;
    }
    std::optional<Settings> s;
    if (auto bytes = platform::files::readAll(path))
        s = fromJson(*bytes);
    if (!s) {
        platform::systemLog(QStringLiteral("Pellix: settings.json unreadable, using defaults; the file is kept beside it"));
        // Moved aside when it cannot even be copied, so the start-up save
        // cannot replace the only copy.
        platform::files::keptAside(path, platform::Scheduler::shared().now(), true);
        return fallback();
    }
    // Consent never asked for must not stay on where the region starts it off.
    if (!s->privacy.asked && s->privacy.shareUsage && !UsageDefault::on(UsageDefault::currentRegion()))
        s->privacy.shareUsage = false;
    return *s;
}

bool Settings::save() const
{
    const QByteArray bytes = toJson();
    if (bytes.isEmpty())
        return false;
    return platform::files::writeAtomically(Paths::settings(), bytes);
}

namespace UsageDefault {

const QSet<QString>& offRegions()
{
    static const QSet<QString> codes{
        QStringLiteral("AT"), QStringLiteral("BE"), QStringLiteral("BG"), QStringLiteral("HR"), QStringLiteral("CY"),
        QStringLiteral("CZ"), QStringLiteral("DK"), QStringLiteral("EE"), QStringLiteral("FI"), QStringLiteral("FR"),
        QStringLiteral("DE"), QStringLiteral("GR"), QStringLiteral("HU"), QStringLiteral("IE"), QStringLiteral("IT"),
        QStringLiteral("LV"), QStringLiteral("LT"), QStringLiteral("LU"), QStringLiteral("MT"), QStringLiteral("NL"),
        QStringLiteral("PL"), QStringLiteral("PT"), QStringLiteral("RO"), QStringLiteral("SK"), QStringLiteral("SI"),
        QStringLiteral("ES"), QStringLiteral("SE"), QStringLiteral("IS"), QStringLiteral("LI"), QStringLiteral("NO"),
        QStringLiteral("CH")};
    return codes;
}

bool on(const std::optional<QString>& region)
{
    if (!region)
        return true;
    const QString code = region->toUpper();
    return code.isEmpty() || !offRegions().contains(code);
}

std::optional<QString> regionOfLocale(const QString& locale)
{
    QString name = locale;
    name = name.left(name.indexOf(QLatin1Char('@')));
    name = name.left(name.indexOf(QLatin1Char('.')));
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    if (underscore < 0 || underscore + 1 >= name.size())
        return std::nullopt;
    return name.mid(underscore + 1);
}

std::optional<QString> currentRegion()
{
    // The POSIX order: LC_ALL overrides LC_MESSAGES, which overrides LANG.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return regionOfLocale(value);
    }
    return std::nullopt;
}

} // namespace UsageDefault
