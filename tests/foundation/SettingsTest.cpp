#include "foundation/Settings.h"
#include "foundation/Paths.h"
#include "platform/FakeScheduler.h"
#include "platform/SystemLog.h"

#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>

using testing_support::readFile;
using testing_support::writeFile;

namespace {

// Sets locale variables for one test and puts the old values back.
class ScopedLocale {
public:
    ScopedLocale(const char* lcAll, const char* lcMessages = "", const char* lang = "")
    {
        for (auto [name, value] : {std::pair{"LC_ALL", lcAll}, {"LC_MESSAGES", lcMessages}, {"LANG", lang}}) {
            saved_[name] = qgetenv(name);
            qputenv(name, value);
        }
    }
    ~ScopedLocale()
    {
        for (const auto& [name, value] : saved_)
            qputenv(name.c_str(), value);
    }

private:
    std::map<std::string, QByteArray> saved_;
};

Settings everythingChanged()
{
    Settings s;
    s.hotkey = {"F5", true, true, false, true};
    s.sounds = {"Tink", "Pop", ""};
    s.vocabulary = "Kubernetes, Ngozi";
    s.api = {true, 9123, "0F0F0F0F-1111-4222-8333-444444444444"};
    s.voice.rule = "always";
    s.voice.wakeWord = "Hey Bird";
    s.voice.disabled = {"undo", "redo"};
    s.voice.undoWindow = 0;
    s.voice.speech = "refusalsAndState";
    s.voice.speakingVoice = "male";
    s.voice.hudCorner = "topLeft";
    s.voice.segmentPause = 1.2;
    s.voice.sessionIdle = 600;
    s.voice.paragraphPause = 2;
    s.voice.model = "precise";
    s.voice.sessionKey = "K";
    s.voice.custom = {{"sign me off", "text", "Best, Ada", false}, {"wipe it", "scratchThat", "", true}};
    s.voice.secondPhrase = {{"newLine", "next line"}};
    s.privacy = {true, true, "ada@example.org", "2", QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2, 500), Qt::UTC)};
    s.spelling = {{"pell ix", "Pellix"}};
    s.onboardingStep = -1;
    s.pauseMedia = true;
    s.keepAlive = false;
    s.actions = {{"journal", "note"}, "~/Notes", {{"team chat", VoiceActions::Destination::Kind::webhook, "https://hooks.example.org/x"}}, true, {"Firefox"}};
    s.polished = true;
    s.polishLevel = "full";
    s.bird = {false, 120.5, -40};
    s.theme = "vorp";
    s.mode = "night";
    s.looseWording = false;
    return s;
}

} // namespace

