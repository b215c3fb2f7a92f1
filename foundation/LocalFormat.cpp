#include "foundation/LocalFormat.h"

#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cstring>
#include <map>
#include <mutex>

namespace {

icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString& text)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text.getBuffer()), text.length());
}

QString systemLocaleName()
{
    return QLocale::system().name();
}

} // namespace

struct LocalFormat::Impl {
    QString name;
    QTimeZone zone;
    icu::Locale locale;
    std::mutex lock;  // ICU format objects keep mutable calendars
    std::unique_ptr<icu::DateTimePatternGenerator> generator;
    std::map<std::pair<QString, bool>, std::unique_ptr<icu::SimpleDateFormat>> dates;
    std::unique_ptr<icu::DateFormat> relative; // medium date, short time, relative day names
    std::unique_ptr<icu::DateFormat> absolute; // the same without them
    std::unique_ptr<icu::NumberFormat> integers;
    std::unique_ptr<icu::NumberFormat> decimals;

    // The format for a skeleton, in the formatter's zone or in UTC (civil days).
    icu::SimpleDateFormat* dateFormat(const QString& skeleton, bool civil)
    {
        auto& slot = dates[{skeleton, civil}];
        if (slot)
            return slot.get();
        UErrorCode status = U_ZERO_ERROR;
        const icu::UnicodeString pattern = bestPattern(skeleton);
        auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        if (U_FAILURE(status))
            return nullptr;
        if (civil)
            format->adoptTimeZone(icu::TimeZone::createTimeZone(u"UTC"));
        else
            format->adoptTimeZone(icuZone());
        slot = std::move(format);
        return slot.get();
    }

    icu::UnicodeString bestPattern(const QString& skeleton)
    {
        UErrorCode status = U_ZERO_ERROR;
        if (!generator)
            generator.reset(icu::DateTimePatternGenerator::createInstance(locale, status));
        if (!generator || U_FAILURE(status))
            return toIcu(skeleton);
        status = U_ZERO_ERROR;
        icu::UnicodeString best = generator->getBestPattern(toIcu(skeleton), status);
        return U_FAILURE(status) ? toIcu(skeleton) : best;
    }

    icu::TimeZone* icuZone() const
    {
        if (zone.isValid() && zone.id() != "UTC") {
            icu::TimeZone* tz = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone.id().toStdString()));
            if (*tz != icu::TimeZone::getUnknown())
                return tz;
            delete tz;
            // A zone ICU does not know by name keeps its fixed offset.
            return new icu::SimpleTimeZone(zone.standardTimeOffset(QDateTime::currentDateTimeUtc()) * 1000,
                                           toIcu(QString::fromUtf8(zone.id())));
        }
        return icu::TimeZone::createTimeZone(u"UTC");
    }

    icu::DateFormat* mediumShort(bool relativeDays)
    {
        auto& slot = relativeDays ? relative : absolute;
        if (!slot) {
            slot.reset(icu::DateFormat::createDateTimeInstance(
                relativeDays ? icu::DateFormat::kMediumRelative : icu::DateFormat::kMedium, icu::DateFormat::kShort,
                locale));
            if (!slot)
                return nullptr;
            UErrorCode status = U_ZERO_ERROR;
            // Shown on its own, as a label ("Tomorrow" in English, "morgen" in German).
            slot->setContext(UDISPCTX_CAPITALIZATION_FOR_STANDALONE, status);
            slot->adoptTimeZone(icuZone());
        }
        return slot.get();
    }

    icu::NumberFormat* numberFormat(bool fraction)
    {
        auto& slot = fraction ? decimals : integers;
        if (!slot) {
            UErrorCode status = U_ZERO_ERROR;
            // The C locale's numbers are ungrouped; grouped like everywhere
            // else, a count reads the same in every view.
            const char* language = locale.getLanguage();
            const bool posix = std::strcmp(language, "c") == 0 || std::strcmp(language, "posix") == 0
                               || std::strcmp(locale.getName(), "en_US_POSIX") == 0;
            slot.reset(icu::NumberFormat::createInstance(posix ? icu::Locale::getEnglish() : locale, status));
            if (U_FAILURE(status))
                slot.reset();
            else
                slot->setGroupingUsed(true);
        }
        return slot.get();
    }
};

