#include "settings_window/CorrectionsPanel.h"

#include "stats/WordStats.h"

#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace CorrectionsPanel {

QStringList words(const QString& vocabulary)
{
    // Comma, line feed, carriage return, vertical tab, form feed, next line,
    // line and paragraph separators.
    static const QRegularExpression breaks(QStringLiteral("[,\\n\\r\\x{000B}\\x{000C}\\x{0085}\\x{2028}\\x{2029}]"));
    QStringList out;
    for (const QString& piece : vocabulary.split(breaks)) {
        int start = 0;
        int end = int(piece.size());
        while (start < end && (piece[start] == QLatin1Char(' ') || piece[start] == QLatin1Char('\t')))
            ++start;
        while (end > start && (piece[end - 1] == QLatin1Char(' ') || piece[end - 1] == QLatin1Char('\t')))
            --end;
        if (end > start)
            out.push_back(piece.mid(start, end - start));
    }
    return out;
}

QString joined(const QStringList& list)
{
    return list.join(QStringLiteral(", "));
}

QStringList withWord(const QStringList& list, const QString& typed)
{
    QString word = typed.trimmed();
    if (word.isEmpty())
        return list;
    QStringList out = list;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].compare(word, Qt::CaseInsensitive) == 0) {
            word = out.takeAt(i);
            break;
        }
    }
    out.prepend(word);
    return out;
}

QStringList withoutWord(const QStringList& list, const QString& word)
{
    QStringList out = list;
    out.removeAll(word);
    return out;
}

QString countLine(int count)
{
    if (count == 0)
        return QStringLiteral("No words yet. Add the ones Pellix keeps getting wrong.");
    if (count == 1)
        return QStringLiteral("1 word. Room for plenty more.");
    if (count <= kUsedWords)
        return WordStats::number(count) + QStringLiteral(" words. Room for plenty more.");
    return WordStats::number(count) + QStringLiteral(" words. Only the first ") + WordStats::number(kUsedWords)
        + QStringLiteral(" are used. Remove the ones you need least.");
}

const QList<PauseRow>& pauseRows()
{
    static const QList<PauseRow> rows{
        {QStringLiteral("Pause between sentences"), QStringLiteral("How much silence means you’ve finished a thought."),
         {{QStringLiteral("Short"), QStringLiteral("0.4")},
          {QStringLiteral("Normal"), QStringLiteral("0.7")},
          {QStringLiteral("Long"), QStringLiteral("1.2")}},
         0.7, &Settings::Voice::segmentPause, true},
        {QStringLiteral("New paragraph after"), QStringLiteral("In a session, a silence this long starts a new paragraph."),
         {{QStringLiteral("Off"), QStringLiteral("0")},
          {QStringLiteral("2 seconds"), QStringLiteral("2")},
          {QStringLiteral("4 seconds"), QStringLiteral("4")}},
         0, &Settings::Voice::paragraphPause, false},
        {QStringLiteral("End a session after"), QStringLiteral("Only silence ends it. Keep talking and it stays open."),
         {{QStringLiteral("1 minute"), QStringLiteral("60")},
          {QStringLiteral("3 minutes"), QStringLiteral("180")},
          {QStringLiteral("10 minutes"), QStringLiteral("600")},
          {QStringLiteral("Never"), QStringLiteral("0")}},
         180, &Settings::Voice::sessionIdle, false},
        {QStringLiteral("“Scratch that” works for"), QStringLiteral("How long after speaking you can still take it back."),
         {{QStringLiteral("30 seconds"), QStringLiteral("30")},
          {QStringLiteral("90 seconds"), QStringLiteral("90")},
          {QStringLiteral("5 minutes"), QStringLiteral("300")},
          {QStringLiteral("No limit"), QStringLiteral("0")}},
         90, &Settings::Voice::undoWindow, false},
    };
    return rows;
}

QString selection(const PauseRow& row, const Settings& settings)
{
    const double value = settings.voice.*row.setting;
    if (!row.closest)
        return QString::number(std::trunc(value), 'f', 0);
    QString best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const PauseOption& option : row.options) {
        bool ok = false;
        double number = option.value.toDouble(&ok);
        if (!ok)
            number = 0;
        const double distance = std::abs(number - value);
        if (best.isNull() || distance < bestDistance) {
            best = option.value;
            bestDistance = distance;
        }
    }
    return best;
}

void pick(const PauseRow& row, Settings& settings, const QString& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    settings.voice.*row.setting = ok && std::isfinite(number) ? number : row.fallback;
}

} // namespace CorrectionsPanel