TEST(Settings, DecodesTolerantlyAndFailsWhole)
{
    const Settings& d = Settings::fallback();
    // change == nullptr: the whole decode must fail.
    struct Case { const char* json; std::function<void(Settings&)> change; };
    const Case cases[] = {
        {"{}", [](Settings&) {}},
        {R"({"theme": null, "future": 1, "voice": {"later": true}})", [](Settings&) {}},
        {R"({"voice": {}})", [](Settings&) {}},
        {R"({"voice": {"model": "tiny"}})", [](Settings& s) { s.voice.model = "quick"; }},
        {R"({"voice": {"model": "turbo", "wakeWord": "Bird"}})", [](Settings& s) { s.voice.model = "sharp"; s.voice.wakeWord = "Bird"; }},
        {R"({"voice": {"model": ""}})", [](Settings&) {}},
        {R"({"privacy": {}})", [](Settings& s) { s.privacy = {}; }},
        {R"({"privacy": {"termsAcceptedAt": 100.5}})",
         [](Settings& s) { s.privacy = {}; s.privacy.termsAcceptedAt = QDateTime(QDate(2001, 1, 1), QTime(0, 1, 40, 500), Qt::UTC); }},
        {R"({"api": {"enabled": true, "port": 9000, "token": "KEPT"}})", [](Settings& s) { s.api = {true, 9000, "KEPT"}; }},
        {R"({"actions": {"appsOff": true}, "bird": {"shown": false}})", [](Settings& s) { s.actions.appsOff = true; s.bird.shown = false; }},
        {R"({"voice": {"custom": [{"phrase": "a b", "action": "text", "value": "x"}]}})",
         [](Settings& s) { s.voice.custom = {{"a b", "text", "x", false}}; }},
        {R"({"onboardingStep": 9007199254740993})", [](Settings& s) { s.onboardingStep = 9007199254740993LL; }},
        // Missing required keys.
        {R"({"hotkey": {"key": "F5"}})", nullptr},
        {R"({"hotkey": {"key": null, "control": false, "option": false, "command": true, "shift": false}})", nullptr},
        {R"({"sounds": {"start": "", "stop": ""}})", nullptr},
        {R"({"api": {"enabled": true, "port": 9000}})", nullptr},
        {R"({"bird": {"x": 1}})", nullptr},
        {R"({"voice": {"custom": [{"phrase": "a b", "action": "text"}]}})", nullptr},
        {R"({"spelling": [{"heard": "a"}]})", nullptr},
        {R"({"actions": {"destinations": [{"name": "n", "kind": "webhook"}]}})", nullptr},
        {R"({"actions": {"destinations": [{"name": "n", "kind": "email", "target": "t"}]}})", nullptr},
        // Wrong types.
        {R"({"vocabulary": 3})", nullptr},
        {R"({"pauseMedia": "yes"})", nullptr},
        {R"({"keepAlive": 1})", nullptr},
        {R"({"onboardingStep": 1.5})", nullptr},
        {R"({"voice": []})", nullptr},
        {R"({"voice": {"disabled": [1]}})", nullptr},
        {R"({"voice": {"model": 3}})", nullptr},
        {R"({"voice": {"undoWindow": "90"}})", nullptr},
        {R"({"voice": {"secondPhrase": {"row": 1}}})", nullptr},
        {R"({"voice": {"custom": [{"phrase": "a b", "action": "text", "value": "x", "off": "no"}]}})", nullptr},
        {R"({"privacy": {"termsAcceptedAt": "2026-03-01T09:00:00Z"}})", nullptr},
        {R"({"actions": {"on": "journal"}})", nullptr},
        {R"({"bird": {"shown": true, "x": "1"}})", nullptr},
        {R"({"spelling": {}})", nullptr},
        {"[]", nullptr},
        {R"({"theme": "moss")", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        QString error;
        const auto decoded = Settings::fromJson(c.json, &error);
        if (!c.change) {
            EXPECT_FALSE(decoded.has_value()) << c.json;
            continue;
        }
        ASSERT_TRUE(decoded.has_value()) << c.json << ": " << error.toStdString();
        Settings expected = d;
        c.change(expected);
        EXPECT_TRUE(*decoded == expected) << c.json;
    }
}

TEST(Settings, EncodesEveryKeySortedAndRoundTrips)
{
    const Settings s = everythingChanged();
    const QByteArray bytes = s.toJson();
    const auto again = Settings::fromJson(bytes);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(*again == s);
    EXPECT_TRUE(*Settings::fromJson(Settings::fallback().toJson()) == Settings::fallback());

    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(o.keys().size(), 17);
    EXPECT_EQ(o["privacy"]["termsAcceptedAt"].toDouble(), 794049302.5);
    EXPECT_EQ(o["voice"].toObject().keys().size(), 14);
    EXPECT_EQ(o["voice"]["custom"][1].toObject(),
              QJsonObject({{"phrase", "wipe it"}, {"action", "scratchThat"}, {"value", ""}, {"off", true}}));
    EXPECT_EQ(o["actions"]["destinations"][0].toObject(),
              QJsonObject({{"name", "team chat"}, {"kind", "webhook"}, {"target", "https://hooks.example.org/x"}}));
    EXPECT_EQ(o["spelling"][0].toObject(), QJsonObject({{"heard", "pell ix"}, {"write", "Pellix"}}));

    // Optionals without a value are left out, and come back as none.
    Settings plain = s;
    plain.bird = {true, std::nullopt, 7};
    plain.privacy.termsAcceptedAt.reset();
    const QJsonObject p = QJsonDocument::fromJson(plain.toJson()).object();
    EXPECT_EQ(p["bird"].toObject(), QJsonObject({{"shown", true}, {"y", 7}}));
    EXPECT_FALSE(p["privacy"].toObject().contains("termsAcceptedAt"));
    EXPECT_TRUE(*Settings::fromJson(plain.toJson()) == plain);

    // Pretty-printed, keys ascending at every level.
    const QString text = QString::fromUtf8(bytes);
    EXPECT_TRUE(text.contains("\n"));
    QStringList order;
    for (const char* key : {"\"actions\"", "\"api\"", "\"bird\"", "\"hotkey\"", "\"keepAlive\"", "\"looseWording\"",
                            "\"mode\"", "\"onboardingStep\"", "\"pauseMedia\"", "\"polishLevel\"", "\"polished\"",
                            "\"privacy\"", "\"sounds\"", "\"spelling\"", "\"theme\"", "\"vocabulary\"", "\"voice\""})
        order << key;
    qsizetype at = -1;
    for (const QString& key : order) {
        const qsizetype next = text.indexOf(QRegularExpression("\n    " + QRegularExpression::escape(key)));
        EXPECT_GT(next, at) << key.toStdString();
        at = next;
    }
    EXPECT_LT(text.indexOf("\"command\""), text.indexOf("\"control\""));
}

TEST(Settings, FallbackIsOneRecordPerRunWithARandomToken)
{
    const QString token = Settings::fallback().api.token;
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$")
                    .match(token).hasMatch()) << token.toStdString();
    QString seen[4];
    std::thread threads[4];
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&seen, i] { seen[i] = Settings::fallback().api.token; });
    for (auto& t : threads)
        t.join();
    for (const QString& s : seen)
        EXPECT_EQ(s, token);
    EXPECT_EQ(Settings().api.token, QString());
    EXPECT_TRUE(Settings::Actions::fallback() == Settings::Actions());
}

