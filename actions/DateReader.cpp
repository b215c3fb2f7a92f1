#include "actions/DateReader.h"

#include "actions/Words.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace DateReader {

namespace {

struct Word {
    QString text; // lower case, apostrophes straight, trailing punctuation removed
    int start = 0;
    int end = 0;
    bool comma = false; // followed by a comma or other pause
};

std::vector<Word> wordsOf(const QString& text)
{
    std::vector<Word> out;
    ActionWords::forEachRun(text, [&](int start, int end) {
        bool pause = false;
        while (end > start && QStringLiteral(",;:!?\"\u201D)").contains(text.at(end - 1))) {
            pause = true;
            --end;
        }
        // A full stop ends a word unless it belongs to "a.m." / "p.m.".
        QString w = text.mid(start, end - start).toLower().replace(QChar(0x2019), u'\'');
        if (w.endsWith(u'.') && !w.endsWith(QLatin1String("a.m.")) && !w.endsWith(QLatin1String("p.m."))) {
            --end;
            w.chop(1);
            pause = true;
        }
        while (start < end && QStringLiteral("\"\u201C(").contains(text.at(start))) {
            ++start;
            w.remove(0, 1);
        }
        if (!w.isEmpty())
            out.push_back({w, start, end, pause});
    });
    return out;
}

const QHash<QString, int>& numberWords()
{
    static const QHash<QString, int> t{{"one", 1},   {"two", 2},    {"three", 3},  {"four", 4},   {"five", 5},
                                       {"six", 6},   {"seven", 7},  {"eight", 8},  {"nine", 9},   {"ten", 10},
                                       {"eleven", 11}, {"twelve", 12}, {"a", 1},   {"an", 1},     {"couple", 2}};
    return t;
}

const QHash<QString, int>& ordinalWords()
{
    static const QHash<QString, int> t = [] {
        const char* names[] = {"first",          "second",        "third",         "fourth",       "fifth",
                               "sixth",          "seventh",       "eighth",        "ninth",        "tenth",
                               "eleventh",       "twelfth",       "thirteenth",    "fourteenth",   "fifteenth",
                               "sixteenth",      "seventeenth",   "eighteenth",    "nineteenth",   "twentieth",
                               "twenty-first",   "twenty-second", "twenty-third",  "twenty-fourth", "twenty-fifth",
                               "twenty-sixth",   "twenty-seventh", "twenty-eighth", "twenty-ninth", "thirtieth",
                               "thirty-first"};
        QHash<QString, int> h;
        for (int i = 0; i < 31; ++i)
            h.insert(QString::fromLatin1(names[i]), i + 1);
        return h;
    }();
    return t;
}

int monthOf(const QString& w)
{
    static const QHash<QString, int> t = [] {
        const char* names[] = {"january", "february", "march",     "april",   "may",      "june",
                               "july",    "august",   "september", "october", "november", "december"};
        QHash<QString, int> h;
        for (int m = 0; m < 12; ++m) {
            const QString name = QString::fromLatin1(names[m]);
            h.insert(name, m + 1);
            h.insert(name.left(3), m + 1);
        }
        h.insert(QStringLiteral("sept"), 9);
        return h;
    }();
    return t.value(w, 0);
}

// Full names and the short forms that are not also everyday words ("sat", "wed", "sun").
int weekdayOf(const QString& w)
{
    static const QHash<QString, int> t{{"monday", 1},   {"tuesday", 2}, {"tues", 2},     {"tue", 2},
                                       {"wednesday", 3}, {"weds", 3},   {"thursday", 4}, {"thurs", 4},
                                       {"thur", 4},     {"thu", 4},     {"friday", 5},   {"fri", 5},
                                       {"saturday", 6}, {"sunday", 7}};
    QString s = w;
    if (s.endsWith(QLatin1String("'s")))
        s.chop(2);
    return t.value(s, 0);
}

// "5th", "31st", "fifth": a day of the month.
int ordinalDay(const QString& w)
{
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,2})(st|nd|rd|th)$"));
    if (auto m = re.match(w); m.hasMatch()) {
        const int d = m.captured(1).toInt();
        return d >= 1 && d <= 31 ? d : 0;
    }
    return ordinalWords().value(w, 0);
}

