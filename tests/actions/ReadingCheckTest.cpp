// A model's reading of a loose request is acted on only when it is derived
// from what was said: real readings, right and wrong, and a property over
// thousands of generated requests (a reading built from the request is
// accepted; one with any word of what it is about dropped, even a small one
// or one that is also request wording, or a word or a value changed, moved or
// added, is refused).
#include "actions/Intelligence.h"
#include "ActionPrinting.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using Intelligence::Reading;
using VoiceActions::Action;
using VoiceActions::Destination;

namespace {

const Destination inbox{"Team Inbox", Destination::Kind::shortcut, "Inbox"};

// Wednesday 4 March 2026, ten in the morning in London.
const QTimeZone london("Europe/London");
const QDateTime wednesday = QDateTime::fromString(QStringLiteral("2026-03-04T10:00:00Z"), Qt::ISODate);

bool accepted(const Reading& reading, const QString& said)
{
    return Intelligence::drawnFrom(reading, said)
           && Intelligence::keepsMeaning(reading, said, {}, wednesday, london);
}

// What comes of the reading: the action, or none when it is refused.
std::optional<Action> acted(const Reading& reading, const QString& said)
{
    if (!accepted(reading, said))
        return std::nullopt;
    return Intelligence::action(reading, {inbox});
}

} // namespace