TEST(Settings, ResolvedWakeWord)
{
    struct Case { const char* wake; QStringList words; };
    const Case cases[] = {
        {"  Hey   Pellix! ", {"hey", "pellix"}},
        {"", {}},
        {"!!! ...", {}},
        {"Café-Bar2", {"café", "bar2"}},
        {"Cafe\u0301 Ok", {"cafe\u0301", "ok"}},
    };
    for (const Case& c : cases) {
        Settings s;
        s.voice.wakeWord = QString::fromUtf8(c.wake);
        EXPECT_EQ(s.resolvedWakeWord(), c.words) << c.wake;
    }
}

TEST(Settings, ActionsFolder)
{
    const QString home = QDir::homePath();
    struct Case { const char* folder; QString path; };
    const Case cases[] = {
        {"", home + "/Documents/Pellix"},
        {"~/Notes", home + "/Notes"},
        {"~", home},
        {"/srv/notes/", "/srv/notes"},
        {"Notes/work", home + "/Notes/work"},
    };
    for (const Case& c : cases) {
        Settings::Actions a;
        a.folder = c.folder;
        EXPECT_EQ(a.folderURL(), c.path) << c.folder;
    }
}

TEST(UsageDefault, RegionRule)
{
    struct Case { std::optional<QString> region; bool on; };
    const Case cases[] = {{std::nullopt, true}, {QString(""), true}, {QString("US"), true}, {QString("BR"), true},
                          {QString("de"), false}, {QString("CH"), false}, {QString("No"), false}, {QString("GB"), true}};
    for (const Case& c : cases)
        EXPECT_EQ(UsageDefault::on(c.region), c.on) << c.region.value_or("<none>").toStdString();
    EXPECT_EQ(UsageDefault::offRegions().size(), 31);

    struct Locale { const char* name; std::optional<QString> region; };
    const Locale locales[] = {{"de_DE.UTF-8@euro", QString("DE")}, {"en_US", QString("US")}, {"C.UTF-8", std::nullopt},
                              {"POSIX", std::nullopt}, {"fr_", std::nullopt}, {"sr_RS@latin", QString("RS")}};
    for (const Locale& l : locales)
        EXPECT_EQ(UsageDefault::regionOfLocale(l.name), l.region) << l.name;

    {
        ScopedLocale env("", "fr_FR.UTF-8", "en_US.UTF-8");
        EXPECT_EQ(UsageDefault::currentRegion(), QString("FR"));
    }
    {
        ScopedLocale env("de_CH.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8");
        EXPECT_EQ(UsageDefault::currentRegion(), QString("CH"));
    }
    {
        ScopedLocale env("", "", "");
        EXPECT_EQ(UsageDefault::currentRegion(), std::nullopt);
    }
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::setSystemLogSink([this](const QString& line) { systemLog << line; });
    }
    void TearDown() override
    {
        platform::setSystemLogSink({});
    }
    QStringList asideCopies() const
    {
        return QDir(support.path()).entryList({"settings.json.unreadable-*"}, QDir::Files, QDir::Name);
    }

    testing_support::TempSupport support;
    platform::FakeScheduler clock{QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2), Qt::UTC)};
    QStringList systemLog;
    testing_support::Installed<platform::Scheduler> withClock{clock};
};