LocalFormat::LocalFormat(const QString& locale, const QTimeZone& zone)
    : d(std::make_unique<Impl>())
{
    d->name = locale.isEmpty() ? systemLocaleName() : locale;
    d->zone = zone;
    d->locale = icu::Locale::createCanonical(d->name.toUtf8().constData());
}

LocalFormat::~LocalFormat() = default;

const LocalFormat& LocalFormat::current()
{
    static const LocalFormat format;
    return format;
}

QString LocalFormat::locale() const
{
    return d->name;
}

QTimeZone LocalFormat::zone() const
{
    return d->zone;
}

QString LocalFormat::pattern(const QString& skeleton) const
{
    std::lock_guard guard(d->lock);
    return fromIcu(d->bestPattern(skeleton));
}

QString LocalFormat::date(const QDateTime& when, const QString& skeleton) const
{
    if (!when.isValid())
        return {};
    std::lock_guard guard(d->lock);
    icu::SimpleDateFormat* format = d->dateFormat(skeleton, false);
    if (!format)
        return {};
    icu::UnicodeString out;
    format->format(UDate(when.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString LocalFormat::day(const QDate& day, const QString& skeleton) const
{
    if (!day.isValid())
        return {};
    std::lock_guard guard(d->lock);
    icu::SimpleDateFormat* format = d->dateFormat(skeleton, true);
    if (!format)
        return {};
    // Noon UTC of that day, shown in UTC: the day never shifts.
    const QDateTime noon(day, QTime(12, 0), Qt::UTC);
    icu::UnicodeString out;
    format->format(UDate(noon.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString LocalFormat::relativeDateTime(const QDateTime& when, const QDateTime& now) const
{
    if (!when.isValid())
        return {};
    std::lock_guard guard(d->lock);
    icu::DateFormat* relative = d->mediumShort(true);
    icu::DateFormat* absolute = d->mediumShort(false);
    if (!relative || !absolute)
        return {};
    // ICU names days relative to the system clock's today. The moment moves
    // by as many civil days as the given now is away from that today, so the
    // day word follows the now handed in and the time of day stays.
    const QTimeZone zone = d->zone.isValid() ? d->zone : QTimeZone::utc();
    const QDateTime local = when.toTimeZone(zone);
    const qint64 shift = now.isValid()
        ? now.toTimeZone(zone).date().daysTo(QDateTime::currentDateTimeUtc().toTimeZone(zone).date())
        : 0;
    QDateTime moved(local.date().addDays(shift), local.time(), zone);
    if (!moved.isValid())
        moved = local.addDays(shift);
    icu::UnicodeString named;
    relative->format(UDate(moved.toMSecsSinceEpoch()), named);
    icu::UnicodeString plain;
    absolute->format(UDate(moved.toMSecsSinceEpoch()), plain);
    if (named != plain)
        return fromIcu(named);
    // No word for that day: the moment's own date.
    icu::UnicodeString out;
    absolute->format(UDate(when.toMSecsSinceEpoch()), out);
    return fromIcu(out);
}

QString LocalFormat::number(qint64 value) const
{
    std::lock_guard guard(d->lock);
    icu::NumberFormat* format = d->numberFormat(false);
    if (!format)
        return QString::number(value);
    format->setMaximumFractionDigits(0);
    icu::UnicodeString out;
    format->format(int64_t(value), out);
    return fromIcu(out);
}

QString LocalFormat::number(double value, int maxFraction) const
{
    std::lock_guard guard(d->lock);
    icu::NumberFormat* format = d->numberFormat(true);
    if (!format)
        return QString::number(value, 'f', maxFraction);
    format->setMinimumFractionDigits(0);
    format->setMaximumFractionDigits(std::max(0, maxFraction));
    icu::UnicodeString out;
    format->format(value, out);
    return fromIcu(out);
}
