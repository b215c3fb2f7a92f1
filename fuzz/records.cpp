// The small records of the support folder: the first byte picks one (its
// value modulo 8), the
// rest is its file. Whatever a reader accepts, the writer writes and the
// reader reads back unchanged (counts at the edges of 64 bits included),
// arithmetic on what was read never overflows, and the usage report names
// only listed applications.
#include "Fuzz.h"

#include "audio/ModelFiles.h"
#include "audio/Speed.h"
#include "firstrun/Agreement.h"
#include "foundation/Account.h"
#include "foundation/Analytics.h"
#include "foundation/MakerService.h"
#include "foundation/Meter.h"
#include "foundation/OwnerControls.h"
#include "foundation/Paths.h"
#include "platform/Crypto.h"
#include "platform/FakeScheduler.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QTemporaryDir* g_support = nullptr;
platform::FakeScheduler* g_clock = nullptr;
QByteArray g_privateKey;

void writeFile(const QString& name, const QByteArray& bytes)
{
    QFile file(Paths::support() + QLatin1Char('/') + name);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray readFile(const QString& name)
{
    QFile file(Paths::support() + QLatin1Char('/') + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void meter(const QByteArray& bytes)
{
    const auto totals = Meter::decode(bytes);
    if (!totals)
        return;
    const QByteArray written = Meter::encode(*totals);
    const auto back = Meter::decode(written);
    FUZZ_CHECK(back && *back == *totals);
    FUZZ_CHECK(Meter::encode(*back) == written);
    FUZZ_CHECK(Meter::merged(*totals, *totals) == *totals);
    // What recording does to figures read from a file.
    for (const qint64 n : {qint64(1), qint64(-1), totals->words})
        Meter::sum(Meter::sum(totals->words, n), totals->dictations);
}

void stats(const QByteArray& bytes)
{
    const auto counts = Analytics::decode(bytes);
    if (!counts)
        return;
    const QByteArray written = Analytics::encode(*counts);
    const auto back = Analytics::decode(written);
    FUZZ_CHECK(back && *back == *counts);
    FUZZ_CHECK(Analytics::encode(*back) == written);
    // The report grows from nothing and from every baseline a file can hold.
    for (const UsageBaseline& before : {UsageBaseline::zero(), UsageBaseline::of(*counts)}) {
        const auto report = Account::growth(*counts, before);
        if (!report)
            continue;
        FUZZ_CHECK(report->value(QLatin1String("dictations")).toInteger(-1) >= 1);
        const QJsonObject apps = report->value(QLatin1String("apps")).toObject();
        for (auto it = apps.begin(); it != apps.end(); ++it) {
            FUZZ_CHECK(it.key() == QLatin1String("other") || Analytics::allowSet().contains(it.key()));
            FUZZ_CHECK(it.value().toInteger(-1) > 0);
        }
    }
    FUZZ_CHECK(!Account::growth(*counts, UsageBaseline::of(*counts)));
}

void usageSent(const QByteArray& bytes)
{
    writeFile(QStringLiteral("usage-sent.json"), bytes);
    const auto baseline = UsageBaseline::read();
    if (!baseline)
        return;
    UsageBaseline::save(*baseline);
    const QByteArray written = readFile(QStringLiteral("usage-sent.json"));
    const auto back = UsageBaseline::read();
    FUZZ_CHECK(back);
    FUZZ_CHECK(back->dictations == baseline->dictations && back->words == baseline->words);
    FUZZ_CHECK(back->apps == baseline->apps && back->features == baseline->features);
    FUZZ_CHECK(back->since == baseline->since);
    FUZZ_CHECK(back->seconds == baseline->seconds);
    UsageBaseline::save(*back);
    FUZZ_CHECK(readFile(QStringLiteral("usage-sent.json")) == written);
}

void agreement(const QByteArray& bytes)
{
    const auto record = Agreement::decodeRecord(bytes);
    if (!record)
        return;
    const QByteArray written = Agreement::encodeRecord(*record);
    const auto back = Agreement::decodeRecord(written);
    FUZZ_CHECK(back && back->current == record->current && back->history == record->history);
    FUZZ_CHECK(Agreement::encodeRecord(*back) == written);
}

// The signed envelope of the owner controls: any payload, signed with the
// fuzz key, is accepted exactly when it parses, and then reads back from
// "controls.json" as the controls in force. Raw bytes as that file are
// never taken without a good signature.
void controls(const QByteArray& bytes)
{
    OwnerControls::resetForTesting();
    writeFile(QStringLiteral("controls.json"), bytes);
    FUZZ_CHECK(!OwnerControls::load()); // no input holds a signature by this run's new key

    QFile::remove(Paths::support() + QStringLiteral("/controls.json"));
    OwnerControls::resetForTesting();
    const QString payload = QString::fromUtf8(bytes);
    const QString signature = QString::fromLatin1(
        platform::crypto::ed25519Sign(g_privateKey, payload.toUtf8()).toBase64());
    const auto parsed = OwnerControls::parse(payload);
    const bool accepted = OwnerControls::ingest(payload, signature);
    FUZZ_CHECK(accepted == parsed.has_value());
    if (!accepted)
        return;
    FUZZ_CHECK(OwnerControls::current() == *parsed);
    OwnerControls::resetForTesting();
    const auto loaded = OwnerControls::load();
    FUZZ_CHECK(loaded && *loaded == *parsed);
    // A wrong signature is never taken.
    FUZZ_CHECK(!OwnerControls::ingest(payload + QLatin1Char(' '), signature));
}

// speed.json: whatever it held, appending keeps it a record of whole
// numbers, the newest time last and at most thirty per model.
void speed(const QByteArray& bytes)
{
    writeFile(QStringLiteral("speed.json"), bytes);
    Speed::record(QStringLiteral("ggml-base.en.bin"), 1234);
    g_clock->runPending();
    const QJsonDocument doc = QJsonDocument::fromJson(readFile(QStringLiteral("speed.json")));
    FUZZ_CHECK(doc.isObject());
    const QJsonObject after = doc.object();
    const QJsonArray times = after.value(QLatin1String("ggml-base.en.bin")).toArray();
    FUZZ_CHECK(!times.isEmpty() && times.size() <= 30 && times.last().toInteger(-1) == 1234);
    const QJsonObject before = QJsonDocument::fromJson(bytes).object();
    for (auto it = after.begin(); it != after.end(); ++it) {
        FUZZ_CHECK(it->isArray());
        if (it.key() != QLatin1String("ggml-base.en.bin"))
            FUZZ_CHECK(before.value(it.key()) == *it);
    }
}

// model-digests.json: whatever it holds, a file's digest is its own (the
// record never names this file's version), and the record is written back
// in a form that reads again.
void modelDigests(const QByteArray& bytes)
{
    writeFile(QStringLiteral("model-digests.json"), bytes);
    ModelFiles::resetForTesting();
    const QString model = Paths::support() + QStringLiteral("/model.bin");
    writeFile(QStringLiteral("model.bin"), "weights");
    const QString sha = QString::fromLatin1(platform::crypto::sha256("weights").toHex());
    FUZZ_CHECK(ModelFiles::digestMatches(model, sha));
    ModelFiles::resetForTesting();
    FUZZ_CHECK(ModelFiles::digestMatches(model, sha));
    FUZZ_CHECK(QJsonDocument::fromJson(readFile(QStringLiteral("model-digests.json"))).isObject());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_support = new QTemporaryDir;
    Paths::setSupportForTesting(g_support->path());
    g_clock = new platform::FakeScheduler(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    platform::Scheduler::install(g_clock);
    const auto keys = platform::crypto::ed25519Generate();
    g_privateKey = keys.privateKey;
    MakerService::setForTesting(QStringLiteral("https://service.invalid"), QString::fromLatin1(keys.publicKey.toBase64()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Each input starts from a support folder holding only its own file.
    QDir(g_support->path()).removeRecursively();
    QDir().mkpath(g_support->path());
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 8) {
    case 0: meter(bytes); break;
    case 1: stats(bytes); break;
    case 2: usageSent(bytes); break;
    case 3: agreement(bytes); break;
    case 4: controls(bytes); break;
    case 5: speed(bytes); break;
    default: modelDigests(bytes); break;
    }
    return 0;
}