TEST_F(SettingsFile, FirstRunWritesDefaultsIntoANewPrivateFolder)
{
    ASSERT_FALSE(QFileInfo::exists(support.path()));
    const Settings s = Settings::load();
    EXPECT_TRUE(s == Settings::fallback());
    EXPECT_TRUE(Settings::fromJson(readFile(Paths::settings())) == Settings::fallback());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(support.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(Paths::settings()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(systemLog.isEmpty());

    // A saved change comes back, and the save leaves no temporary file behind.
    Settings changed = everythingChanged();
    changed.save();
    EXPECT_TRUE(Settings::load() == changed);
    EXPECT_EQ(QDir(support.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.json"});
}

TEST_F(SettingsFile, UnreadableFileIsKeptAsideOncePerMinute)
{
    const QByteArray broken = R"({"voice": {"model": "clear")";
    writeFile(Paths::settings(), broken);
    const qint64 minute = clock.now().toSecsSinceEpoch() / 60;

    EXPECT_TRUE(Settings::load() == Settings::fallback());
    EXPECT_EQ(systemLog, QStringList{"Pellix: settings.json unreadable, using defaults; the file is kept beside it"});
    EXPECT_EQ(asideCopies(), QStringList{"settings.json.unreadable-" + QString::number(minute)});
    EXPECT_EQ(readFile(Paths::settings()), broken);
    EXPECT_EQ(readFile(support.file(asideCopies().first())), broken);

    clock.advance(20);  // same minute: no second copy
    Settings::load();
    EXPECT_EQ(asideCopies().size(), 1);
    clock.advance(60);
    Settings::load();
    EXPECT_EQ(asideCopies(), (QStringList{"settings.json.unreadable-" + QString::number(minute),
                                          "settings.json.unreadable-" + QString::number(minute + 1)}));
    EXPECT_EQ(readFile(Paths::settings()), broken);

    // A file that decodes as JSON but not as a record counts as unreadable too.
    writeFile(Paths::settings(), R"({"hotkey": {"key": "F5"}})");
    EXPECT_TRUE(Settings::load() == Settings::fallback());
    EXPECT_EQ(systemLog.size(), 4);
}

TEST_F(SettingsFile, FileThatCannotBeCopiedIsMovedAsideBeforeTheNextSave)
{
    // Something that can be neither read nor copied stands where the file goes
    // (as a file without read permission would for a normal user).
    QDir().mkpath(Paths::settings());
    writeFile(Paths::settings() + "/inside", "kept");
    const QString aside = "settings.json.unreadable-" + QString::number(clock.now().toSecsSinceEpoch() / 60);

    EXPECT_TRUE(Settings::load() == Settings::fallback());
    EXPECT_EQ(readFile(support.file(aside + "/inside")), "kept");
    Settings::fallback().save();
    EXPECT_TRUE(Settings::fromJson(readFile(Paths::settings())) == Settings::fallback());
    EXPECT_EQ(readFile(support.file(aside + "/inside")), "kept");
}

TEST_F(SettingsFile, ConsentNeverAskedIsOffWhereTheRegionSaysSo)
{
    struct Case { bool asked; bool share; const char* locale; bool expected; };
    const Case cases[] = {
        {false, true, "de_DE.UTF-8", false}, {true, true, "de_DE.UTF-8", true},
        {false, true, "en_US.UTF-8", true},  {false, false, "en_US.UTF-8", false},
        {false, true, "C", true},
    };
    for (const Case& c : cases) {
        ScopedLocale env(c.locale);
        const QByteArray stored = QJsonDocument(QJsonObject{{"privacy", QJsonObject{{"asked", c.asked}, {"shareUsage", c.share}}}})
                                      .toJson();
        writeFile(Paths::settings(), stored);
        EXPECT_EQ(Settings::load().privacy.shareUsage, c.expected) << c.locale << " asked " << c.asked;
        EXPECT_EQ(readFile(Paths::settings()), stored);  // the load itself writes nothing
    }
}

// A file written by hand, or by a version that knew fewer keys, keeps what it
// holds; whatever it lacks takes its default, and nothing is put aside.
TEST_F(SettingsFile, FileWithSomeKeysKeepsThemAndDefaultsTheRest)
{
    writeFile(Paths::settings(), R"({"hotkey": {"key": "K", "control": true, "option": false, "command": false,
                                      "shift": false},
                                     "voice": {"wakeWord": "Robin", "segmentPause": 1.2},
                                     "bird": {"shown": false}})");
    Settings expected = Settings::fallback();
    expected.hotkey = {"K", true, false, false, false};
    expected.voice.wakeWord = "Robin";
    expected.voice.segmentPause = 1.2;
    expected.bird.shown = false;
    EXPECT_TRUE(Settings::load() == expected);
    EXPECT_TRUE(asideCopies().isEmpty());
    EXPECT_TRUE(systemLog.isEmpty());
}

// A save that fails keeps the record in force and says so: false to the
// caller, one line in the system log.
TEST_F(SettingsFile, SaveFailureKeepsTheRecordAndIsReported)
{
    // The support folder's parent is a plain file, so nothing can be created.
    writeFile(support.root() + "/blocked", "x");
    Paths::setSupportForTesting(support.root() + "/blocked/Pellix");
    const Settings s = everythingChanged();
    EXPECT_FALSE(s.save());
    EXPECT_FALSE(QFileInfo::exists(Paths::settings()));
    EXPECT_TRUE(s == everythingChanged());
    EXPECT_EQ(systemLog.size(), 1);
    systemLog.clear();
    EXPECT_TRUE(Settings::load() == Settings::fallback());
}

TEST(Settings, ResolvedCustomPhrases)
{
    using VoiceCommands::Case;
    using VoiceCommands::Command;
    using VoiceCommands::Scope;
    // Every action of the table, each on a two-word phrase, in list order.
    const std::pair<const char*, Command> actions[] = {
        {"text", Command::snippet("Best, Ada")},   {"snippet", Command::snippet("Best, Ada")},
        {"scratchThat", Command::scratchThat()},  {"deleteWords", Command::deleteWords(1)},
        {"deleteSentence", Command::deleteSentences(1)}, {"deleteParagraph", Command::deleteParagraphs(1)},
        {"undo", Command::undo()},                {"redo", Command::redo()},
        {"newLine", Command::newLine()},          {"newParagraph", Command::newParagraph()},
        {"capThat", Command::recase(Case::title, Scope::that())},
        {"allCapsThat", Command::recase(Case::upper, Scope::that())},
        {"lowercase", Command::recase(Case::lower, Scope::that())},
        {"sentenceCase", Command::recase(Case::sentence, Scope::that())},
        {"stopListening", Command::stopListening()}, {"lock", Command::lock()},
        {"unlock", Command::unlock()},            {"pasteHere", Command::pasteHere()},
        {"whatCanISay", Command::whatCanISay()},
    };
    Settings s;
    QList<VoiceCommands::CustomCommand> expected;
    for (const auto& [action, command] : actions) {
        s.voice.custom << Settings::CustomPhrase{"  My Pelican!", action, "Best, Ada", false};
        expected << VoiceCommands::CustomCommand{{"my", "pelican"}, command};
    }
    // Left out: switched off, empty text, unknown or miscased action, too few or too many words.
    s.voice.custom.insert(1, {"sign off", "text", "", false});
    s.voice.custom.insert(3, {"sign off", "text", "Bye", true});
    s.voice.custom.insert(5, {"cap it", "CapThat", "", false});
    s.voice.custom.insert(7, {"go home", "openApp", "", false});
    s.voice.custom << Settings::CustomPhrase{"sign", "text", "x", false}
                   << Settings::CustomPhrase{"one two three four five six seven", "undo", "", false}
                   << Settings::CustomPhrase{"one two three four five six", "redo", "", false};
    expected << VoiceCommands::CustomCommand{{"one", "two", "three", "four", "five", "six"}, Command::redo()};

    const auto resolved = s.resolvedCustom();
    ASSERT_EQ(resolved.size(), expected.size());
    for (qsizetype i = 0; i < resolved.size(); ++i) {
        EXPECT_EQ(resolved[i].words, expected[i].words) << i;
        EXPECT_EQ(resolved[i].command.describe(), expected[i].command.describe()) << i;
        EXPECT_TRUE(resolved[i] == expected[i]) << i;
    }
}