TEST(ReadingCheck, RealReadingsRightAndWrong)
{
    struct Case {
        const char* said;
        Reading reading;
        std::optional<Action> action;
    };
    const Case cases[] = {
        // a time said differently is another time
        {"Pellix, remind me to ring the garage next Friday.", {"remind", "ring the garage", "Friday", ""},
         std::nullopt},
        {"Pellix, remind me to ring the garage next Friday.", {"remind", "ring the garage", "next Friday", ""},
         Action::remind("ring the garage next Friday")},
        {"Pellix, book the vet for the Friday after next.", {"calendar", "the vet", "Friday", ""}, std::nullopt},
        {"Pellix, book the vet for the Friday after next.", {"calendar", "the vet", "the Friday after next", ""},
         Action::calendar("the vet the Friday after next")},
        {"Pellix, remind me to water the ferns every Monday.", {"remind", "water the ferns", "Monday", ""},
         std::nullopt},
        {"Pellix, remind me to water the ferns every Monday.", {"remind", "water the ferns", "every Monday", ""},
         std::nullopt}, // one reminder cannot repeat
        {"Pellix, remind me to feed the cat at 5 pm.", {"remind", "feed the cat", "at 5", ""}, std::nullopt},
        {"Pellix, remind me to feed the cat at 5 a.m.", {"remind", "feed the cat", "at 5", ""}, std::nullopt},
        {"Pellix, remind me to feed the cat at 5 a.m.", {"remind", "feed the cat", "at 5 a.m.", ""},
         Action::remind("feed the cat at 5 a.m.")},
        {"Pellix, remind me tomorrow to call the bank at 4.", {"remind", "call the bank", "tomorrow at 4", ""},
         Action::remind("call the bank tomorrow at 4")},
        {"Pellix, remind me tomorrow to call the bank at 4.", {"remind", "call the bank", "tomorrow", ""},
         std::nullopt},
        {"Pellix, remind me to call the bank in 20 minutes.", {"remind", "call the bank", "in 20 minutes", ""},
         Action::remind("call the bank in 20 minutes")},
        {"Pellix, remind me to call the bank in 20 minutes.", {"remind", "call the bank", "20 minutes", ""},
         std::nullopt},
        // a time the speaker took back
        {"Pellix, remind me to pay Joe today, not tomorrow.", {"remind", "pay Joe", "today", ""},
         Action::remind("pay Joe today")},
        {"Pellix, remind me to pay Joe today, not tomorrow.", {"remind", "pay Joe", "tomorrow", ""}, std::nullopt},
        {"Pellix, remind me to pay Joe today, not tomorrow.", {"remind", "pay Joe", "today, not tomorrow", ""},
         std::nullopt},
        {"Pellix, put the stand-up in my calendar at 9, sorry, at 10.", {"calendar", "the stand-up", "at 10", ""},
         Action::calendar("the stand-up at 10")},
        {"Pellix, put the stand-up in my calendar at 9, sorry, at 10.", {"calendar", "the stand-up", "at 9", ""},
         std::nullopt},
        {"Pellix, put the stand-up in my calendar at 9, sorry, at 10.",
         {"calendar", "the stand-up at 9", "at 10", ""}, std::nullopt},
        {"Pellix, remind me to call Mia at 9, I mean, at 10 tomorrow.", {"remind", "call Mia", "at 10 tomorrow", ""},
         Action::remind("call Mia at 10 tomorrow")},
        {"Pellix, remind me to call Mia tomorrow, sorry, at 10.", {"remind", "call Mia", "at 10", ""},
         std::nullopt}, // a day taken back for a time: unclear
        // words of the request stay together and in place
        {"Pellix, remind me to take 3 pills at 9.", {"remind", "take pills", "3 at 9", ""}, std::nullopt},
        {"Pellix, remind me to take 3 pills at 9.", {"remind", "take pills", "at 9", ""}, std::nullopt},
        {"Pellix, remind me to take 3 pills at 9.", {"remind", "take 3 pills", "at 9", ""},
         Action::remind("take 3 pills at 9")},
        {"Pellix, remind me to stop the heating at 6.", {"remind", "the heating", "at 6", ""}, std::nullopt},
        {"Pellix, cancel the dentist on Friday.", {"calendar", "the dentist", "on Friday", ""}, std::nullopt},
        {"Pellix, remind me to take the bus instead of the train.", {"remind", "take the bus", "", ""}, std::nullopt},
        {"Pellix, note that we ship rather than wait.", {"note", "we ship", "", ""}, std::nullopt},
        {"Pellix, remind me to leave at 8 unless it rains.", {"remind", "leave", "at 8", ""}, std::nullopt},
        {"Pellix, remind me to leave at 8 unless it rains.", {"remind", "leave unless it rains", "at 8", ""},
         Action::remind("leave unless it rains at 8")},
        {"Pellix, remind me to buy milk and call Gran.", {"remind", "buy milk", "", ""}, std::nullopt},
        {"Pellix, remind me to buy milk and note that the car is blue.",
         {"remind", "buy milk and note that the car is blue", "", ""}, std::nullopt},
        {"Pellix, remind me to buy milk and call Gran.", {"remind", "buy milk and call Gran", "", ""},
         Action::remind("buy milk and call Gran")},
        {"Pellix, journal, lunch with Ana at noon was lovely.", {"calendar", "lunch with Ana", "at noon", ""},
         std::nullopt},
        {"Pellix, journal, lunch with Ana at noon was lovely.", {"journal", "lunch with Ana at noon was lovely", "", ""},
         Action::journal("Lunch with Ana at noon was lovely")},
        {"Pellix, journal today I felt calm.", {"journal", "I felt calm", "today", ""},
         Action::journal("I felt calm")},
        {"Pellix, journal yesterday I felt calm.", {"journal", "I felt calm", "yesterday", ""}, std::nullopt},
        {"Pellix, call the plumber.", {"note", "call the plumber", "", ""}, Action::note("Call the plumber")},
        {"Pellix, remind me to call the plumber.", {"note", "call the plumber", "", ""}, std::nullopt},
        {"Pellix, note that the plumber comes.", {"remind", "the plumber comes", "", ""}, std::nullopt},
        {"Pellix, remind me to call the plumber.", {"remind", "call plumber", "", ""}, std::nullopt},
        // names: any case, but the utterance's own, whole
        {"Pellix, email Priya that the deck is ready.", {"email", "the deck is ready", "", "priya"},
         Action::email("priya", "The deck is ready")},
        {"Pellix, email Priya's manager that the deck is ready.", {"email", "the deck is ready", "", "Priya"},
         std::nullopt},
        {"Pellix, write to Ravi that Priya is off.", {"email", "Ravi is off", "", "Priya"}, std::nullopt},
        {"Pellix, write to Ravi that Priya is off.", {"email", "Priya is off", "", "Ravi"},
         Action::email("Ravi", "Priya is off")},
        {"Pellix, email Ravi and Priya that we ship.", {"email", "we ship", "", "Ravi"}, std::nullopt},
        {"Pellix, send to team inbox that the build is green.", {"send", "the build is green", "", "Team Inbox"},
         Action::send(inbox, "The build is green")},
        // in a message, "not Tuesday" is said to its reader
        {"Pellix, email Sam that the launch is Monday, not Tuesday.", {"email", "the launch is Monday", "", "Sam"},
         std::nullopt},
        // noise goes; a doubled word that means something stays
        {"Pellix, um, remind me to call the the vet.", {"remind", "call the vet", "", ""},
         Action::remind("call the vet")},
        {"Pellix, note the code is nine nine four.", {"note", "the code is nine four", "", ""}, std::nullopt},
        // every word of what it is about stays, small ones and the action's
        // own words too; only the request's own wording where it says it goes
        {"Pellix, remind me to check in at 3 pm.", {"remind", "check", "at 3 pm", ""}, std::nullopt},
        {"Pellix, remind me to check in at 3 pm.", {"remind", "check in", "at 3 pm", ""},
         Action::remind("check in at 3 pm")},
        {"Pellix, remind me to switch the heater on at 6.", {"remind", "switch the heater", "at 6", ""}, std::nullopt},
        {"Pellix, remind me to switch the heater on at 6.", {"remind", "switch the heater on", "at 6", ""},
         Action::remind("switch the heater on at 6")},
        {"Pellix, put book club in my calendar on Friday at 7.", {"calendar", "club", "on Friday at 7", ""},
         std::nullopt},
        {"Pellix, put book club in my calendar on Friday at 7.", {"calendar", "book club", "Friday at 7", ""},
         Action::calendar("book club Friday at 7")},
        {"Pellix, note that the note is on the fridge.", {"note", "is on the fridge", "", ""}, std::nullopt},
        {"Pellix, note that the note is on the fridge.", {"note", "the note is on the fridge", "", ""},
         Action::note("The note is on the fridge")},
        {"Pellix, journal Ben thanked Anna and me.", {"journal", "Ben thanked Anna", "", ""}, std::nullopt},
        {"Pellix, journal Ben thanked Anna and me.", {"journal", "Ben thanked Anna and me", "", ""},
         Action::journal("Ben thanked Anna and me")},
        {"Pellix, remind me to file the taxes by April 15.", {"remind", "file the taxes", "April 15", ""},
         std::nullopt},
        {"Pellix, remind me to file the taxes by April 15.", {"remind", "file the taxes", "by April 15", ""},
         Action::remind("file the taxes by April 15")},
        {"Pellix, remind me to say thank you.", {"remind", "say", "", ""}, std::nullopt},
        {"Pellix, remind me to say please at dinner.", {"remind", "say at dinner", "", ""}, std::nullopt},
        {"Pellix, remind me to call Anna, thanks.", {"remind", "call Anna", "", ""}, Action::remind("call Anna")},
        {"Pellix, remind me to buy a gift for me.", {"remind", "buy a gift", "", ""}, std::nullopt},
        {"Pellix, also remind me to post the letter.", {"remind", "the letter", "", ""}, std::nullopt},
        {"Pellix, email Sam the plan to ship.", {"email", "the plan ship", "", "Sam"}, std::nullopt},
        {"Pellix, send the photos to Team Inbox.", {"send", "the photos", "", "Team Inbox"},
         Action::send(inbox, "The photos")},
    };
    int refused = 0, taken = 0;
    for (const Case& c : cases) {
        const std::optional<Action> got = acted(c.reading, QString::fromUtf8(c.said));
        EXPECT_EQ(got, c.action) << c.said << " / " << c.reading.action.toStdString() << " / "
                                 << c.reading.content.toStdString() << " / " << c.reading.when.toStdString() << " / "
                                 << c.reading.target.toStdString();
        (c.action ? taken : refused) += 1;
    }
    EXPECT_GT(taken, 15);
    EXPECT_GT(refused, 25);
}

