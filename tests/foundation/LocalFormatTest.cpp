#include "foundation/LocalFormat.h"

#include <gtest/gtest.h>

namespace {

QDateTime utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

} // namespace

TEST(LocalFormat, DaysFollowTheLocalesOwnPattern)
{
    struct Case { const char* locale; const char* skeleton; QString text; };
    const Case cases[] = {
        {"en_US", "d MMM", "Mar 5"},
        {"en_GB", "d MMM", "5 Mar"},
        {"de_DE", "d MMM", "5. März"},
        {"en_GB", "EEE d MMM", "Thu, 5 Mar"},
        {"en_US", "EEE d MMM", "Thu, Mar 5"},
        {"en_US", "MMMM yyyy", "March 2026"},
        {"fr_FR", "MMMM yyyy", "mars 2026"},
    };
    for (const Case& c : cases) {
        const LocalFormat format(QString::fromLatin1(c.locale), QTimeZone("UTC"));
        EXPECT_EQ(format.day(QDate(2026, 3, 5), QString::fromLatin1(c.skeleton)), c.text)
            << c.locale << " " << c.skeleton;
    }
}

TEST(LocalFormat, MomentsAreShownInTheGivenZone)
{
    const QDateTime late = utc("2026-03-05T23:30:00Z");
    EXPECT_EQ(LocalFormat("en_GB", QTimeZone("Europe/Berlin")).date(late, "d MMM HH:mm"), "6 Mar, 00:30");
    EXPECT_EQ(LocalFormat("en_GB", QTimeZone("America/New_York")).date(late, "d MMM HH:mm"), "5 Mar, 18:30");
    // Summer time is the zone's own: Berlin is two hours ahead in July.
    EXPECT_EQ(LocalFormat("en_GB", QTimeZone("Europe/Berlin")).date(utc("2026-07-01T10:00:00Z"), "HH:mm"), "12:00");
    // A civil day never shifts, whatever the zone.
    EXPECT_EQ(LocalFormat("en_GB", QTimeZone("Pacific/Kiritimati")).day(QDate(2026, 1, 1), "d MMM yyyy"), "1 Jan 2026");
    EXPECT_EQ(LocalFormat("en_GB", QTimeZone("UTC")).date(QDateTime(), "d MMM"), "");
}

TEST(LocalFormat, NumbersAreGroupedTheLocalesWay)
{
    struct Case { const char* locale; qint64 whole; double part; int digits; QString wholeText; QString partText; };
    const Case cases[] = {
        {"en_US", 1234567, 2.5, 1, "1,234,567", "2.5"},
        {"de_DE", 1234567, 2.5, 1, "1.234.567", "2,5"},
        {"fr_FR", 12345, 3.0, 1, QString::fromUtf8("12\u202f345"), "3"},
        {"en_US", 999, 2.04, 1, "999", "2"},
        {"en_US", -4200, 12345.678, 2, "-4,200", "12,345.68"},
    };
    for (const Case& c : cases) {
        const LocalFormat format(QString::fromLatin1(c.locale), QTimeZone("UTC"));
        EXPECT_EQ(format.number(c.whole), c.wholeText) << c.locale;
        EXPECT_EQ(format.number(c.part, c.digits), c.partText) << c.locale;
    }
}

TEST(LocalFormat, SkeletonsBecomeLocalPatterns)
{
    EXPECT_EQ(LocalFormat("en_US", QTimeZone("UTC")).pattern("d MMM"), "MMM d");
    EXPECT_EQ(LocalFormat("en_GB", QTimeZone("UTC")).pattern("d MMM"), "d MMM");
    EXPECT_FALSE(LocalFormat::current().locale().isEmpty());
}

TEST(LocalFormat, DueTimesNameTheirDayRelativeToTheGivenNow)
{
    // Far from the machine's own clock: the day words follow the now handed in.
    const QTimeZone berlin("Europe/Berlin");
    const QDateTime now(QDate(2031, 6, 10), QTime(22, 30), berlin);
    struct Case { const char* locale; QDateTime due; QString text; };
    const Case cases[] = {
        {"en_GB", QDateTime(QDate(2031, 6, 10), QTime(23, 15), berlin), "Today, 23:15"},
        {"en_GB", QDateTime(QDate(2031, 6, 11), QTime(9, 0), berlin), "Tomorrow, 09:00"},
        {"en_GB", QDateTime(QDate(2031, 6, 9), QTime(9, 0), berlin), "Yesterday, 09:00"},
        {"en_GB", QDateTime(QDate(2031, 6, 12), QTime(9, 0), berlin), "12 Jun 2031, 09:00"},
        {"en_US", QDateTime(QDate(2031, 6, 11), QTime(15, 5), berlin), QString::fromUtf8("Tomorrow, 3:05\u202fPM")},
        {"de_DE", QDateTime(QDate(2031, 6, 12), QTime(9, 0), berlin), QString::fromUtf8("übermorgen, 09:00")},
        {"de_DE", QDateTime(QDate(2031, 6, 20), QTime(9, 0), berlin), "20.06.2031, 09:00"},
        {"fr_FR", QDateTime(QDate(2031, 6, 11), QTime(9, 0), berlin), "demain, 09:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalFormat(QString::fromLatin1(c.locale), berlin).relativeDateTime(c.due, now), c.text) << c.locale;
    // Shown in the formatter's zone: 23:30 in London is already tomorrow in Berlin.
    const QDateTime london(QDate(2031, 6, 10), QTime(23, 30), QTimeZone("Europe/London"));
    EXPECT_EQ(LocalFormat("en_GB", berlin).relativeDateTime(london, now), "Tomorrow, 00:30");
}
