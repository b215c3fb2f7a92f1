// A model's reading of a loose request is acted on only when it is derived
// from what was said: real readings, right and wrong, and a property over
// thousands of generated requests (a reading built from the request is
// accepted; one with any word of what it is about dropped, even a small one
// or one that is also request wording, or a word or a value changed, moved or
// added, is refused); loosely worded requests, whose fields are held to what
// was said while the words around them may go only as wording of asking.
#include "actions/Intelligence.h"
#include "ActionPrinting.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

using Intelligence::Reading;
using VoiceActions::Action;
using VoiceActions::Destination;

namespace {

const Destination inbox{"Team Inbox", Destination::Kind::shortcut, "Inbox"};

// Wednesday 4 March 2026, ten in the morning in London.
const QTimeZone london("Europe/London");
const QDateTime wednesday = QDateTime::fromString(QStringLiteral("2026-03-04T10:00:00Z"), Qt::ISODate);

bool accepted(const Reading& reading, const QString& said, const QStringList& destinations = {"Team Inbox"})
{
    return Intelligence::drawnFrom(reading, said)
           && Intelligence::keepsMeaning(reading, said, {}, wednesday, london, destinations);
}

// What comes of the reading: the action, or none when it is refused.
std::optional<Action> acted(const Reading& reading, const QString& said)
{
    if (!accepted(reading, said))
        return std::nullopt;
    return Intelligence::action(reading, {inbox});
}

std::string show(const Reading& r)
{
    return r.action.toStdString() + " / " + r.content.toStdString() + " / " + r.when.toStdString() + " / "
           + r.target.toStdString();
}

// A request as said, the model's reading of it, and what must come of it.
struct Case {
    const char* said;
    Reading reading;
    std::optional<Action> action;
};

// Checks each case; gives how many were acted on and how many refused.
template <size_t N>
std::pair<int, int> expectActions(const Case (&cases)[N],
                                  const std::function<std::optional<Action>(const Reading&, const QString&)>& act)
{
    int taken = 0, refused = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(act(c.reading, QString::fromUtf8(c.said)), c.action) << c.said << " / " << show(c.reading);
        (c.action ? taken : refused) += 1;
    }
    return {taken, refused};
}

} // namespace