namespace {

// ---- Generated requests -----------------------------------------------------

struct Time {
    const char* said; // as spoken in the request
    const char* when; // the right reading's time
    const char* wrong; // a wrong reading's time: a word dropped or taken back
};

const Time kTimes[] = {
    {"tomorrow", "tomorrow", "today"},
    {"at 5 pm", "at 5 pm", "at 5"},
    {"at 5 a.m.", "at 5 a.m.", "at 5"},
    {"next Friday", "next Friday", "Friday"},
    {"the Friday after next", "the Friday after next", "Friday"},
    {"on Monday at 9", "on Monday at 9", "Monday"},
    {"at 5 pm on Monday", "5 pm on Monday", "Monday"},
    {"tonight", "tonight", "tomorrow"},
    {"in 3 days", "in 3 days", "3 days"},
    {"in 10 minutes", "in 10 minutes", "10 minutes"},
    {"tomorrow morning", "tomorrow morning", "tomorrow"},
    {"today, not tomorrow", "today", "tomorrow"},
    {"at 9, sorry, at 10", "at 10", "at 9"},
    {"not tonight but tomorrow", "tomorrow", "tonight"},
    {"on the 20th", "on the 20th", "20th"},
    {"by April 15", "by April 15", "April 15"},
};

// Pieces of what a request is about: each a few words, none of them a time.
// Some hold small joining words inside or at an edge, or the wording of a
// request ("book", "note", "post", "put", "add"): in what a request is
// about they are words like any other.
const char* const kPieces[] = {
    "check in",         "switch the heater on", "book club",     "the note is on the fridge",
    "Ben thanked Anna and me", "note the date", "post the letter", "say thank you", "add it up",
    "put the kettle on", "log in with Sam",   "hand it to Anna",
    "call Anna",        "buy milk",          "water the plants", "pay Bob back",     "fix the bike",
    "check the oven",   "pick up the parcel", "take 3 pills",    "buy two tickets", "renew the passport",
    "not call Dad",     "never sign it",     "stop the heating", "cancel the gym",   "walk instead of driving",
    "go unless it rains", "tea rather than coffee", "print nine nine copies", "ring Grace",
    "print the draft",  "clean the gutters", "feed Rex",        "move the car",     "back up the laptop",
};

const char* const kOtherWords[] = {"banana", "Oslo", "purple", "seven", "quietly"};

const char* const kNames[] = {"Sam", "Priya", "Ravi", "Lena"};

struct Request {
    QString said;
    Reading right;
    QString taken;   // a time taken back, for wrong readings
    QString dropped; // the right when with a word dropped or changed
    bool twoRequests = false;
};

QString pick(QRandomGenerator& g, const QStringList& from) { return from[int(g.bounded(int(from.size())))]; }

template <size_t N> const char* pick(QRandomGenerator& g, const char* const (&from)[N])
{
    return from[g.bounded(int(N))];
}

Request generate(QRandomGenerator& g)
{
    static const QStringList actions{"remind", "calendar", "note", "journal", "email", "send"};
    Request r;
    const QString action = pick(g, actions);
    const bool timed = action == "remind" || action == "calendar";

    // What it is about: one or two pieces, maybe with a filler or a stumble.
    QStringList content{QString::fromUtf8(pick(g, kPieces))};
    if (g.bounded(3) == 0) {
        QString second = QString::fromUtf8(pick(g, kPieces));
        if (second != content.first())
            content << QStringLiteral("and") << second;
    }
    QString said = content.join(u' ');
    QString clean = said;
    if (g.bounded(4) == 0) {
        QStringList words = said.split(u' ');
        const int at = 1 + int(g.bounded(int(words.size())));
        if (at < words.size()) {
            words.insert(at, QStringLiteral("um,"));
            said = words.join(u' ');
        }
    } else if (g.bounded(4) == 0 && said.contains(QStringLiteral(" the "))) {
        said.replace(QStringLiteral(" the "), QStringLiteral(" the the "));
    }

    const Time& time = kTimes[g.bounded(int(std::size(kTimes)))];
    const bool withTime = timed || g.bounded(3) == 0;
    const bool simpleTime = QString::fromUtf8(time.said) == QString::fromUtf8(time.when);
    const QString target = QString::fromUtf8(pick(g, kNames));

    QString request;
    if (action == "remind") {
        const QStringList forms{"remind me to %1", "don't let me forget to %1", "set a reminder to %1",
                                "can you remind me to %1"};
        request = pick(g, forms);
    } else if (action == "calendar") {
        const QStringList forms{"put %1 in my calendar", "schedule %1", "add %1 to my calendar", "book %1"};
        request = pick(g, forms);
    } else if (action == "note") {
        const QStringList forms{"note that %1", "make a note that %1", "write down %1"};
        request = pick(g, forms);
    } else if (action == "journal") {
        const QStringList forms{"journal %1", "in my journal, %1"};
        request = pick(g, forms);
    } else if (action == "email") {
        const QStringList forms{"email %2 that %1", "write to %2 that %1", "please email %2, %1"};
        request = pick(g, forms).arg(QStringLiteral("%1"), target);
    } else {
        const QStringList forms{"send to team inbox that %1", "send %1 to team inbox"};
        request = pick(g, forms);
    }

    QString whenField;
    if (withTime && timed) {
        // Said before or after what it is about.
        if (g.bounded(2) == 0)
            said = said + u' ' + QString::fromUtf8(time.said);
        else
            request = QString::fromUtf8(time.said) + u' ' + request;
        whenField = QString::fromUtf8(time.when);
        r.taken = QString::fromUtf8(time.wrong);
    } else if (withTime && simpleTime) {
        // In a note or a message the time is part of what it says.
        said = said + u' ' + QString::fromUtf8(time.said);
        clean = clean + u' ' + QString::fromUtf8(time.said);
    }
    const QString wake = g.bounded(2) ? QStringLiteral("Pellix, ") : QStringLiteral("Hey Pellix, ");
    r.said = wake + request.arg(said) + (g.bounded(5) == 0 ? QStringLiteral(", please.") : QStringLiteral("."));
    const QString reqTarget = action == "email" ? target : action == "send" ? QStringLiteral("Team Inbox") : QString();
    r.right = Reading{action, clean, whenField, reqTarget};

    // Sometimes a second request follows: no one reading is right then.
    if (g.bounded(8) == 0) {
        r.twoRequests = true;
        r.said.chop(1);
        r.said += g.bounded(2) ? QStringLiteral(" and remind me to ring Grace.") : QStringLiteral(" and note that Rex ate.");
    }
    return r;
}

// Words of the reading's content that carry meaning (no joining word).
QStringList meaningful(const QString& content)
{
    static const QSet<QString> joining{"a",  "an", "the", "to", "that", "about", "for", "of",   "at",   "on",
                                       "in", "by", "with", "me", "my",  "i",     "it",  "this", "and", "then",
                                       "also", "so", "just", "please", "um,"};
    QStringList out;
    for (const QString& w : content.split(u' ', Qt::SkipEmptyParts))
        if (!joining.contains(w.toLower()))
            out << w;
    return out;
}

// Wrong readings of the request, each by one change.
std::vector<std::pair<std::string, Reading>> wrongReadings(QRandomGenerator& g, const Request& r)
{
    std::vector<std::pair<std::string, Reading>> out;
    const Reading& right = r.right;
    // Any one word of what it is about dropped: none of them may go.
    const QStringList all = right.content.split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i < all.size(); ++i) {
        QStringList rest = all;
        rest.removeAt(i);
        Reading dropped = right;
        dropped.content = rest.join(u' ');
        out.emplace_back("a word dropped: " + all[i].toStdString(), dropped);
    }
    const QStringList words = meaningful(right.content);
    if (!words.isEmpty()) {
        const QString word = pick(g, words);

        Reading changed = right;
        QStringList parts = right.content.split(u' ');
        parts[parts.indexOf(word)] = QString::fromUtf8(pick(g, kOtherWords));
        changed.content = parts.join(u' ');
        out.emplace_back("a word changed", changed);

        Reading added = right;
        added.content = right.content + u' ' + word;
        out.emplace_back("a word added twice: " + word.toStdString(), added);

        Reading other = right;
        other.content = right.content + u' ' + QString::fromUtf8(pick(g, kOtherWords));
        out.emplace_back("a word added", other);
    }
    if (words.size() >= 2) {
        QStringList parts = right.content.split(u' ');
        const int a = int(parts.indexOf(words[0])), b = int(parts.indexOf(words[1]));
        if (parts[a].toLower() != parts[b].toLower()) {
            parts.swapItemsAt(a, b);
            Reading moved = right;
            moved.content = parts.join(u' ');
            out.emplace_back("two words swapped", moved);
        }
    }
    if (!right.when.isEmpty()) {
        Reading noTime = right;
        noTime.when.clear();
        out.emplace_back("the time dropped", noTime);
        Reading taken = right;
        taken.when = r.taken;
        out.emplace_back("the time changed: " + r.taken.toStdString(), taken);
        // the time's words moved into what it is about, but one
        const QStringList timeWords = right.when.split(u' ');
        if (timeWords.size() >= 2) {
            Reading split = right;
            split.when = timeWords.mid(0, timeWords.size() - 1).join(u' ');
            split.content = right.content + u' ' + timeWords.last();
            out.emplace_back("the time split", split);
        }
    }
    if (!right.target.isEmpty()) {
        Reading noTarget = right;
        noTarget.target.clear();
        out.emplace_back("the recipient dropped", noTarget);
    }
    // Another action of the six.
    static const QStringList actions{"remind", "calendar", "note", "journal", "email", "send"};
    Reading other = right;
    while (other.action == right.action)
        other.action = pick(g, actions);
    if (!((other.action == "email" || other.action == "send") && right.target.isEmpty())) {
        if ((other.action == "calendar" || other.action == "remind") && other.when.isEmpty())
            other.when = QString(); // the reading as the model would give it
        out.emplace_back("another action: " + other.action.toStdString(), other);
    }
    return out;
}

} // namespace