// A plain day number, with or without its ordinal ending.
int dayNumber(const QString& w)
{
    if (int d = ordinalDay(w))
        return d;
    bool ok = false;
    const int d = w.toInt(&ok);
    return ok && d >= 1 && d <= 31 && w.size() <= 2 ? d : 0;
}

int yearOf(const QString& w)
{
    bool ok = false;
    const int y = w.toInt(&ok);
    return ok && w.size() == 4 && y >= 1900 && y <= 2999 ? y : 0;
}

enum class Period { none, morning, afternoon, evening, night };

Period periodOf(const QString& w)
{
    if (w == QLatin1String("morning"))
        return Period::morning;
    if (w == QLatin1String("afternoon"))
        return Period::afternoon;
    if (w == QLatin1String("evening"))
        return Period::evening;
    if (w == QLatin1String("night") || w == QLatin1String("tonight"))
        return Period::night;
    return Period::none;
}

// What one part of an expression says.
struct DatePart {
    enum class Kind { none, offset, weekday, monthDay, dayOfMonth, absolute } kind = Kind::none;
    int days = 0;      // offset
    int months = 0;    // offset
    int weekday = 0;   // 1 = Monday
    bool next = false; // "next friday"
    bool afterNext = false; // "friday after next"
    int month = 0, day = 0, year = 0;
};

struct TimePart {
    bool set = false;
    int hour = 0, minute = 0;
    bool meridiem = false; // am/pm or a 24-hour clock was said
    bool midnight = false;
};

struct Reading {
    DatePart date;
    TimePart time;
    Period period = Period::none;
};

class Parser {
public:
    Parser(const std::vector<Word>& words) : w(words) {}

    // Tries to read a whole expression from word i; gives the index after it.
    std::optional<int> read(int i, Reading& r)
    {
        int end = i;
        bool any = false;
        int j = i;
        for (int parts = 0; parts < 4 && j < int(w.size()); ++parts) {
            int after = part(j, r);
            if (after < 0)
                break;
            any = true;
            end = after;
            if (w[size_t(after - 1)].comma)
                break; // a pause ends the expression
            // Connectors between parts belong to the expression only when a part follows.
            j = after;
            while (j < int(w.size()) && isConnector(w[size_t(j)].text) && !w[size_t(j)].comma)
                ++j;
        }
        if (!any)
            return std::nullopt;
        return end;
    }

private:
    const std::vector<Word>& w;

    QString at(int i) const { return i < int(w.size()) ? w[size_t(i)].text : QString(); }

    static bool isConnector(const QString& s)
    {
        return s == QLatin1String("at") || s == QLatin1String("on") || s == QLatin1String("by") ||
               s == QLatin1String("in") || s == QLatin1String("the") || s == QLatin1String("of");
    }

    bool before(int i, std::initializer_list<const char*> words) const
    {
        if (i == 0)
            return false;
        for (const char* x : words)
            if (w[size_t(i - 1)].text == QLatin1String(x))
                return true;
        return false;
    }

    // One part from word i, added to r; the index after it, or -1.
    int part(int i, Reading& r)
    {
        const QString s = at(i);
        if (s.isEmpty())
            return -1;
        if (r.date.kind == DatePart::Kind::none) {
            if (int e = datePart(i, r); e > 0)
                return e;
        }
        if (!r.time.set) {
            if (int e = timePart(i, r); e > 0)
                return e;
        }
        if (r.period == Period::none) {
            // "this evening" opens an expression; "morning", "at night", "tonight" only follow a date or time.
            if (s == QLatin1String("this") && periodOf(at(i + 1)) != Period::none) {
                r.period = periodOf(at(i + 1));
                return i + 2;
            }
            if (periodOf(s) != Period::none && (r.time.set || r.date.kind != DatePart::Kind::none)) {
                r.period = periodOf(s);
                return i + 1;
            }
        }
        return -1;
    }

