#include "actions/DateReader.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* text;
    const char* found;    // the words read as the date, or nullptr for none
    const char* expected; // ISO date and time with its offset
    bool timed;
};

void check(const char* zoneId, const char* nowIso, std::initializer_list<Case> cases)
{
    const QTimeZone zone(zoneId);
    ASSERT_TRUE(zone.isValid()) << zoneId;
    const QDateTime now = QDateTime::fromString(QString::fromLatin1(nowIso), Qt::ISODate);
    ASSERT_TRUE(now.isValid()) << nowIso;
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto f = DateReader::firstDate(text, now, zone);
        if (!c.found) {
            EXPECT_FALSE(f) << c.text << " read as " << (f ? f->date.toString(Qt::ISODate).toStdString() : "");
            continue;
        }
        ASSERT_TRUE(f) << c.text;
        EXPECT_EQ(text.mid(f->location, f->length), QString::fromUtf8(c.found)) << c.text;
        const QDateTime expected = QDateTime::fromString(QString::fromLatin1(c.expected), Qt::ISODate);
        EXPECT_EQ(f->date, expected) << c.text << ": got " << f->date.toString(Qt::ISODateWithMs).toStdString()
                                     << " (" << f->date.offsetFromUtc() << ")";
        EXPECT_EQ(f->timed, c.timed) << c.text;
    }
}

} // namespace

TEST(DateReader, AroundMidnight)
{
    // Friday 30 January, half past eleven at night.
    check("Europe/London", "2026-01-30T23:30:00Z",
          {
              {"remind me tomorrow at 5", "tomorrow at 5", "2026-01-31T17:00:00Z", true},
              {"pay the rent at midnight", "midnight", "2026-01-31T00:00:00Z", true},
              {"tomorrow at midnight", "tomorrow at midnight", "2026-02-01T00:00:00Z", true},
              {"call at 12am tomorrow", "12am tomorrow", "2026-01-31T00:00:00Z", true},
              {"stretch at 11:45 p.m.", "11:45 p.m.", "2026-01-30T23:45:00Z", true},
              {"stretch at 11:15pm", "11:15pm", "2026-01-30T23:15:00Z", true}, // passed: still today
              {"friday at 11:50pm", "friday at 11:50pm", "2026-01-30T23:50:00Z", true},
              {"bins out friday", "friday", "2026-02-06T12:00:00Z", false},
              {"bins out next friday", "next friday", "2026-02-06T12:00:00Z", false},
              {"bins out the friday after next", "friday after next", "2026-02-13T12:00:00Z", false},
              {"friday after next at 11:50pm", "friday after next at 11:50pm", "2026-02-13T23:50:00Z", true},
              {"monday after next", "monday after next", "2026-02-09T12:00:00Z", false},
              {"ring Jo saturday morning", "saturday morning", "2026-01-31T09:00:00Z", true},
              {"tonight at 8", "tonight at 8", "2026-01-30T20:00:00Z", true},
              {"at 10 at night", "10 at night", "2026-01-30T22:00:00Z", true},
              {"at three in the morning", "three in the morning", "2026-01-30T03:00:00Z", true},
              {"the day after tomorrow at noon.", "the day after tomorrow at noon", "2026-02-01T12:00:00Z", true},
              {"call mum at 3 pm, then cook", "3 pm", "2026-01-30T15:00:00Z", true},
              {"train at 5.30pm", "5.30pm", "2026-01-30T17:30:00Z", true},
              {"meet at 17:30 on Monday", "17:30 on Monday", "2026-02-02T17:30:00Z", true},
          });
}

TEST(DateReader, AroundMonthEnds)
{
    // Saturday 31 January, ten in the morning.
    check("Europe/London", "2026-01-31T10:00:00Z",
          {
              {"rent due on the 31st", "the 31st", "2026-01-31T12:00:00Z", false},
              {"rent due on the 30th", "the 30th", "2026-03-30T12:00:00+01:00", false}, // February has none
              {"renew in 3 days", "in 3 days", "2026-02-03T12:00:00Z", false},
              {"renew in a couple of weeks", "in a couple of weeks", "2026-02-14T12:00:00Z", false},
              {"review next month", "next month", "2026-02-28T12:00:00Z", false},
              {"party on February 29", "February 29", "2028-02-29T12:00:00Z", false},
              {"dentist March 5th at 3pm", "March 5th at 3pm", "2026-03-05T15:00:00Z", true},
              {"dentist on the fifth of January", "the fifth of January", "2027-01-05T12:00:00Z", false},
              {"taxes by 4/15/2027", "4/15/2027", "2027-04-15T12:00:00+01:00", false},
              {"taxes by 12/31", "12/31", "2026-12-31T12:00:00Z", false},
              {"sale ends 31 Jan 2026", "31 Jan 2026", "2026-01-31T12:00:00Z", false},
          });
}

TEST(DateReader, AcrossClockChanges)
{
    // The night the clocks go forward in London (01:00 GMT becomes 02:00 BST).
    check("Europe/London", "2026-03-28T12:00:00Z",
          {
              {"tomorrow at 1:30am", "tomorrow at 1:30am", "2026-03-29T02:30:00+01:00", true},
              {"tomorrow at 9am", "tomorrow at 9am", "2026-03-29T09:00:00+01:00", true},
              {"tomorrow", "tomorrow", "2026-03-29T12:00:00+01:00", false},
          });
    // The night they go back (01:00-02:00 happens twice): the first one.
    check("Europe/London", "2026-10-24T11:00:00Z",
          {
              {"tomorrow at 1:30am", "tomorrow at 1:30am", "2026-10-25T01:30:00+01:00", true},
              {"tomorrow evening", "tomorrow evening", "2026-10-25T19:00:00Z", true},
          });
    // New York springs forward on 8 March; "now" is given in UTC but read in the zone.
    check("America/New_York", "2026-03-08T03:30:00Z", // 22:30 on the 7th, local
          {
              {"in 2 days", "in 2 days", "2026-03-09T12:00:00-04:00", false},
              {"today at 9", "today at 9", "2026-03-07T09:00:00-05:00", true},
              {"at 2:30am tomorrow", "2:30am tomorrow", "2026-03-08T03:30:00-04:00", true},
          });
}

TEST(DateReader, LeavesOrdinaryWordsAlone)
{
    check("Europe/London", "2026-01-30T12:00:00Z",
          {
              {"buy 5 apples", nullptr, "", false},
              {"I sat down with the first one", nullptr, "", false},
              {"may I have two", nullptr, "", false},
              {"meet at 25", nullptr, "", false},
              {"due 2026-02-30", nullptr, "", false},
              {"", nullptr, "", false},
              {"the morning after", nullptr, "", false},
              {"add 1/2 cup of sugar", nullptr, "", false},
              {"milk costs 2.50", nullptr, "", false},
          });
}
