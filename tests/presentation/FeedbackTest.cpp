#include "foundation/Paths.h"
#include "foundation/SoundGate.h"
#include "platform/FakeScheduler.h"
#include "platform/FakeSoundPlayer.h"
#include "platform/SystemLog.h"
#include "presentation/Feedback.h"
#include "presentation/HUD.h"

#include "support/Installed.h"
#include "support/TestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

const QStringList kSoundNames = {"Basso", "Blow", "Bottle", "Frog", "Funk", "Glass", "Hero",
                                 "Morse", "Ping", "Pop", "Purr", "Submarine", "Tink"};

// Every sentence of the committed list.
QStringList sentenceList()
{
    QStringList out;
    const QString text = QString::fromUtf8(
        testing_support::readFile(QStringLiteral(PELLIX_SOURCE_DIR "/resources/spoken-lines.txt")));
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')))
            out << line;
    }
    return out;
}

double epoch(const platform::FakeScheduler& clock)
{
    return double(clock.now().toMSecsSinceEpoch()) / 1000.0;
}

class FeedbackTest : public ::testing::Test {
protected:
    FeedbackTest() : clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC).addSecs(3600 * ++runs))
    {
        SoundGate::until.store(0);
        SoundGate::silentUntil.store(0);
        SoundGate::heard.store(false);
        QDir().mkpath(support.path());
        for (const QString& name : kSoundNames)
            sounds.add(*Feedback::soundFile(name), name == "Hero" ? 2.0 : 0.3);
        for (const QString& line : sentenceList()) {
            for (auto voice : {Feedback::Voice::female, Feedback::Voice::male}) {
                if (auto file = Feedback::clip(line, voice)) {
                    sounds.add(*file, 1.5);
                    lines.insert(*file, (voice == Feedback::Voice::male ? "he: " : "she: ") + line);
                }
            }
        }
    }
    ~FeedbackTest() override
    {
    }

    // What was heard, in order: sound names and "she: <line>" / "he: <line>".
    QStringList heard() const
    {
        QStringList out;
        for (const QString& path : sounds.played())
            out << (lines.contains(path) ? lines.value(path) : QFileInfo(path).completeBaseName());
        return out;
    }

    static inline int runs = 0;
    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    platform::FakeSoundPlayer sounds;
    QHash<QString, QString> lines;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::SoundPlayer> withSounds{sounds};
};

} // namespace