    int datePart(int i, Reading& r)
    {
        const QString s = at(i);
        DatePart& d = r.date;
        auto offset = [&](int days, int consumed) {
            d.kind = DatePart::Kind::offset;
            d.days = days;
            return i + consumed;
        };
        if (s == QLatin1String("today"))
            return offset(0, 1);
        if (s == QLatin1String("tonight")) {
            r.period = Period::night;
            return offset(0, 1);
        }
        if (s == QLatin1String("tomorrow") || s == QLatin1String("tmrw") || s == QLatin1String("tomorrow's"))
            return offset(1, 1);
        if (s == QLatin1String("yesterday"))
            return offset(-1, 1);
        if (s == QLatin1String("the") && at(i + 1) == "day" && at(i + 2) == "after" && at(i + 3) == "tomorrow")
            return offset(2, 4);
        if (s == QLatin1String("day") && at(i + 1) == "after" && at(i + 2) == "tomorrow")
            return offset(2, 3);
        if ((s == QLatin1String("next") || s == QLatin1String("this")) && weekdayOf(at(i + 1))) {
            d.kind = DatePart::Kind::weekday;
            d.weekday = weekdayOf(at(i + 1));
            d.next = true;
            return i + 2;
        }
        if (s == QLatin1String("next") && at(i + 1) == "week")
            return offset(7, 2);
        if (s == QLatin1String("next") && at(i + 1) == "month") {
            d.kind = DatePart::Kind::offset;
            d.months = 1;
            return i + 2;
        }
        if (s == QLatin1String("in") || s == QLatin1String("after")) {
            // "in 3 days", "in a week", "in a couple of weeks"
            int j = i + 1;
            int n = 0;
            bool ok = false;
            n = at(j).toInt(&ok);
            if (!ok || at(j).size() > 3)
                n = numberWords().value(at(j), 0);
            if (at(j) == "a" && at(j + 1) == "couple" && at(j + 2) == "of") {
                n = 2;
                j += 2;
            } else if (at(j) == "couple" && at(j + 1) == "of") {
                ++j;
            }
            if (n > 0) {
                const QString unit = at(j + 1);
                if (unit == "day" || unit == "days")
                    return offset(n, j + 2 - i);
                if (unit == "week" || unit == "weeks")
                    return offset(7 * n, j + 2 - i);
            }
            return -1;
        }
        if (int wd = weekdayOf(s)) {
            d.kind = DatePart::Kind::weekday;
            d.weekday = wd;
            if (at(i + 1) == "after" && at(i + 2) == "next") {
                d.afterNext = true;
                return i + 3;
            }
            return i + 1;
        }
        // "March 5th", "March 5, 2027", "March the fifth"
        if (int m = monthOf(s)) {
            int j = i + 1;
            if (at(j) == "the")
                ++j;
            if (int day = dayNumber(at(j))) {
                d.kind = DatePart::Kind::monthDay;
                d.month = m;
                d.day = day;
                ++j;
                if (int y = yearOf(at(j)))
                    d.year = y, ++j;
                return j;
            }
            return -1;
        }
        // "5th of March", "5 March", "the fifth of March", "the 31st"
        {
            int j = i;
            const bool the = s == QLatin1String("the");
            if (the)
                ++j;
            const QString num = at(j);
            const int day = the ? ordinalDay(num) : dayNumber(num);
            if (day) {
                int k = j + 1;
                if (at(k) == "of")
                    ++k;
                if (int m = monthOf(at(k))) {
                    d.kind = DatePart::Kind::monthDay;
                    d.month = m;
                    d.day = day;
                    ++k;
                    if (int y = yearOf(at(k)))
                        d.year = y, ++k;
                    return k;
                }
                // A day of the month alone only after "on", "by", "until" or "before".
                if (ordinalDay(num) && before(i, {"on", "by", "until", "before"})) {
                    d.kind = DatePart::Kind::dayOfMonth;
                    d.day = day;
                    return j + 1;
                }
            }
        }
        // 2026-12-25, 12/25, 12/25/2026
        static const QRegularExpression iso(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"));
        static const QRegularExpression slash(QStringLiteral("^([0-9]{1,2})/([0-9]{1,2})(?:/([0-9]{2}|[0-9]{4}))?$"));
        if (auto m = iso.match(s); m.hasMatch()) {
            d.kind = DatePart::Kind::absolute;
            d.year = m.captured(1).toInt(), d.month = m.captured(2).toInt(), d.day = m.captured(3).toInt();
            return QDate(d.year, d.month, d.day).isValid() ? i + 1 : (d = {}, -1);
        }
        // A bare month/day is easily a fraction ("1/2 cup"): only with a year or after a date word.
        const bool dateWordBefore = before(i, {"on", "by", "until", "before", "due"});
        if (auto m = slash.match(s); m.hasMatch() && (m.hasCaptured(3) || dateWordBefore)) {
            d.kind = DatePart::Kind::monthDay;
            d.month = m.captured(1).toInt(), d.day = m.captured(2).toInt();
            if (m.hasCaptured(3) && !m.captured(3).isEmpty()) {
                d.year = m.captured(3).toInt();
                if (d.year < 100)
                    d.year += 2000;
            }
            return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 ? i + 1 : (d = {}, -1);
        }
        return -1;
    }

    int timePart(int i, Reading& r)
    {
        const QString s = at(i);
        TimePart& t = r.time;
        if (s == QLatin1String("noon") || s == QLatin1String("midday")) {
            t = {true, 12, 0, true, false};
            return i + 1;
        }
        if (s == QLatin1String("midnight")) {
            t = {true, 0, 0, true, true};
            return i + 1;
        }
        static const QRegularExpression clock(
            QStringLiteral("^([0-9]{1,2})(?:[:.]([0-9]{2}))?(am|pm|a\\.m\\.?|p\\.m\\.?)?$"));
        int hour = -1, minute = 0, next = i + 1;
        QString meridiem;
        bool colon = false;
        if (auto m = clock.match(s); m.hasMatch()) {
            hour = m.captured(1).toInt();
            colon = !m.captured(2).isEmpty();
            minute = colon ? m.captured(2).toInt() : 0;
            meridiem = m.captured(3);
            // "5.30" is a price as often as a time: with a full stop only when am or pm says so.
            const QString following = QString(at(i + 1)).remove(u'.');
            if (colon && !s.contains(u':') && meridiem.isEmpty() && following != QLatin1String("am") &&
                following != QLatin1String("pm"))
                return -1;
        } else if (numberWords().contains(s) && s != "a" && s != "an" && s != "couple") {
            hour = numberWords().value(s);
        } else {
            return -1;
        }
        if (meridiem.isEmpty()) {
            const QString n = QString(at(next)).remove(u'.');
            if (n == QLatin1String("am") || n == QLatin1String("pm")) {
                meridiem = n;
                ++next;
            }
        }
        meridiem.remove(u'.');
        bool oclock = false;
        if (at(next) == "o'clock" || at(next) == "oclock") {
            oclock = true;
            ++next;
        }
        // A bare number is a time only when it is plainly one.
        if (meridiem.isEmpty() && !colon && !oclock && !before(i, {"at", "by", "around", "till", "until"}))
            return -1;
        if (minute > 59)
            return -1;
        if (!meridiem.isEmpty()) {
            if (hour < 1 || hour > 12)
                return -1;
            t = {true, hour % 12 + (meridiem == QLatin1String("pm") ? 12 : 0), minute, true, false};
        } else if (hour > 12 && hour <= 23) {
            t = {true, hour, minute, true, false};
        } else if (hour == 0 && colon) {
            t = {true, 0, minute, true, false};
        } else if (hour >= 1 && hour <= 12) {
            t = {true, hour, minute, false, false};
        } else {
            return -1;
        }
        return next;
    }
};

QDate nextWithDay(const QDate& today, int day)
{
    QDate month(today.year(), today.month(), 1);
    for (int k = 0; k < 24; ++k, month = month.addMonths(1)) {
        const QDate d(month.year(), month.month(), day);
        if (d.isValid() && d >= today)
            return d;
    }
    return {};
}

QDate nextMonthDay(const QDate& today, int month, int day)
{
    for (int y = today.year(); y < today.year() + 9; ++y) {
        const QDate d(y, month, day);
        if (d.isValid() && d >= today)
            return d;
    }
    return {};
}

} // namespace

