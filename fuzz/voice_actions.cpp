// The voice-action parser and the date reader: a found date lies inside its
// text and is a real instant.
#include "Fuzz.h"

#include "actions/DateReader.h"
#include "actions/VoiceActionParser.h"

#include <QTimeZone>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QTimeZone zones[] = {QTimeZone(QByteArrayLiteral("Europe/Berlin")), QTimeZone::utc(),
                                      QTimeZone(QByteArrayLiteral("America/New_York")),
                                      QTimeZone(QByteArrayLiteral("Pacific/Chatham"))};
    FuzzInput in(data, size);
    const QTimeZone& zone = zones[in.number(4)];
    // Any day from 1900 to 2100, any minute.
    const qint64 minute = (qint64(in.byte()) << 16 | qint64(in.byte()) << 8 | in.byte()) * 60;
    const QDateTime now = QDateTime(QDate(1900 + in.number(200), 1 + in.number(12), 1 + in.number(28)), QTime(0, 0), zone)
                              .addSecs(minute % (24 * 3600));
    const QList<VoiceActions::Destination> destinations = {
        {QStringLiteral("team chat"), VoiceActions::Destination::Kind::webhook, QStringLiteral("https://example.invalid/hook")},
        {QStringLiteral("diary"), VoiceActions::Destination::Kind::shortcut, QStringLiteral("Diary")}};
    const QString text = in.rest();

    if (const auto found = DateReader::firstDate(text, now, zone)) {
        FUZZ_CHECK(inside(found->location, found->length, text.size()));
        FUZZ_CHECK(found->length > 0);
        FUZZ_CHECK(found->date.isValid());
    }
    VoiceActions::parseAnyKey(text, {}, destinations);
    VoiceActions::parseAnyKey(text, {QStringLiteral("computer")}, destinations);
    return 0;
}