TEST(FeedbackClipName, HashesTheExactBytes)
{
    EXPECT_EQ(Feedback::clipName(""), "cbf29ce484222325");
    EXPECT_EQ(Feedback::clipName("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(Feedback::clipName("foobar"), "85944171f73967e8");
    const QString straight = "I can't find that app.";
    const QString typographic = QString::fromUtf8("I can\u2019t find that app.");
    EXPECT_NE(Feedback::clipName(straight), Feedback::clipName(typographic));
    EXPECT_NE(Feedback::clipName(straight), Feedback::clipName(straight + " "));
    EXPECT_EQ(Feedback::clipName(straight).size(), 16);
}

TEST(FeedbackSettings, RawWords)
{
    EXPECT_EQ(Feedback::speechFrom("refusalsAndState"), Feedback::Speech::refusalsAndState);
    EXPECT_EQ(Feedback::speechFrom("loud"), std::nullopt);
    EXPECT_EQ(Feedback::speechSetting("off"), Feedback::Speech::off);
    EXPECT_EQ(Feedback::speechSetting("loud"), Feedback::Speech::refusals);
    EXPECT_EQ(Feedback::voiceSetting("male"), Feedback::Voice::male);
    for (const char* other : {"", "female", "Male"})
        EXPECT_EQ(Feedback::voiceSetting(other), Feedback::Voice::female) << other;
}

TEST_F(FeedbackTest, EachCallBySpeechSetting)
{
    using S = Feedback::Speech;
    struct Case {
        S speech;
        std::function<void(Feedback&)> call;
        QStringList heard;
        QString shown; // empty: the pill stays hidden
    };
    const auto announce = [](Feedback& f) { f.announce("Listening", Feedback::Tone::opening, QString("Listening.")); };
    const auto failed = [](Feedback& f) { f.failed("Couldn't start recording", "I couldn't start recording."); };
    const auto refuse = [](Feedback& f) { f.refuse("Nothing is waiting", "Nothing is waiting."); };
    const auto ask = [](Feedback& f) { f.ask("Still there? Keep talking to carry on."); };
    const auto done = [](Feedback& f) { f.announce("Sent", Feedback::Tone::confirm); };
    const auto quiet = [](Feedback& f) { f.announce("Copied", Feedback::Tone::silent); };
    const Case cases[] = {
        {S::off, announce, {"Pop"}, "Listening"},
        {S::refusals, announce, {"Pop"}, "Listening"},
        {S::refusalsAndState, announce, {"Pop", "she: Listening."}, "Listening"},
        {S::off, failed, {"Basso"}, "Couldn't start recording"},
        {S::refusals, failed, {"Basso", "she: I couldn't start recording."}, "Couldn't start recording"},
        {S::refusalsAndState, refuse, {"Funk", "she: Nothing is waiting."}, "Nothing is waiting"},
        {S::off, refuse, {"Funk"}, "Nothing is waiting"},
        {S::off, ask, {"Purr"}, ""},
        {S::refusals, ask, {"Purr", "she: Still there? Keep talking to carry on."}, ""},
        {S::refusalsAndState, done, {"Tink"}, "Sent"},
        {S::refusalsAndState, quiet, {}, "Copied"},
    };
    // Once the user has spoken in the take, no line talks over them: the
    // sound plays and the pill shows the message, the line is not said.
    for (const bool userSpoke : {false, true}) {
        SoundGate::heard.store(userSpoke);
        for (const Case& c : cases) {
            HUD hud;
            Feedback f;
            f.hud = &hud;
            f.startSound = "Pop";
            f.speech = c.speech;
            sounds.log().clear();
            c.call(f);
            const QStringList expected = userSpoke ? c.heard.filter(QRegularExpression("^(?!she: )")) : c.heard;
            EXPECT_EQ(heard(), expected) << c.shown.toStdString() << " speech " << int(c.speech) << " spoke " << userSpoke;
            EXPECT_EQ(hud.isShown(), !c.shown.isEmpty());
            if (!c.shown.isEmpty()) {
                EXPECT_EQ(hud.view().text, c.shown);
                clock.advance(4.01);
                EXPECT_FALSE(hud.isShown()) << "the message lasts 4 seconds";
            }
        }
    }
    SoundGate::heard.store(false);
}

TEST_F(FeedbackTest, SoundsOffVoiceAndNoPill)
{
    Feedback f;
    f.soundsOn = false;
    f.voice = Feedback::Voice::male;
    f.failed("Couldn't start listening", "I couldn't reach the microphone.");
    f.play(Feedback::Tone::confirm);
    EXPECT_EQ(heard(), QStringList{"he: I couldn't reach the microphone."});
    f.soundsOn = true;
    f.play("Glass"); // named sounds from the settings play directly
    f.play(Feedback::Tone::closing); // no stop sound set: silent
    f.play("../sounds/Tink");
    f.play("Sosumi");
    EXPECT_EQ(heard().last(), "Glass");
    EXPECT_EQ(heard().size(), 2);
}

TEST_F(FeedbackTest, GateFollowsTheNewestSoundAndCoversSpokenLines)
{
    Feedback f;
    const double t0 = epoch(clock);
    f.play(Feedback::Tone::opening); // empty start sound: the gate stays open
    EXPECT_EQ(SoundGate::until.load(), 0);
    f.play("Tink"); // 0.3 s
    EXPECT_DOUBLE_EQ(SoundGate::until.load(), t0 + 0.4);
    EXPECT_TRUE(testing_support::readFile(support.file("hotkeys.log")).endsWith(" permissions: sound: Tink\n"));
    f.play("Hero"); // 2 s, capped at 0.8
    EXPECT_DOUBLE_EQ(SoundGate::until.load(), t0 + 0.9);
    f.play("Tink"); // cuts Hero off; the gate follows the newer sound
    EXPECT_TRUE(sounds.log().contains("stop " + *Feedback::soundFile("Hero")));
    EXPECT_DOUBLE_EQ(SoundGate::until.load(), t0 + 0.4);

    EXPECT_EQ(SoundGate::silentUntil.load(), 0) << "a sound never silences the microphone";

    clock.advance(1);
    f.refuse("Nothing to undo", "Nothing to undo."); // Funk 0.3 s, then a 1.5 s line
    EXPECT_DOUBLE_EQ(SoundGate::until.load(), t0 + 1 + 1.6);
    EXPECT_DOUBLE_EQ(SoundGate::silentUntil.load(), t0 + 1 + 1.6) << "a line's words are kept out";
    f.play("Tink"); // a sound never reopens the gate under a line
    EXPECT_DOUBLE_EQ(SoundGate::until.load(), t0 + 1 + 1.6);
    clock.advance(3);
    f.play("Tink");
    EXPECT_DOUBLE_EQ(SoundGate::until.load(), t0 + 4 + 0.4);
    EXPECT_EQ(SoundGate::silentUntil.load(), 0);
}

// A take that starts cuts a line off: it would talk over the user's first
// words, and the microphone would be silenced for as long.
TEST_F(FeedbackTest, ATakeThatStartsStopsTheLine)
{
    Feedback f;
    const double t0 = epoch(clock);
    f.refuse("Nothing to undo", "Nothing to undo.");
    ASSERT_TRUE(f.player && f.player->isPlaying());
    clock.advance(0.5);
    f.takeStarted();
    EXPECT_FALSE(f.player->isPlaying());
    EXPECT_DOUBLE_EQ(SoundGate::silentUntil.load(), t0 + 0.5 + 0.1) << "only its echo";
}

// A line cut off by a newer one no longer keeps the microphone muted: the
// gate follows what really plays, or the user's next words are lost.
TEST_F(FeedbackTest, GateFollowsTheLineThatActuallyPlays)
{
    Feedback f;
    const double t0 = epoch(clock);
    const QString question = "Still there? Keep talking to carry on.";
    const QString longClip = *Feedback::clip(question, Feedback::Voice::female);
    sounds.add(longClip, 6.0);
    f.ask(question); // Purr, then a 6 s line
    EXPECT_DOUBLE_EQ(SoundGate::until.load(), t0 + 6.1);

    clock.advance(1);
    f.refuse("Nothing to undo", "Nothing to undo."); // a 1.5 s line cuts the long one off
    EXPECT_TRUE(sounds.log().contains("stop " + longClip));
    EXPECT_DOUBLE_EQ(SoundGate::until.load(), t0 + 1 + 1.6);

    // A line without a clip still stops the one playing; only its echo holds the gate.
    clock.advance(0.5);
    EXPECT_FALSE(Feedback::speak("A sentence nobody recorded.", Feedback::Voice::female, f.player));
    EXPECT_DOUBLE_EQ(SoundGate::until.load(), t0 + 1.5 + 0.1);
}

TEST_F(FeedbackTest, SpeakWithoutAClipKeepsTheStoppedPlayer)
{
    platform::SoundPtr slot;
    ASSERT_TRUE(Feedback::speak("Locked.", Feedback::Voice::female, slot));
    const platform::SoundPtr first = slot;
    EXPECT_TRUE(first->isPlaying());
    QStringList systemLog;
    platform::setSystemLogSink([&systemLog](const QString& line) { systemLog << line; });
    EXPECT_FALSE(Feedback::speak("A sentence nobody recorded.", Feedback::Voice::female, slot));
    platform::setSystemLogSink({});
    EXPECT_EQ(systemLog, QStringList{"Pellix: no recording for a spoken line"});
    EXPECT_EQ(slot, first);
    EXPECT_FALSE(first->isPlaying());
    EXPECT_EQ(Feedback::clip("A sentence nobody recorded.", Feedback::Voice::male), std::nullopt);
}

// The build records every listed sentence in both voices, and every sentence
// the code hands to the channel as a literal is listed.
TEST(FeedbackClips, EverySpokenSentenceHasBothClips)
{
    const QStringList list = sentenceList();
    ASSERT_GE(list.size(), 40);
    EXPECT_EQ(QSet<QString>(list.begin(), list.end()).size(), list.size()) << "duplicate sentence";
    for (const QString& line : list) {
        EXPECT_EQ(line, line.trimmed()) << line.toStdString();
        for (auto voice : {Feedback::Voice::female, Feedback::Voice::male}) {
            const auto file = Feedback::clip(line, voice);
            ASSERT_TRUE(file) << "no clip for: " << line.toStdString();
            EXPECT_GT(platform::wavDuration(*file), 0.3) << line.toStdString();
        }
    }
    for (const QString& name : kSoundNames) {
        const auto file = Feedback::soundFile(name);
        ASSERT_TRUE(file) << name.toStdString();
        EXPECT_GT(platform::wavDuration(*file), 0.05);
    }

    // Calls that pass a spoken line: which argument is the line.
    const QHash<QString, int> spokenArgument = {{"announce", 2}, {"failed", 1}, {"refuse", 1}, {"ask", 0}, {"speak", 0}, {"speakLine", 0}};
    const QRegularExpression call(QStringLiteral(R"(\b(announce|failed|refuse|ask|speak|speakLine)\s*\()"));
    const QRegularExpression literal(QStringLiteral(R"re(^\s*(?:QStringLiteral\(|QString\(|u)?\s*"((?:[^"\\]|\\.)*)"\s*\)?\s*$)re"));
    const QRegularExpression table(QStringLiteral(R"re(\b(?:\w*[Ss]poken\w*|(?!count)\w+Lines?)\s*\([^;{)]*\)\s*(?:const\s*)?\{)re"));
    const QRegularExpression sentenceLiteral(QStringLiteral(R"re("((?:[^"\\]|\\.)*[.?!])")re"));
    QStringList unlisted;
    QDirIterator it(QStringLiteral(PELLIX_SOURCE_DIR), {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(QStringLiteral(PELLIX_SOURCE_DIR).size() + 1);
        if (rel.startsWith("tests/") || rel.startsWith("bench/") || rel.startsWith("third_party/") || rel.startsWith("build") || rel.startsWith("resources/"))
            continue;
        const QString src = QString::fromUtf8(testing_support::readFile(path));
        for (auto m = call.globalMatch(src); m.hasNext();) {
            const auto match = m.next();
            // Split the argument list at top-level commas, skipping strings.
            QStringList args{QString()};
            int depth = 0;
            bool inString = false;
            for (qsizetype i = match.capturedEnd(); i < src.size(); ++i) {
                const QChar c = src[i];
                if (inString) {
                    args.last() += c;
                    if (c == '\\' && i + 1 < src.size())
                        args.last() += src[++i];
                    else if (c == '"')
                        inString = false;
                    continue;
                }
                if (c == '"')
                    inString = true;
                if (c == '(' || c == '{' || c == '[')
                    ++depth;
                if ((c == ')' || c == '}' || c == ']') && depth-- == 0)
                    break;
                if (c == ',' && depth == 0)
                    args << QString();
                else
                    args.last() += c;
            }
            const int index = spokenArgument.value(match.captured(1));
            if (index >= args.size())
                continue;
            const auto lit = literal.match(args[index]);
            if (!lit.hasMatch())
                continue;
            QString sentence = lit.captured(1);
            sentence.replace("\\\"", "\"").replace("\\\\", "\\");
            if (!list.contains(sentence))
                unlisted << rel + ": " + sentence;
        }
        // Tables of lines: the sentences in functions named for spoken lines.
        for (auto m = table.globalMatch(src); m.hasNext();) {
            const auto match = m.next();
            int depth = 1;
            qsizetype end = match.capturedEnd();
            while (end < src.size() && depth > 0) {
                if (src[end] == '{')
                    ++depth;
                else if (src[end] == '}')
                    --depth;
                ++end;
            }
            const QString body = src.mid(match.capturedEnd(), end - match.capturedEnd());
            for (auto l = sentenceLiteral.globalMatch(body); l.hasNext();) {
                const QString sentence = l.next().captured(1);
                if (!list.contains(sentence))
                    unlisted << rel + ": " + sentence;
            }
        }
    }
    EXPECT_TRUE(unlisted.isEmpty()) << unlisted.join("\n").toStdString();
}
