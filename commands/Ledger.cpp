#include "commands/Ledger.h"

#include "platform/Scheduler.h"

#include <QTextBoundaryFinder>

namespace {

QDateTime now()
{
    return platform::Scheduler::shared().now();
}

QString nfc(const QString& s)
{
    return s.normalized(QString::NormalizationForm_C);
}

// Where the run starts when the text before the caret ends with it. The
// field may store its characters composed or decomposed, whatever form the
// run was typed in: the two are compared composed, and the start is found in
// the field's own units, on a character boundary, so an edit of the range
// reaches exactly the run and nothing before it.
class CaretSuffix {
public:
    explicit CaretSuffix(const QString& before) : before_(before), finder_(QTextBoundaryFinder::Grapheme, before_)
    {
        finder_.toEnd();
        starts_.append({int(before_.size()), 0});
    }

    // The field position where the last `composedLength` units (composed)
    // begin, or nullopt when no character boundary lies there.
    std::optional<int> start(int composedLength)
    {
        while (starts_.last().second < composedLength) {
            const qsizetype p = finder_.toPreviousBoundary();
            if (p < 0)
                return std::nullopt;
            const int from = starts_.last().first;
            const int units = int(nfc(before_.mid(p, from - p)).size());
            starts_.append({int(p), starts_.last().second + units});
        }
        for (const auto& [position, length] : starts_)
            if (length == composedLength)
                return position;
        return std::nullopt;
    }

    QString composedFrom(int position) const { return nfc(before_.mid(position)); }

private:
    QString before_;
    QTextBoundaryFinder finder_;
    QList<std::pair<int, int>> starts_;  // (field position, composed length after it), caret first
};

} // namespace

QString Ledger::Refusal::brief() const
{
    switch (kind) {
    case Kind::focusMoved: return QStringLiteral("You\u2019ve moved to %1, so nothing was deleted").arg(app);
    case Kind::cantRead: return QStringLiteral("%1 can\u2019t be edited. Try \u201CPellix, undo that\u201D.").arg(app);
    case Kind::nothingToUndo: return QStringLiteral("Nothing to undo");
    case Kind::tooOld: return QStringLiteral("That was too long ago to change");
    case Kind::textChanged: return QStringLiteral("The text has changed, so nothing was deleted");
    case Kind::secureField: return QStringLiteral("Password field. Pellix won\u2019t touch it.");
    case Kind::noAnswer: return QStringLiteral("%1 didn\u2019t answer, so nothing was changed.").arg(app);
    }
    return {};
}

Ledger::Ledger(std::shared_ptr<TextContextReading> platform) : platform_(std::move(platform)) {}

bool Ledger::tooOld(const Entry& e) const
{
    return freshness > 0 && e.at.msecsTo(now()) > freshness * 1000.0;
}

void Ledger::record(const QString& text)
{
    if (text.isEmpty()) {
        entry.reset();
        return;
    }
    const auto front = platform_->frontmostApp();
    if (!front) {
        entry.reset();
        return;
    }
    const bool continues = entry && entry->app.id == front->id && entry->untouched && !tooOld(*entry);
    if (continues) {
        entry->chunks.append(text);
        if (entry->chunks.size() > maxChunks)
            entry->chunks = entry->chunks.mid(entry->chunks.size() - maxChunks);
        entry->app = *front;
        entry->at = now();
        entry->untouched = true;
    } else {
        entry = Entry{{text}, *front, now(), true};
    }
}

Ledger::Answer Ledger::blindOr(const Refusal& refusal, const std::optional<TextContext>& context,
                               const AppRef& front) const
{
    if (!entry->untouched)
        return refusal;
    Target t;
    if (context) {
        t.context = *context;
    } else {
        t.context.app = front;
        t.context.capability = TextCapability::typingOnly;
    }
    t.text = entry->chunks.join(QString());
    t.lastPaste = entry->chunks.isEmpty() ? t.text : entry->chunks.last();
    t.blind = true;
    return t;
}

std::optional<Ledger::Refusal> Ledger::refusalBeforeReading() const
{
    if (!entry || entry->chunks.join(QString()).isEmpty())
        return Refusal::of(Refusal::Kind::nothingToUndo);
    const auto front = platform_->frontmostApp();
    if (!front)
        return Refusal::focusMoved(QStringLiteral("another app"));
    if (front->id != entry->app.id)
        return Refusal::focusMoved(front->name);
    if (tooOld(*entry))
        return Refusal::of(Refusal::Kind::tooOld);
    return std::nullopt;
}

Ledger::Answer Ledger::resolve()
{
    if (const auto refusal = refusalBeforeReading())
        return *refusal;
    return resolve(platform_->focusedContext());
}

Ledger::Answer Ledger::resolve(const std::optional<TextContext>& context)
{
    if (const auto refusal = refusalBeforeReading())
        return *refusal;
    const auto front = platform_->frontmostApp();
    if (!front)
        return Refusal::focusMoved(QStringLiteral("another app"));
    if (!context)
        return blindOr(Refusal::cantRead(front->name), std::nullopt, *front);
    // Read for another application than the one in front now.
    if (context->app.id != front->id)
        return Refusal::focusMoved(front->name);
    // A program that did not answer may hold anything, even a password field.
    if (!context->answered)
        return Refusal::noAnswer(front->name);
    if (context->isSecure)
        return Refusal::of(Refusal::Kind::secureField);
    if (!context->handle || context->capability == TextCapability::typingOnly)
        return blindOr(Refusal::cantRead(front->name), context, *front);

    // The field reads: the run is where it reads, or the text changed.
    const int caret = context->caret;
    if (caret < 0 || context->value.size() < caret)
        return Refusal::of(Refusal::Kind::textChanged);

    CaretSuffix before(context->value.left(caret));
    const QStringList chunks = entry->chunks;
    for (int i = 0; i < chunks.size(); ++i) {
        const QString typed = chunks.mid(i).join(QString());
        const QString composed = nfc(typed);
        if (composed.isEmpty())
            continue;
        const auto start = before.start(int(composed.size()));
        if (!start || before.composedFrom(*start) != composed)
            continue;
        if (i > 0)
            entry->chunks = chunks.mid(i);
        Target t;
        t.context = *context;
        t.range = TextRange{*start, caret - *start};
        t.text = typed;
        t.lastPaste = entry->chunks.last();
        return t;
    }
    return Refusal::of(Refusal::Kind::textChanged);
}

void Ledger::shrink(const QString& text)
{
    if (!entry)
        return;
    if (text.isEmpty()) {
        entry.reset();
        return;
    }
    QStringList kept;
    qsizetype offset = 0;
    for (int i = 0; i + 1 < entry->chunks.size(); ++i) {
        const QString& chunk = entry->chunks[i];
        if (offset + chunk.size() > text.size() || QStringView(text).mid(offset, chunk.size()) != chunk)
            break;
        kept.append(chunk);
        offset += chunk.size();
    }
    if (offset < text.size())
        kept.append(text.mid(offset));
    entry->chunks = kept;
}

void Ledger::invalidateIfFocusChanged()
{
    if (!entry)
        return;
    const auto front = platform_->frontmostApp();
    if (!front || front->id != entry->app.id)
        entry.reset();
}