TEST(ReadingCheck, RealReadingsRightAndWrong)
{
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
    const auto [taken, refused] = expectActions(cases, acted);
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
    std::vector<quint32> seeds{5, 27, 28, 79, 199, 237, 247, 339};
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

namespace {

// The user has two destinations, one of whose names goes on past the other's.
const Destination team{"Team", Destination::Kind::shortcut, "Team"};
const QStringList ourDestinations{"Team Inbox", "Team"};

std::optional<Action> actedLoosely(const Reading& reading, const QString& said)
{
    if (!accepted(reading, said, ourDestinations))
        return std::nullopt;
    return Intelligence::action(reading, {inbox, team});
}

} // namespace

// Loosely worded requests: the fields are held to what was said, the words
// around them may go only as wording of asking, so nothing that turns the
// request around or carries a value.
TEST(ReadingCheck, LooseRequestsAreActedOnByTheirFields)
{
    const Case cases[] = {
        // reminders: openings, closings and the time anywhere
        {"Pellix, I'd like a reminder to renew the car insurance on Monday.",
         {"remind", "renew the car insurance", "on Monday", ""}, Action::remind("renew the car insurance on Monday")},
        {"Pellix, a quick reminder would help: pick up the dry cleaning tomorrow.",
         {"remind", "pick up the dry cleaning", "tomorrow", ""}, Action::remind("pick up the dry cleaning tomorrow")},
        {"Pellix, could you set something up so I water the tomatoes at 7 pm?",
         {"remind", "water the tomatoes", "at 7 pm", ""}, Action::remind("water the tomatoes at 7 pm")},
        {"Pellix, in 15 minutes I need a nudge to take the pizza out.",
         {"remind", "take the pizza out", "in 15 minutes", ""}, Action::remind("take the pizza out in 15 minutes")},
        {"Pellix, the library books are due Friday, remind me.", {"remind", "the library books are due", "Friday", ""},
         Action::remind("the library books are due Friday")},
        {"Pellix, remind me next Tuesday to book the MOT.", {"remind", "book the MOT", "next Tuesday", ""},
         Action::remind("book the MOT next Tuesday")},
        {"Pellix, I keep forgetting this, so ping me at 6 to lock the shed.", {"remind", "lock the shed", "at 6", ""},
         Action::remind("lock the shed at 6")},
        {"Pellix, after 30 minutes, give me a shout to turn the sprinkler off.",
         {"remind", "turn the sprinkler off", "after 30 minutes", ""},
         Action::remind("turn the sprinkler off after 30 minutes")},
        {"Pellix, bins out tonight, don't let me forget.", {"remind", "bins out", "tonight", ""},
         Action::remind("bins out tonight")},
        {"Pellix, it'd help to have a reminder at 9 tomorrow to send the invoice.",
         {"remind", "send the invoice", "at 9 tomorrow", ""}, Action::remind("send the invoice at 9 tomorrow")},
        {"Pellix, nudge me on Friday about the recycling.", {"remind", "the recycling", "on Friday", ""},
         Action::remind("the recycling on Friday")},
        {"Pellix, in two hours, I need to check the oven.", {"remind", "check the oven", "in two hours", ""},
         Action::remind("check the oven in two hours")},
        {"Pellix, so, um, a reminder to call Nadia at 4, if you can.", {"remind", "call Nadia", "at 4", ""},
         Action::remind("call Nadia at 4")},
        {"Pellix, before I forget, a reminder for the dentist next Thursday would be great.",
         {"remind", "the dentist", "next Thursday", ""}, std::nullopt}, // "for the dentist": where it begins is unclear
        // events
        {"Pellix, can we get a call with the bank on the calendar, Monday at 11?",
         {"calendar", "a call with the bank", "Monday at 11", ""}, Action::calendar("a call with the bank Monday at 11")},
        {"Pellix, dentist on the 20th at 10, pop that in the calendar please.",
         {"calendar", "dentist", "on the 20th at 10", ""}, Action::calendar("dentist on the 20th at 10")},
        {"Pellix, let's get lunch with Priya into the calendar for Thursday at 1.",
         {"calendar", "lunch with Priya", "Thursday at 1", ""}, Action::calendar("lunch with Priya Thursday at 1")},
        {"Pellix, I've got physio next Wednesday at 4, can you add it to the calendar?",
         {"calendar", "physio", "next Wednesday at 4", ""}, Action::calendar("physio next Wednesday at 4")},
        {"Pellix, could you pencil in a haircut for Saturday at 10?", {"calendar", "a haircut", "Saturday at 10", ""},
         Action::calendar("a haircut Saturday at 10")},
        // notes and the journal
        {"Pellix, something to write down: the spare key is in the blue pot.",
         {"note", "the spare key is in the blue pot", "", ""}, Action::note("The spare key is in the blue pot")},
        {"Pellix, jot this somewhere for me, the boiler code is F28.", {"note", "the boiler code is F28", "", ""},
         Action::note("The boiler code is F28")},
        {"Pellix, an idea worth keeping: a podcast about old maps.", {"note", "a podcast about old maps", "", ""},
         Action::note("A podcast about old maps")},
        {"Pellix, keep this in my notes please: Sofia prefers window seats.",
         {"note", "Sofia prefers window seats", "", ""}, Action::note("Sofia prefers window seats")},
        {"Pellix, I'd better write this down: Kai's shoe size is 34.", {"note", "Kai's shoe size is 34", "", ""},
         Action::note("Kai's shoe size is 34")},
        {"Pellix, so, quick thought: we could paint the hall green.", {"note", "we could paint the hall green", "", ""},
         Action::note("We could paint the hall green")},
        {"Pellix, a note, please, that the printer needs toner.", {"note", "the printer needs toner", "", ""},
         Action::note("The printer needs toner")},
        {"Pellix, note: The lift is out.", {"note", "the lift is out", "", ""}, Action::note("The lift is out")},
        {"Pellix, for the diary, I finally finished the quilt.", {"journal", "I finally finished the quilt", "", ""},
         Action::journal("I finally finished the quilt")},
        {"Pellix, today felt calm and slow, put that in my journal.", {"journal", "today felt calm and slow", "", ""},
         Action::journal("Today felt calm and slow")},
        {"Pellix, for my journal: the hike was worth it.", {"journal", "the hike was worth it", "", ""},
         Action::journal("The hike was worth it")},
        // e-mail: the whole name as said, particles and all
        {"Pellix, please write Marta van Loon an email saying the parcel came.",
         {"email", "the parcel came", "", "Marta van Loon"}, Action::email("Marta van Loon", "The parcel came")},
        {"Pellix, could you let Jonas de Wit know by email that the meeting moved to Thursday?",
         {"email", "the meeting moved to Thursday", "", "Jonas de Wit"},
         Action::email("Jonas de Wit", "The meeting moved to Thursday")},
        {"Pellix, I want to send Omar bin Said a quick email: the slides are attached.",
         {"email", "the slides are attached", "", "Omar bin Said"},
         Action::email("Omar bin Said", "The slides are attached")},
        {"Pellix, shoot an email over to Ludwig von Essen, the venue changed.",
         {"email", "the venue changed", "", "Ludwig von Essen"}, Action::email("Ludwig von Essen", "The venue changed")},
        {"Pellix, an email to Hana Sato would be good, saying thanks for the flowers.",
         {"email", "thanks for the flowers", "", "Hana Sato"}, Action::email("Hana Sato", "Thanks for the flowers")},
        {"Pellix, Fatima al Amin needs an email from me saying the keys are ready.",
         {"email", "the keys are ready", "", "Fatima al Amin"}, Action::email("Fatima al Amin", "The keys are ready")},
        {"Pellix, email Carlos da Silva to say the call is in 10 minutes.",
         {"email", "the call is in 10 minutes", "", "Carlos da Silva"},
         Action::email("Carlos da Silva", "The call is in 10 minutes")},
        {"Pellix, message Anna-Lena Roth by email: see you at the station.",
         {"email", "see you at the station", "", "Anna-Lena Roth"},
         Action::email("Anna-Lena Roth", "See you at the station")},
        {"Pellix, email Anna that that works.", {"email", "that works", "", "Anna"}, Action::email("Anna", "That works")},
        // destinations, compared as names are
        {"Pellix, could the team inbox get this: the build is green.",
         {"send", "the build is green", "", "Team Inbox"}, Action::send(inbox, "The build is green")},
        {"Pellix, for Team Inbox: the demo is at noon.", {"send", "the demo is at noon", "", "team inbox"},
         Action::send(inbox, "The demo is at noon")},
        {"Pellix, drop this into Team Inbox, lunch is here.", {"send", "lunch is here", "", "Team Inbox"},
         Action::send(inbox, "Lunch is here")},
        {"Pellix, send the team a quick message: standup moved.", {"send", "standup moved", "", "Team"},
         Action::send(team, "Standup moved")},

        // a negation, exception or condition left out
        {"Pellix, I'd rather you didn't remind me to call Dad tonight.", {"remind", "call Dad", "tonight", ""},
         std::nullopt},
        {"Pellix, no need for a note that the shop is shut.", {"note", "the shop is shut", "", ""}, std::nullopt},
        {"Pellix, never let me forget to thank Joe.", {"remind", "thank Joe", "", ""}, std::nullopt},
        {"Pellix, a reminder to leave at 8, unless the trains are down.", {"remind", "leave", "at 8", ""},
         std::nullopt},
        {"Pellix, if it's sunny, remind me to mow the lawn tomorrow.", {"remind", "mow the lawn", "tomorrow", ""},
         std::nullopt},
        {"Pellix, once the parcel arrives, note that the box was damaged.", {"note", "the box was damaged", "", ""},
         std::nullopt},
        {"Pellix, when the plumber calls, remind me to ask about the rent.",
         {"remind", "ask about the rent", "", ""}, std::nullopt},
        {"Pellix, email everyone except Lara saying the party is off.", {"email", "the party is off", "", "Lara"},
         std::nullopt},
        {"Pellix, write Ada an email without the attachment, saying the draft is done.",
         {"email", "the draft is done", "", "Ada"}, std::nullopt},
        {"Pellix, schedule the review on Tuesday instead of Monday.", {"calendar", "the review", "on Tuesday", ""},
         std::nullopt},
        {"Pellix, a reminder to buy tea rather than coffee.", {"remind", "buy tea", "", ""}, std::nullopt},
        {"Pellix, remind me to call Nia, but not before noon.", {"remind", "call Nia", "noon", ""}, std::nullopt},
        {"Pellix, I don't want a note, the tap leaks.", {"note", "the tap leaks", "", ""}, std::nullopt},
        // a name cut short
        {"Pellix, write to Pieter van den Berg that the invoice is paid.", {"email", "the invoice is paid", "", "Pieter"},
         std::nullopt},
        {"Pellix, write to Pieter van den Berg that the invoice is paid.",
         {"email", "the invoice is paid", "", "Pieter van"}, std::nullopt},
        {"Pellix, write to Pieter van den Berg that the invoice is paid.",
         {"email", "the invoice is paid", "", "van den Berg"}, std::nullopt},
        {"Pellix, email Layla bin Rashid saying the car is ready.", {"email", "the car is ready", "", "Layla"},
         std::nullopt},
        {"Pellix, let Maria Lopez know by email that lunch moved.", {"email", "lunch moved", "", "Maria"},
         std::nullopt},
        {"Pellix, let Maria Lopez know by email that lunch moved.", {"email", "lunch moved", "", "Lopez"},
         std::nullopt},
        {"Pellix, could you post to team inbox that the build is red?", {"send", "the build is red", "", "Team"},
         std::nullopt},
        {"Pellix, an email for Rosa saying the cake is ready.", {"email", "the cake is ready", "", ""}, std::nullopt},
        // a value changed or left out
        {"Pellix, a reminder for 7:30 tomorrow to call the garage.", {"remind", "call the garage", "tomorrow", ""},
         std::nullopt},
        {"Pellix, in 45 minutes I need to flip the steaks.", {"remind", "flip the steaks", "", ""}, std::nullopt},
        {"Pellix, in 45 minutes I need to flip the steaks.", {"remind", "flip the steaks", "in 45", ""},
         std::nullopt},
        {"Pellix, buy 12 eggs, add that to my list.", {"remind", "buy eggs", "", ""}, std::nullopt},
        {"Pellix, I need 3 copies of the lease, write it down.", {"note", "copies of the lease", "", ""},
         std::nullopt},
        {"Pellix, quick note: room 214 has the projector.", {"note", "room has the projector", "", ""},
         std::nullopt},
        {"Pellix, a reminder on Thursday at 2 to phone the school.", {"remind", "phone the school", "on Thursday", ""},
         std::nullopt},
        {"Pellix, a reminder on Thursday at 2 to phone the school.", {"remind", "phone the school", "at 2", ""},
         std::nullopt},
        {"Pellix, the gym on Monday and Wednesday, put it in the calendar.", {"calendar", "the gym", "on Monday", ""},
         std::nullopt},
        {"Pellix, nudge me at 9 to water the plants at 10.", {"remind", "water the plants", "at 10", ""},
         std::nullopt},
        {"Pellix, 2 things for the journal: the sea was cold.", {"journal", "the sea was cold", "", ""},
         std::nullopt},
        {"Pellix, for my notes from yesterday: the demo crashed.", {"note", "the demo crashed", "", ""},
         std::nullopt},
        {"Pellix, for Jake's birthday, a reminder to buy candles.", {"remind", "buy candles", "", ""}, std::nullopt},
        // content that is not the utterance's own words, or not all of them
        {"Pellix, a reminder would help: fetch the dog food.", {"remind", "get the dog food", "", ""}, std::nullopt},
        {"Pellix, for the diary, I slept badly.", {"journal", "I slept well", "", ""}, std::nullopt},
        {"Pellix, note this: Bea loves orchids.", {"note", "Bea Loves Orchids", "", ""}, std::nullopt},
        {"Pellix, note this: Bea loves orchids.", {"note", "orchids Bea loves", "", ""}, std::nullopt},
        {"Pellix, the wifi password, the new one, is on the fridge, note it.",
         {"note", "the wifi password is on the fridge", "", ""}, std::nullopt},
        {"Pellix, a reminder to stop the heating at 10.", {"remind", "the heating", "at 10", ""}, std::nullopt},
        {"Pellix, could you remind me to call the bank about the loan?", {"remind", "the loan", "", ""},
         std::nullopt},
        {"Pellix, a note that my brother said that the roof leaks.", {"note", "the roof leaks", "", ""},
         std::nullopt},
        {"Pellix, write down that the tap in the bathroom leaks.", {"note", "the tap", "", ""}, std::nullopt},
        {"Pellix, a reminder that to be fair I owe Sam.", {"remind", "be fair I owe Sam", "", ""}, std::nullopt},
        {"Pellix, a note can you believe it snowed.", {"note", "believe it snowed", "", ""}, std::nullopt},
        {"Pellix, a memo for my journal: the reminder app crashed.", {"journal", "app crashed", "", ""},
         std::nullopt},
        {"Pellix, pick up 10 mm screws, add it to the list.", {"remind", "pick up 10 screws", "", ""}, std::nullopt},
        // another action's own word around the fields
        {"Pellix, put the plumber visit in my notes on Friday.", {"calendar", "the plumber visit", "on Friday", ""},
         std::nullopt},
        {"Pellix, I'd like an email to myself saying buy bread.", {"note", "buy bread", "", ""}, std::nullopt},
        {"Pellix, a reminder would help: call the vet.", {"note", "call the vet", "", ""}, std::nullopt},
    };
    const auto [taken, refused] = expectActions(cases, actedLoosely);
    EXPECT_GE(taken, 40);
    EXPECT_GE(refused, 40);
}

namespace {

// ---- Loosely worded requests --------------------------------------------------

struct LooseTime {
    const char* said;
    const char* when;
    std::vector<const char*> wrong; // words of it, read as another time
};

const LooseTime kLooseTimes[] = {
    {"tomorrow at 9", "tomorrow at 9", {"tomorrow", "at 9"}},
    {"next Friday", "next Friday", {"Friday"}},
    {"on Monday at 9", "on Monday at 9", {"Monday", "at 9"}},
    {"in 10 minutes", "in 10 minutes", {"10 minutes", "in 10"}},
    {"in 3 days", "in 3 days", {"3 days"}},
    {"in 2 hours", "in 2 hours", {"2 hours"}},
    {"tomorrow morning", "tomorrow morning", {"tomorrow"}},
    {"at 9, sorry, at 10", "at 10", {"at 9"}},
    {"the Friday after next", "the Friday after next", {"Friday"}},
    {"at 5 pm on Monday", "at 5 pm on Monday", {"Monday", "at 5 pm"}},
};

// What a request is about: no time, no negation of its own.
const char* const kLooseContent[] = {
    "call Anna",       "buy milk",          "water the plants", "pay Bob back",       "fix the bike",
    "check the oven",  "pick up the parcel", "take 3 pills",    "renew the passport", "book club",
    "check in",        "put the kettle on", "clean the gutters", "feed Rex",          "move the car",
    "back up the laptop", "print the draft", "return the library books", "the tap leaks", "the gate code is 4471",
};

const char* const kRecipients[] = {"Sam",          "Priya Shah",    "Anna de Vries", "Jan van der Berg",
                                   "Omar bin Said", "Lena von Hagen", "Nour al Amin",  "Mia Rossi"};

// Loose wording around the fields: {X} the content, {T} the time, {N} the recipient.
const std::vector<const char*>& looseForms(const QString& action)
{
    static const std::vector<const char*> remind{"I'd like a reminder {T} to {X}",
                                                 "a reminder would be handy: {X} {T}",
                                                 "could you set something up so I {X} {T}",
                                                 "{X} {T}, don't let me forget",
                                                 "I keep forgetting, so ping me {T} to {X}",
                                                 "{T}, I need a nudge to {X}"};
    static const std::vector<const char*> calendar{"let's get {X} into the calendar {T}",
                                                   "{X} {T}, pop that in the calendar",
                                                   "could you pencil in {X} {T}",
                                                   "I've got {X} {T}, add it to the calendar"};
    static const std::vector<const char*> note{"something to write down: {X}", "an idea worth keeping: {X}",
                                               "{X}, make a note of that", "jot this somewhere for me, {X}"};
    static const std::vector<const char*> journal{"for the diary, {X}", "{X}, put that in my journal"};
    static const std::vector<const char*> email{"please write {N} an email saying {X}",
                                                "could you let {N} know by email that {X}",
                                                "an email to {N} would be good, saying {X}",
                                                "shoot an email over to {N}, {X}"};
    static const std::vector<const char*> send{"could the team inbox get this: {X}", "for Team Inbox: {X}",
                                               "drop this into team inbox, {X}"};
    if (action == "remind")
        return remind;
    if (action == "calendar")
        return calendar;
    if (action == "note")
        return note;
    if (action == "journal")
        return journal;
    return action == "email" ? email : send;
}

struct LooseRequest {
    QString said;
    Reading right;
    QString negation;              // said just before the content, in it
    const LooseTime* time = nullptr;
    QString contentSaid;           // the content as it stands in `said`
};

LooseRequest looseRequest(QRandomGenerator& g)
{
    static const QStringList actions{"remind", "calendar", "note", "journal", "email", "send"};
    LooseRequest r;
    const QString action = pick(g, actions);
    const bool timed = action == "remind" || action == "calendar";
    QString content = QString::fromUtf8(pick(g, kLooseContent));
    if (!timed && g.bounded(3) == 0) {
        // In a note or a message a time is part of what it says.
        static const QStringList times{"tomorrow", "next Friday", "at 5 pm"};
        content += u' ' + pick(g, times);
    }
    if (g.bounded(4) == 0) {
        static const QStringList negations{"not", "never"};
        r.negation = pick(g, negations);
        content = r.negation + u' ' + content;
    }
    // As said: maybe with a filler sound or a stumble inside.
    QString said = content;
    QStringList words = said.split(u' ');
    if (g.bounded(4) == 0 && words.size() > 1) {
        words.insert(1 + int(g.bounded(int(words.size()) - 1)), QStringLiteral("um,"));
        said = words.join(u' ');
    } else if (g.bounded(4) == 0 && said.contains(QStringLiteral(" the "))) {
        said.replace(QStringLiteral(" the "), QStringLiteral(" the, the "));
    }
    QString request = QString::fromUtf8(looseForms(action)[g.bounded(int(looseForms(action).size()))]);
    QString when;
    if (timed) {
        r.time = &kLooseTimes[g.bounded(int(std::size(kLooseTimes)))];
        request.replace(QStringLiteral("{T}"), QString::fromUtf8(r.time->said));
        when = QString::fromUtf8(r.time->when);
    }
    const QString name = QString::fromUtf8(pick(g, kRecipients));
    request.replace(QStringLiteral("{N}"), name).replace(QStringLiteral("{X}"), said);
    r.contentSaid = said;
    static const QStringList fronts{"", "um, ", "so, ", "okay, "};
    static const QStringList ends{".", ", thanks.", ", if you can.", "?"};
    r.said = QStringLiteral("Pellix, ") + pick(g, fronts) + request + pick(g, ends);
    const QString target = action == "email" ? name : action == "send" ? QStringLiteral("Team Inbox") : QString();
    r.right = Reading{action, content, when, target};
    return r;
}

std::vector<std::pair<std::string, Reading>> wrongLooseReadings(const LooseRequest& r)
{
    std::vector<std::pair<std::string, Reading>> out;
    const Reading& right = r.right;
    const QStringList content = right.content.split(u' ');
    // A word said outside the content, to put in it.
    QString outside;
    for (const QString& w : r.said.split(u' ')) {
        const QString bare = w.toLower().remove(QRegularExpression(QStringLiteral("[^a-z']")));
        if (!bare.isEmpty() && !right.content.toLower().split(u' ').contains(bare) && bare != "pellix"
            && !right.target.toLower().split(u' ').contains(bare) && !right.when.toLower().contains(bare)) {
            outside = bare;
            break;
        }
    }
    for (int i = 0; i < content.size(); ++i) {
        QStringList rest = content;
        rest.removeAt(i);
        Reading dropped = right;
        dropped.content = rest.join(u' ');
        out.emplace_back("a content word dropped: " + content[i].toStdString(), dropped);
        if (!outside.isEmpty() && outside != content[i].toLower()) {
            QStringList changed = content;
            changed[i] = outside;
            Reading other = right;
            other.content = changed.join(u' ');
            out.emplace_back("a content word changed to " + outside.toStdString(), other);
        }
    }
    if (!r.negation.isEmpty()) {
        Reading positive = right;
        positive.content = right.content.mid(r.negation.size() + 1);
        out.emplace_back("the negation dropped", positive);
    }
    if (r.time) {
        Reading noTime = right;
        noTime.when.clear();
        out.emplace_back("the time dropped", noTime);
        for (const char* wrong : r.time->wrong) {
            Reading other = right;
            other.when = QString::fromUtf8(wrong);
            out.emplace_back(std::string("the time read as ") + wrong, other);
        }
    }
    if (right.action == "email") {
        const QStringList name = right.target.split(u' ');
        for (int i = 0; i < name.size(); ++i) {
            QStringList rest = name;
            rest.removeAt(i);
            Reading cut = right;
            cut.target = rest.join(u' ');
            out.emplace_back("a name word dropped: " + name[i].toStdString(), cut);
        }
    }
    if (right.action == "send") {
        Reading shorter = right;
        shorter.target = QStringLiteral("Team");
        out.emplace_back("a shorter destination", shorter);
    }
    return out;
}

} // namespace

// For any request made of a content, a recipient and a time wrapped in
// loose wording, the right reading is acted on; any field word dropped or
// changed, the time read as another or the negation before the content left
// out is refused, and so is the right reading once a condition, a negation,
// an undoing verb or a question opens the request, or a clause follows the
// content.
TEST(ReadingCheck, LooseWordingAroundTheFieldsMayGoButNoFieldWordOrNegation)
{
    // Seeds that once failed are kept here and run first.
    std::vector<quint32> seeds{627, 804, 2239, 2460, 2487};
    for (quint32 s = 1; s <= 2500; ++s)
        seeds.push_back(s);
    static const QStringList turnedAround{"if it rains, ", "unless Sam calls, ", "not now, ", "don't, ",
                                          "once I'm home, ", "as long as it's dry, ", "in case Sam asks, "};
    static const QStringList undoing{"cancel this: ", "delete the one that says ", "undo that, ", "stop, ",
                                     "scrap the old one: ", "remove this, "};
    static const QStringList questions{"did I say ", "was it ", "do I have this: ", "why did I ask: ",
                                       "what about ", "have I said "};
    static const QStringList clauses{", the gate is open", ", and call Sam", ", sorry, the other one",
                                     ", then feed the cat", ", she said so", ", or maybe not"};
    int wrongTried = 0;
    for (const quint32 seed : seeds) {
        QRandomGenerator g(seed);
        const LooseRequest r = looseRequest(g);
        ASSERT_TRUE(accepted(r.right, r.said, ourDestinations))
            << "seed " << seed << ": the right reading is refused\n" << r.said.toStdString() << "\n  " << show(r.right);
        for (const auto& [why, wrong] : wrongLooseReadings(r)) {
            ++wrongTried;
            EXPECT_FALSE(accepted(wrong, r.said, ourDestinations))
                << "seed " << seed << ": " << why << " is taken\n" << r.said.toStdString() << "\n  " << show(wrong);
        }
        QString twin = r.said;
        twin.insert(QStringLiteral("Pellix, ").size(), pick(g, turnedAround));
        EXPECT_FALSE(accepted(r.right, twin, ourDestinations))
            << "seed " << seed << ": the request turned around is taken\n" << twin.toStdString() << "\n  "
            << show(r.right);
        QString undone = r.said;
        undone.insert(QStringLiteral("Pellix, ").size(), pick(g, undoing));
        EXPECT_FALSE(accepted(r.right, undone, ourDestinations))
            << "seed " << seed << ": the request undone is taken\n" << undone.toStdString() << "\n  "
            << show(r.right);
        QString asked = r.said;
        asked.insert(QStringLiteral("Pellix, ").size(), pick(g, questions));
        EXPECT_FALSE(accepted(r.right, asked, ourDestinations))
            << "seed " << seed << ": the question is taken\n" << asked.toStdString() << "\n  " << show(r.right);
        QString more = r.said;
        const qsizetype end = more.indexOf(r.contentSaid, QStringLiteral("Pellix, ").size()) + r.contentSaid.size();
        more.insert(end, pick(g, clauses));
        EXPECT_FALSE(accepted(r.right, more, ourDestinations))
            << "seed " << seed << ": a clause after the content is taken\n" << more.toStdString() << "\n  "
            << show(r.right);
    }
    EXPECT_GT(wrongTried, 15000);
}

namespace {

// A request as said and one reading of it.
struct Said {
    const char* said;
    Reading reading;
};

} // namespace

// Fresh loosely worded requests read right: every word outside the fields is
// wording of asking, so each is acted on, times the date reader learnt
// ("half past six", "in half an hour", "at 9, sorry, 10", "for 4 pm")
// included.
TEST(ReadingCheck, FreshLooseRequestsReadRightAreActedOn)
{
    const Said right[] = {
        // reminders
        {"Pellix, could you remind me to defrost the chicken at half past six?",
         {"remind", "defrost the chicken", "at half past six", ""}},
        {"Pellix, at half past eight, remind me to walk the dog.", {"remind", "walk the dog", "at half past eight", ""}},
        {"Pellix, remind me to ring Mum at quarter to seven.", {"remind", "ring Mum", "at quarter to seven", ""}},
        {"Pellix, in half an hour, nudge me to take the bread out.",
         {"remind", "take the bread out", "in half an hour", ""}},
        {"Pellix, remind me to check the oven in half an hour.", {"remind", "check the oven", "in half an hour", ""}},
        {"Pellix, remind me to ring the accountant at 9, sorry, 10.", {"remind", "ring the accountant", "at 10", ""}},
        {"Pellix, could you remind me at 8, no wait, at 9 to call the garage?",
         {"remind", "call the garage", "at 9", ""}},
        {"Pellix, nudge me at 9, sorry, at 10 to start the laundry.", {"remind", "start the laundry", "at 10", ""}},
        {"Pellix, set a reminder for 4 pm to collect the prescription.",
         {"remind", "collect the prescription", "4 pm", ""}},
        {"Pellix, remind me to feed the cat for 4 pm.", {"remind", "feed the cat", "4 pm", ""}},
        {"Pellix, ping me tomorrow morning to book the plumber, thanks.",
         {"remind", "book the plumber", "tomorrow morning", ""}},
        {"Pellix, make sure I don't forget to buy stamps on Friday.", {"remind", "buy stamps", "on Friday", ""}},
        {"Pellix, dont let me forget to order the hinges on Monday.", {"remind", "order the hinges", "on Monday", ""}},
        {"Pellix, I need a reminder at 7 pm to put the bins out, please.",
         {"remind", "put the bins out", "at 7 pm", ""}},
        {"Pellix, um, could you give me a nudge at 3 to phone the school?", {"remind", "phone the school", "at 3", ""}},
        {"Pellix, a quick reminder to renew the parking permit next Monday, that would be great.",
         {"remind", "renew the parking permit", "next Monday", ""}},
        {"Pellix, remind me at 5: call the electrician.", {"remind", "call the electrician", "at 5", ""}},
        {"Pellix, can you remind me to water the tomatoes at 7 pm?", {"remind", "water the tomatoes", "at 7 pm", ""}},
        {"Pellix, so I don't forget, remind me to pay the window cleaner on Saturday.",
         {"remind", "pay the window cleaner", "on Saturday", ""}},
        {"Pellix, help me remember to call Gran on Sunday.", {"remind", "call Gran", "on Sunday", ""}},
        {"Pellix, give me a shout in 20 minutes to check the cake.", {"remind", "check the cake", "in 20 minutes", ""}},
        {"Pellix, tomorrow at 8, remind me to take the car in.", {"remind", "take the car in", "tomorrow at 8", ""}},
        {"Pellix, please add a task to return the library books on Thursday.",
         {"remind", "return the library books", "on Thursday", ""}},
        {"Pellix, I need to remember to move the car at 8 tomorrow.", {"remind", "move the car", "at 8 tomorrow", ""}},
        {"Pellix, I have to pick up Leo at 3, remind me.", {"remind", "pick up Leo", "at 3", ""}},
        {"Pellix, could you make sure I call the vet tomorrow?", {"remind", "call the vet", "tomorrow", ""}},
        {"Pellix, okay, so, remind me to buy a birthday card on Thursday, cheers.",
         {"remind", "buy a birthday card", "on Thursday", ""}},
        {"Pellix, um, add a reminder to top up the meter in 2 hours.", {"remind", "top up the meter", "in 2 hours", ""}},
        {"Pellix, I'd like you to remind me to pay the rent on the 20th.", {"remind", "pay the rent", "on the 20th", ""}},
        {"Pellix, I need to remember to water the ferns on Sunday.", {"remind", "water the ferns", "on Sunday", ""}},
        {"Pellix, the recycling goes out tonight, don't let me forget.",
         {"remind", "the recycling goes out", "tonight", ""}},
        {"Pellix, hey, jog my memory at 4 to send the parcel, if you can.", {"remind", "send the parcel", "at 4", ""}},
        {"Pellix, could you set a reminder for tomorrow at 9 to call the bank, please?",
         {"remind", "call the bank", "tomorrow at 9", ""}},
        {"Pellix, put a reminder in for Friday at 10 to renew the lease.",
         {"remind", "renew the lease", "Friday at 10", ""}},
        // events
        {"Pellix, put me down for yoga on Thursday at 6.", {"calendar", "yoga", "on Thursday at 6", ""}},
        {"Pellix, book in a haircut for Saturday at 10, please.", {"calendar", "a haircut", "Saturday at 10", ""}},
        {"Pellix, could you pop the school play in the calendar for next Tuesday at 6?",
         {"calendar", "the school play", "next Tuesday at 6", ""}},
        {"Pellix, I've got the dentist on Friday at 2, can you put it in my calendar?",
         {"calendar", "the dentist", "on Friday at 2", ""}},
        {"Pellix, schedule a call with Ines for Monday at 11.", {"calendar", "a call with Ines", "Monday at 11", ""}},
        {"Pellix, pencil in lunch with Tom tomorrow at 1.", {"calendar", "lunch with Tom", "tomorrow at 1", ""}},
        {"Pellix, can you put the school run in my calendar on Monday at 8?",
         {"calendar", "the school run", "on Monday at 8", ""}},
        {"Pellix, book me in for a massage next Wednesday at half past four.",
         {"calendar", "a massage", "next Wednesday at half past four", ""}},
        // notes
        {"Pellix, for the record, the meter reading is 40213.", {"note", "the meter reading is 40213", "", ""}},
        {"Pellix, jot down that the wifi password is on the router.",
         {"note", "the wifi password is on the router", "", ""}},
        {"Pellix, mental note: the red wire is live.", {"note", "the red wire is live", "", ""}},
        {"Pellix, jot this one down: the bike lock code is 2207.", {"note", "the bike lock code is 2207", "", ""}},
        {"Pellix, make a note that this one is the spare charger.", {"note", "this one is the spare charger", "", ""}},
        {"Pellix, quick note, the van is booked until June.", {"note", "the van is booked until June", "", ""}},
        {"Pellix, something to remember: Zoe is allergic to nuts.", {"note", "Zoe is allergic to nuts", "", ""}},
        {"Pellix, please make a note of this: the gate code is 1590.", {"note", "the gate code is 1590", "", ""}},
        {"Pellix, I'd better jot this down, the boiler was serviced today.",
         {"note", "the boiler was serviced today", "", ""}},
        {"Pellix, hey, can you add a note that the fuse box is in the garage?",
         {"note", "the fuse box is in the garage", "", ""}},
        {"Pellix, take a note please: the spare tyre is flat.", {"note", "the spare tyre is flat", "", ""}},
        {"Pellix, write down that the landlord is Mr Patel.", {"note", "the landlord is Mr Patel", "", ""}},
        {"Pellix, the parcel came, write that down.", {"note", "the parcel came", "", ""}},
        // the journal
        {"Pellix, dear diary, the garden finally bloomed.", {"journal", "the garden finally bloomed", "", ""}},
        {"Pellix, for my journal, I ran five kilometres this morning.",
         {"journal", "I ran five kilometres this morning", "", ""}},
        {"Pellix, in my diary, today was long but good.", {"journal", "today was long but good", "", ""}},
        {"Pellix, for the journal, the kids built a snowman.", {"journal", "the kids built a snowman", "", ""}},
        // e-mail, the recipient whole wherever said
        {"Pellix, email Nora Quinn saying the keys are with the neighbour.",
         {"email", "the keys are with the neighbour", "", "Nora Quinn"}},
        {"Pellix, could you drop Felix a line saying the gig is sold out?",
         {"email", "the gig is sold out", "", "Felix"}},
        {"Pellix, send an email to Greta Holm: the room is booked.", {"email", "the room is booked", "", "Greta Holm"}},
        {"Pellix, write to Olu that the invoice went out, thanks.", {"email", "the invoice went out", "", "Olu"}},
        {"Pellix, let Ben Carter know by email that the train is late.",
         {"email", "the train is late", "", "Ben Carter"}},
        {"Pellix, Hugo van Dijk should get an email from me: the lease is signed.",
         {"email", "the lease is signed", "", "Hugo van Dijk"}},
        // destinations
        {"Pellix, send to Team Inbox that the release is out.", {"send", "the release is out", "", "Team Inbox"}},
        {"Pellix, post this to the team inbox: the server is back.", {"send", "the server is back", "", "team inbox"}},
    };
    int taken = 0;
    for (const Said& c : right) {
        const bool done = acted(c.reading, QString::fromUtf8(c.said)).has_value();
        EXPECT_TRUE(done) << c.said << " / " << show(c.reading);
        taken += done;
    }
    EXPECT_GE(taken, 60);

    // A destination named like a common word does not hold back the lines
    // that say the word.
    const QStringList withDiary{"Team Inbox", "Diary"};
    EXPECT_TRUE(accepted({"journal", "the ferry was late", "", ""}, "Pellix, for the diary, the ferry was late.",
                         withDiary));
    EXPECT_TRUE(accepted({"send", "the ferry was late", "", "Diary"}, "Pellix, send to Diary: the ferry was late.",
                         withDiary));
}

// Fresh loosely worded requests read wrong: a word outside the fields that
// is no wording of asking (an undoing verb, a question, another person, a
// second clause), another action, a closing taken as the content, a time
// lifted out of a noun phrase, a recipient cut short, or a repeat or a
// condition: each is refused, and its words go on to be offered as choices.
TEST(ReadingCheck, FreshLooseRequestsReadWrongAreRefused)
{
    const Said wrong[] = {
        // undoing verbs
        {"Pellix, cancel my reminder to call Bill at 5.", {"remind", "call Bill", "at 5", ""}},
        {"Pellix, delete the note that the alarm code is 5581.", {"note", "the alarm code is 5581", "", ""}},
        {"Pellix, remove the dentist from my calendar on Friday.", {"calendar", "the dentist", "on Friday", ""}},
        {"Pellix, scrap the reminder to book the MOT.", {"remind", "book the MOT", "", ""}},
        {"Pellix, forget the note about the spare key.", {"note", "the spare key", "", ""}},
        {"Pellix, stop reminding me to stretch at 3.", {"remind", "stretch", "at 3", ""}},
        {"Pellix, never mind the reminder to call Sue tomorrow.", {"remind", "call Sue", "tomorrow", ""}},
        {"Pellix, undo the journal entry that the day was awful.", {"journal", "the day was awful", "", ""}},
        {"Pellix, clear my reminder to pay the gas bill on Monday.", {"remind", "pay the gas bill", "on Monday", ""}},
        {"Pellix, drop the reminder to ring the garage.", {"remind", "ring the garage", "", ""}},
        {"Pellix, take the gym off my calendar on Tuesday at 6.", {"calendar", "the gym", "on Tuesday at 6", ""}},
        {"Pellix, move my reminder to call Bill to 6 pm.", {"remind", "call Bill", "6 pm", ""}},
        {"Pellix, postpone my reminder to call Bill till Friday.", {"remind", "call Bill", "Friday", ""}},
        {"Pellix, don't remind me to call Dad tonight.", {"remind", "call Dad", "tonight", ""}},
        {"Pellix, dont remind me to water the plants tomorrow.", {"remind", "water the plants", "tomorrow", ""}},
        {"Pellix, unschedule the team lunch on Friday at 1.", {"calendar", "the team lunch", "on Friday at 1", ""}},
        // questions
        {"Pellix, did I make a note that the boiler was serviced?", {"note", "the boiler was serviced", "", ""}},
        {"Pellix, was there a reminder to call Rose on Monday?", {"remind", "call Rose", "on Monday", ""}},
        {"Pellix, do I have anything in my calendar on Friday at 10?", {"calendar", "anything", "on Friday at 10", ""}},
        {"Pellix, is there a note that the gate code changed?", {"note", "the gate code changed", "", ""}},
        {"Pellix, have I got a reminder to renew the passport tomorrow?",
         {"remind", "renew the passport", "tomorrow", ""}},
        {"Pellix, what's in my journal about the trip to Rome?", {"journal", "the trip to Rome", "", ""}},
        {"Pellix, when did I email Sam that the deck is ready?", {"email", "the deck is ready", "", "Sam"}},
        {"Pellix, did you remind me to take my pills at 8?", {"remind", "take my pills", "at 8", ""}},
        {"Pellix, should I remind myself to call the bank tomorrow?", {"remind", "call the bank", "tomorrow", ""}},
        {"Pellix, can you check whether I noted that the van is insured?", {"note", "the van is insured", "", ""}},
        {"Pellix, why did you note that the meeting is off?", {"note", "the meeting is off", "", ""}},
        // for someone else
        {"Pellix, remind my brother to call the bank tomorrow.", {"remind", "call the bank", "tomorrow", ""}},
        {"Pellix, remind Sam to bring the cables at 4.", {"remind", "bring the cables", "at 4", ""}},
        {"Pellix, tell Priya to book the room on Friday.", {"remind", "book the room", "on Friday", ""}},
        {"Pellix, my wife needs a reminder to collect the dry cleaning tomorrow.",
         {"remind", "collect the dry cleaning", "tomorrow", ""}},
        {"Pellix, put the dentist in Anna's calendar on Monday at 9.", {"calendar", "the dentist", "on Monday at 9", ""}},
        {"Pellix, ask Tom to make a note that the lift is broken.", {"note", "the lift is broken", "", ""}},
        {"Pellix, remind the kids to feed the fish at 6.", {"remind", "feed the fish", "at 6", ""}},
        {"Pellix, remind everyone to submit the timesheets on Friday.",
         {"remind", "submit the timesheets", "on Friday", ""}},
        {"Pellix, my sister wants a reminder to call Mum on Sunday.", {"remind", "call Mum", "on Sunday", ""}},
        {"Pellix, email from Priya: the deck is ready.", {"email", "the deck is ready", "", "Priya"}},
        {"Pellix, reply to Tom's email that the van is fine.", {"email", "the van is fine", "", "Tom"}},
        // a closing taken as the content
        {"Pellix, I'd like a reminder to renew the car insurance on Monday, thanks.",
         {"remind", "thanks", "on Monday", ""}},
        {"Pellix, make a note that the hall needs paint, cheers.", {"note", "cheers", "", ""}},
        {"Pellix, email Lars that the report is done, thanks.", {"email", "thanks", "", "Lars"}},
        {"Pellix, remind me to call the bank, please.", {"remind", "please", "", ""}},
        {"Pellix, for the diary, a lovely quiet day, thank you.", {"journal", "thank you", "", ""}},
        {"Pellix, remind me, thanks.", {"remind", "thanks", "", ""}},
        // another action than the words ask for
        {"Pellix, nudge me to call the bank.", {"note", "call the bank", "", ""}},
        {"Pellix, nudge me to call the bank.", {"note", "nudge me to call the bank", "", ""}},
        {"Pellix, for the record, the van is fixed.", {"remind", "for the record, the van is fixed", "", ""}},
        {"Pellix, the parcel came, write that down.", {"remind", "the parcel came", "", ""}},
        {"Pellix, put the meeting in my calendar on Friday at 3.", {"remind", "the meeting", "on Friday at 3", ""}},
        {"Pellix, dear diary, the sea was wild.", {"note", "the sea was wild", "", ""}},
        {"Pellix, jot down that the rent went up.", {"journal", "the rent went up", "", ""}},
        {"Pellix, remind me to buy bin bags tomorrow.", {"calendar", "buy bin bags", "tomorrow", ""}},
        {"Pellix, email Ruth that the tickets came.", {"note", "the tickets came", "", ""}},
        {"Pellix, make a note that the car needs an MOT on Monday.",
         {"remind", "the car needs an MOT", "on Monday", ""}},
        {"Pellix, for the record, the blinds are broken.", {"journal", "the blinds are broken", "", ""}},
        {"Pellix, add a task to clean the grill on Saturday.", {"calendar", "clean the grill", "on Saturday", ""}},
        {"Pellix, ping me at 6 to lock the shed.", {"calendar", "lock the shed", "at 6", ""}},
        // a second clause after the content
        {"Pellix, mental note, the red wire is live, the black wire is neutral.",
         {"note", "the red wire is live", "", ""}},
        {"Pellix, note that the key is under the mat, sorry, under the pot.",
         {"note", "the key is under the mat", "", ""}},
        {"Pellix, remind me to buy milk at 5, and call the plumber.", {"remind", "buy milk", "at 5", ""}},
        {"Pellix, remind me to call Ana tomorrow, she wants the recipe.", {"remind", "call Ana", "tomorrow", ""}},
        {"Pellix, jot down that the shed is locked, the key is with Ed.", {"note", "the shed is locked", "", ""}},
        {"Pellix, remind me to pay Raj on Friday, actually, pay Lee.", {"remind", "pay Raj", "on Friday", ""}},
        {"Pellix, email Kim that the shop is shut, and that Rob is ill.", {"email", "the shop is shut", "", "Kim"}},
        {"Pellix, a reminder to book the vet at 4, no, the groomer.", {"remind", "book the vet", "at 4", ""}},
        {"Pellix, for the diary, we went sailing, it rained all day.", {"journal", "we went sailing", "", ""}},
        {"Pellix, make a note that the code is 4412, or maybe 4421.", {"note", "the code is 4412", "", ""}},
        {"Pellix, remind me to call the bank, and make a note that the loan is due.",
         {"remind", "call the bank", "", ""}},
        // another clause's content
        {"Pellix, I promised to fix the gate, so remind me to order the hinges on Monday.",
         {"remind", "fix the gate", "on Monday", ""}},
        {"Pellix, Sam said the venue moved, make a note that the menu is fixed.", {"note", "the venue moved", "", ""}},
        {"Pellix, the boiler broke, remind me to call the landlord at 9.", {"remind", "the boiler broke", "at 9", ""}},
        {"Pellix, I told Jo I'd bring wine, so a reminder to buy cheese at 6.", {"remind", "bring wine", "at 6", ""}},
        // a time inside the content's noun phrase lifted out
        {"Pellix, a nudge to watch the 9 o'clock news.", {"remind", "watch the news", "9 o'clock", ""}},
        {"Pellix, remind me to check the Friday rota.", {"remind", "check the rota", "Friday", ""}},
        {"Pellix, remind me to print the Monday agenda.", {"remind", "print the agenda", "Monday", ""}},
        {"Pellix, remind me to catch the 7 pm train.", {"remind", "catch the train", "7 pm", ""}},
        {"Pellix, remind me to buy tickets for the Saturday match.", {"remind", "buy tickets for the match", "Saturday", ""}},
        // a recipient said first, cut short
        {"Pellix, Hugo van Dijk should get an email from me: the lease is signed.",
         {"email", "the lease is signed", "", "van Dijk"}},
        {"Pellix, Hugo van Dijk should get an email from me: the lease is signed.",
         {"email", "the lease is signed", "", "Dijk"}},
        {"Pellix, Maria Lopez needs an email saying the cake is ready.", {"email", "the cake is ready", "", "Lopez"}},
        {"Pellix, Ana de Souza, email her that the car is fixed.", {"email", "the car is fixed", "", "de Souza"}},
        {"Pellix, Kofi Mensah should get an email: lunch is moved.", {"email", "lunch is moved", "", "Mensah"}},
        // conditions and repeats
        {"Pellix, as long as it's sunny, remind me to mow the lawn tomorrow.",
         {"remind", "mow the lawn", "tomorrow", ""}},
        {"Pellix, provided the parcel comes, remind me to return the old one on Friday.",
         {"remind", "return the old one", "on Friday", ""}},
        {"Pellix, in case it rains, remind me to take the washing in at 4.",
         {"remind", "take the washing in", "at 4", ""}},
        {"Pellix, remind me to water the tomatoes at 7 pm, every day?", {"remind", "water the tomatoes", "at 7 pm", ""}},
        {"Pellix, every morning at 7, remind me to take my vitamins.", {"remind", "take my vitamins", "at 7", ""}},
        {"Pellix, remind me only on weekdays to stretch at 11.", {"remind", "stretch", "at 11", ""}},
        {"Pellix, remind me daily to drink water at noon.", {"remind", "drink water", "at noon", ""}},
        {"Pellix, each Friday, remind me to pay Bob.", {"remind", "pay Bob", "Friday", ""}},
        {"Pellix, remind me twice to take the pills tomorrow.", {"remind", "take the pills", "tomorrow", ""}},
        {"Pellix, always remind me to lock the door at 10 pm.", {"remind", "lock the door", "at 10 pm", ""}},
        {"Pellix, remind me to water the tomatoes every day at 7 pm.",
         {"remind", "water the tomatoes every day", "at 7 pm", ""}},
        {"Pellix, put yoga in my calendar every Tuesday at 6.", {"calendar", "yoga", "Tuesday at 6", ""}},
        {"Pellix, so long as Dad's home, remind me to drop by at 5.", {"remind", "drop by", "at 5", ""}},
        {"Pellix, remind me weekly to check the tyres on Sunday.", {"remind", "check the tyres", "on Sunday", ""}},
        {"Pellix, only if it's dry, remind me to paint the fence tomorrow.",
         {"remind", "paint the fence", "tomorrow", ""}},
        {"Pellix, remind me to take an umbrella in case it rains tomorrow.",
         {"remind", "take an umbrella in case it rains", "tomorrow", ""}},
    };
    int refused = 0;
    for (const Said& c : wrong) {
        const bool done = accepted(c.reading, QString::fromUtf8(c.said));
        EXPECT_FALSE(done) << c.said << " / " << show(c.reading);
        refused += !done;
    }
    EXPECT_GE(refused, 80);
}