QDateTime civil(const QDate& date, const QTime& time, const QTimeZone& zone)
{
    const qint64 naive = QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
    const int before = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(naive - 43200, Qt::UTC));
    const int after = zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(naive + 43200, Qt::UTC));
    std::optional<qint64> best;
    for (int offset : {before, after}) {
        const qint64 instant = naive - offset;
        if (zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(instant, Qt::UTC)) == offset && (!best || instant < *best))
            best = instant;
    }
    // In a gap no reading fits: the offset before the change moves the time on by the gap.
    return QDateTime::fromSecsSinceEpoch(best.value_or(naive - before), zone);
}

std::optional<Found> firstDate(const QString& text, const QDateTime& now, const QTimeZone& zone)
{
    const std::vector<Word> words = wordsOf(text);
    Parser parser(words);
    const QDateTime local = now.toTimeZone(zone);
    const QDate today = local.date();

    for (int i = 0; i < int(words.size()); ++i) {
        Reading r;
        const auto end = parser.read(i, r);
        if (!end)
            continue;

        // The time of day.
        int hour = 12, minute = 0;
        bool timed = false;
        if (r.time.set) {
            timed = true;
            hour = r.time.hour;
            minute = r.time.minute;
            if (!r.time.meridiem) {
                const bool evening = r.period == Period::afternoon || r.period == Period::evening ||
                                     r.period == Period::night;
                if (r.period == Period::morning)
                    hour = hour % 12;
                else if (evening)
                    hour = hour % 12 + 12;
                else if (hour <= 6 || hour == 12)
                    hour = hour % 12 + 12;
            }
        } else if (r.period != Period::none) {
            timed = true;
            hour = r.period == Period::morning ? 9 : r.period == Period::afternoon ? 15 : r.period == Period::evening ? 19 : 21;
        }

        QDate day = today;
        switch (r.date.kind) {
        case DatePart::Kind::none: break;
        case DatePart::Kind::offset: day = today.addMonths(r.date.months).addDays(r.date.days); break;
        case DatePart::Kind::weekday: {
            int ahead = (r.date.weekday - today.dayOfWeek() + 7) % 7;
            if (ahead == 0) {
                const bool laterToday = timed && !r.date.next && !r.date.afterNext && !r.time.midnight &&
                                        civil(today, QTime(hour, minute), zone) > now;
                ahead = laterToday ? 0 : 7;
            }
            day = today.addDays(ahead + (r.date.afterNext ? 7 : 0));
            break;
        }
        case DatePart::Kind::dayOfMonth: day = nextWithDay(today, r.date.day); break;
        case DatePart::Kind::monthDay:
            day = r.date.year ? QDate(r.date.year, r.date.month, r.date.day)
                              : nextMonthDay(today, r.date.month, r.date.day);
            break;
        case DatePart::Kind::absolute: day = QDate(r.date.year, r.date.month, r.date.day); break;
        }
        if (!day.isValid())
            continue;
        if (r.time.midnight)
            day = day.addDays(1);

        Found f;
        f.location = words[size_t(i)].start;
        f.length = words[size_t(*end - 1)].end - f.location;
        f.date = civil(day, QTime(hour, minute), zone);
        f.timed = timed;
        f.dated = r.date.kind != DatePart::Kind::none;
        return f;
    }
    return std::nullopt;
}

} // namespace DateReader
