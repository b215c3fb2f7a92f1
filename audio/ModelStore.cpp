#include "audio/ModelStore.h"

#include "audio/AudioTables.h"
#include "foundation/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

namespace ModelStore {

namespace {

constexpr qint64 kSpaceMargin = 500'000'000;

bool fileExists(const QString& path) { return QFileInfo(path).isFile(); }

} // namespace

std::optional<qint64> availableBytes()
{
    QDir dir(Paths::support());
    while (!dir.exists()) {
        if (!dir.cdUp())
            return std::nullopt;
    }
    QStorageInfo storage(dir.absolutePath());
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    return storage.bytesAvailable();
}

QString Model::url() const
{
    if (bundled) {
        if (const auto shipped = Paths::bundledQuickModel())
            return *shipped;
    }
    return Paths::modelsDir() + QLatin1Char('/') + file;
}

const std::vector<Model>& models() { return AudioTables::models(); }

const Model& languageModel()
{
    static const Model model{
        QStringLiteral("qwen2.5-1.5b-instruct"),
        QStringLiteral("Language model"),
        QStringLiteral("Qwen2.5 1.5B Instruct, from the Qwen project (Apache 2.0), 1.12 GB. Runs on this computer."),
        std::nullopt,
        QStringLiteral("qwen2.5-1.5b-instruct-q4_k_m.gguf"),
        1'117'320'736,
        QStringLiteral("6a1a2eb6d15622bf3c96857206351ba97e1af16c30d7a74ee38970e434e9407e"),
        false,
        QStringLiteral(PELLIX_LANGUAGE_MODEL_URL),
    };
    return model;
}

const Model& model(const QString& id)
{
    for (const Model& m : models()) {
        if (m.id == id)
            return m;
    }
    return model(QStringLiteral("clear"));
}

QString detail(const Model& model)
{
    if (model.bundled && !Paths::bundledQuickModel())
        return QStringLiteral("Small and quick to download, so dictation works within a minute or two. Keeps working "
                              "if anything else is missing.");
    return model.detail;
}

bool anyOnDisk(const QString& chosen) { return fileExists(resolved(chosen).url()); }

const Model& resolved(const QString& id)
{
    const Model& chosen = model(id);
    if (fileExists(chosen.url()))
        return chosen;
    const Model& clear = model(QStringLiteral("clear"));
    if (fileExists(clear.url()))
        return clear;
    return model(QStringLiteral("quick"));
}

bool shipped(const Model& model) { return model.bundled && Paths::bundledQuickModel().has_value(); }

bool remove(const Model& model)
{
    if (model.bundled)
        return false;
    const QString path = model.url();
    if (!fileExists(path))
        return false;
    return QFile::remove(path);
}

std::optional<QString> spaceProblem(const Model& model) { return spaceProblem(model, availableBytes()); }

std::optional<QString> spaceProblem(const Model& model, std::optional<qint64> available)
{
    if (!available || *available >= model.bytes + kSpaceMargin)
        return std::nullopt;
    return QStringLiteral("This needs %1 and you have %2 free.").arg(byteCount(model.bytes), byteCount(*available));
}

QString byteCount(qint64 bytes)
{
    // Decimal units; whole kilobytes, one decimal for megabytes, two above.
    const QLocale locale;
    if (bytes < 1000)
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(locale.toString(bytes));
    static const char* const units[] = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1000.0;
    int unit = 0;
    while (value >= 1000.0 && unit < 4) {
        value /= 1000.0;
        ++unit;
    }
    const int decimals = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    QString number = locale.toString(value, 'f', decimals);
    // "900 MB" and "3.1 GB" rather than "900.0 MB" and "3.10 GB".
    if (decimals > 0) {
        const QChar zero = locale.zeroDigit().at(0);
        while (number.endsWith(zero))
            number.chop(1);
        if (number.endsWith(locale.decimalPoint()))
            number.chop(locale.decimalPoint().size());
    }
    return number + QLatin1Char(' ') + QLatin1String(units[unit]);
}

} // namespace ModelStore