TEST(ReadingCheck, ReadingsBuiltFromTheRequestAreTakenAndAnyChangeIsRefused)
{
    // Seeds that once failed are kept here and run first.
    std::vector<quint32> seeds{27, 199};
    for (quint32 s = 1; s <= 3000; ++s)
        seeds.push_back(s);
    int wrongTried = 0;
    for (const quint32 seed : seeds) {
        QRandomGenerator g(seed);
        const Request r = generate(g);
        if (r.twoRequests) {
            EXPECT_FALSE(accepted(r.right, r.said)) << "seed " << seed << ": two requests, one reading\n"
                                                    << r.said.toStdString();
            continue;
        }
        ASSERT_TRUE(accepted(r.right, r.said))
            << "seed " << seed << ": the right reading is refused\n"
            << r.said.toStdString() << "\n  " << r.right.action.toStdString() << " / " << r.right.content.toStdString()
            << " / " << r.right.when.toStdString() << " / " << r.right.target.toStdString();
        for (const auto& [why, wrong] : wrongReadings(g, r)) {
            ++wrongTried;
            EXPECT_FALSE(accepted(wrong, r.said))
                << "seed " << seed << ": " << why << " is taken\n"
                << r.said.toStdString() << "\n  " << wrong.action.toStdString() << " / "
                << wrong.content.toStdString() << " / " << wrong.when.toStdString() << " / "
                << wrong.target.toStdString();
        }
    }
    EXPECT_GT(wrongTried, 15000);
}
