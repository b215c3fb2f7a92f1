#include "commands/CommandRunner.h"

#include "commands/FormatSupport.h"
#include "commands/TextOps.h"
#include "foundation/Analytics.h"
#include "foundation/KeyCodes.h"
#include "foundation/Paste.h"
#include "platform/Desktop.h"

#include <QTextBoundaryFinder>

#include <algorithm>

using VoiceCommands::Command;
using VoiceCommands::Item;

namespace {

bool hasWords(const QString& pending)
{
    return !pending.trimmed().isEmpty();
}

int paragraphCount(const QString& text)
{
    int n = 0;
    for (const QString& piece : text.split(u'\n')) {
        bool blank = true;
        for (QChar c : piece)
            blank = blank && (c == u' ' || c == u'\t');
        if (!blank)
            ++n;
    }
    return n;
}

} // namespace

QString CommandRunner::recased(VoiceCommands::Case c, const QString& s)
{
    switch (c) {
    case VoiceCommands::Case::title: return TextOps::capitalisingWords(s);
    case VoiceCommands::Case::upper: return s.toUpper();
    case VoiceCommands::Case::lower: return s.toLower();
    case VoiceCommands::Case::sentence: return TextOps::sentenceCased(s);
    }
    return s;
}

QList<CommandRunner::Step> CommandRunner::plan(const QList<Item>& items)
{
    QList<Step> steps;
    QString pending;
    auto flush = [&] {
        const QString t = TextOps::tidy(pending);
        if (!t.isEmpty())
            steps << Step::paste(TextOps::readyForMore(t));
        pending.clear();
    };
    auto append = [&](const QString& s) {
        if (pending.isEmpty())
            pending = s;
        else if (pending.endsWith(u'\n'))
            pending += s;
        else
            pending += u' ' + s;
    };

    using K = Command::Kind;
    for (const Item& item : items) {
        if (item.kind == Item::Kind::text) {
            append(item.text);
            continue;
        }
        const Command& c = item.command;
        switch (c.kind) {
        case K::snippet: append(c.text); break;
        case K::deleteWords:
            if (hasWords(pending))
                pending = TextOps::removingLastWords(pending, c.count);
            else
                steps << Step::run(c);
            break;
        case K::deleteSentences:
            if (hasWords(pending))
                pending = TextOps::removingLastSentences(pending, c.count);
            else
                steps << Step::run(c);
            break;
        case K::deleteParagraphs:
            if (hasWords(pending) && paragraphCount(pending) >= c.count + 1) {
                pending = TextOps::removingLastParagraphs(pending, c.count);
            } else {
                flush();
                steps << Step::run(c);
            }
            break;
        case K::recase:
            if (hasWords(pending) && TextOps::fits(c.scope, pending)) {
                const auto r = TextOps::span(c.scope, pending, pending);
                pending.replace(r.location, r.length, recased(c.letterCase, pending.mid(r.location, r.length)));
            } else {
                flush();
                steps << Step::run(c);
            }
            break;
        case K::scratchThat:
            if (hasWords(pending))
                pending.clear();
            else
                steps << Step::run(c);
            break;
        case K::newLine: pending += u'\n'; break;
        case K::newParagraph: pending += QStringLiteral("\n\n"); break;
        default:
            flush();
            steps << Step::run(c);
            break;
        }
    }
    flush();
    return steps;
}

// ---- Running ----------------------------------------------------------------

namespace {

QString countMessage(int n, const char* one, const char* many)
{
    return n == 1 ? QString::fromLatin1(one) : QString::number(n) + QLatin1String(many);
}

QString styleName(VoiceCommands::Style style)
{
    QString name = VoiceCommands::rawValue(style);
    name[0] = name[0].toUpper();
    return name;
}

int styleKey(VoiceCommands::Style style)
{
    switch (style) {
    case VoiceCommands::Style::bold: return KeyCodes::B;
    case VoiceCommands::Style::italic: return KeyCodes::I;
    case VoiceCommands::Style::underline: return KeyCodes::U;
    }
    return KeyCodes::B;
}

// Where each character (grapheme cluster) of the text starts, and its end.
QList<int> characterBounds(const QString& text)
{
    QList<int> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = finder.toNextBoundary(); p > 0; p = finder.toNextBoundary())
        bounds << int(p);
    return bounds;
}

// The field's range for a piece of the run given in the run as typed. The
// field may hold the run's characters composed differently from how they
// were typed, so the piece's ends are carried over by counting characters.
TextRange inField(const Ledger::Target& target, TextOps::Range piece)
{
    const QString held = target.context.value.mid(target.range.location, target.range.length);
    if (held == target.text)
        return {target.range.location + piece.location, piece.length};
    const QList<int> bounds = characterBounds(held);
    const auto at = [&](int typed) {
        const int n = int(characterBounds(target.text.left(typed)).size()) - 1;
        return target.range.location + bounds[std::min(n, int(bounds.size()) - 1)];
    };
    const int start = at(piece.location);
    return {start, at(piece.location + piece.length) - start};
}

QString refusalLine(Ledger::Refusal::Kind kind)
{
    using K = Ledger::Refusal::Kind;
    switch (kind) {
    case K::focusMoved: return QStringLiteral("You've moved to another app. I won't delete there.");
    case K::cantRead: return QStringLiteral("I can't edit text here. Try undo.");
    case K::nothingToUndo: return QStringLiteral("Nothing to undo.");
    case K::tooOld: return QStringLiteral("That was too long ago.");
    case K::textChanged: return QStringLiteral("The text changed. I won't delete it.");
    case K::secureField: return QStringLiteral("That's a password field. I won't touch it.");
    case K::noAnswer: return QStringLiteral("That app didn't answer, so nothing was changed.");
    }
    return {};
}

} // namespace

CommandRunner::CommandRunner(Ledger& ledger, Feedback& feedback, Platform platform, platform::Scheduler& scheduler)
    : ledger(ledger), feedback(feedback), platform(std::move(platform)), scheduler_(scheduler),
      worker_(scheduler.makeQueue(QStringLiteral("pellix.delivery"))), self_(std::make_shared<CommandRunner*>(this))
{
}

CommandRunner::~CommandRunner()
{
    *self_ = nullptr;
}

bool CommandRunner::run(const QList<Step>& steps)
{
    if (steps.isEmpty())
        return false;
    queue_ += steps;
    pump();
    return true;
}

std::optional<QString> CommandRunner::takeUntyped()
{
    const QString text = untyped_.join(QString()).trimmed();
    untyped_.clear();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void CommandRunner::pump()
{
    if (pumping_)
        return;
    pumping_ = true;
    while (!waiting_ && !queue_.isEmpty()) {
        const Step step = queue_.takeFirst();
        pasted_ = false;
        if (step.kind == Step::Kind::paste)
            pasteStep(step.text);
        else
            perform(step.command);
        if (pasted_ && !waiting_)
            waitFor([](std::function<void()> resume) { Paste::whenLanded(std::move(resume)); });
    }
    pumping_ = false;
}

void CommandRunner::waitFor(std::function<void(std::function<void()>)> gate)
{
    waiting_ = true;
    std::weak_ptr<CommandRunner*> weak = self_;
    gate([weak] {
        auto self = weak.lock();
        if (!self || !*self)
            return;
        (*self)->waiting_ = false;
        (*self)->pump();
    });
}

void CommandRunner::resume(const std::weak_ptr<CommandRunner*>& weak, const std::function<void(CommandRunner&)>& then)
{
    auto self = weak.lock();
    if (!self || !*self)
        return;
    CommandRunner& runner = **self;
    runner.waiting_ = false;
    then(runner);
    if (runner.waiting_)
        return; // the step goes on
    if (runner.pasted_)
        runner.waitFor([](std::function<void()> resume) { Paste::whenLanded(std::move(resume)); });
    else
        runner.pump();
}

template <typename T>
void CommandRunner::offMain(std::function<T()> work, std::function<void(CommandRunner&, T)> then)
{
    waiting_ = true;
    std::weak_ptr<CommandRunner*> weak = self_;
    platform::Scheduler* scheduler = &scheduler_;
    // The job holds its queue, so a runner going away never waits for a
    // program that is slow to answer.
    worker_->async([queue = worker_, weak, scheduler, work = std::move(work), then = std::move(then)] {
        auto value = std::make_shared<T>(work());
        scheduler->onMain([weak, value, then] { resume(weak, [&](CommandRunner& r) { then(r, std::move(*value)); }); });
    });
}

void CommandRunner::later(double seconds, std::function<void(CommandRunner&)> then)
{
    waiting_ = true;
    std::weak_ptr<CommandRunner*> weak = self_;
    scheduler_.after(seconds, [weak, then = std::move(then)] { resume(weak, then); });
}

void CommandRunner::readField(bool evenIfRefused, std::function<void(CommandRunner&, const Ledger::Answer&,
                                                                     const std::optional<TextContext>&)> then)
{
    if (const auto refusal = ledger.refusalBeforeReading(); refusal && !evenIfRefused) {
        then(*this, *refusal, std::nullopt);
        return;
    }
    const auto front = platform.context->frontmostApp();
    auto reader = platform.context;
    offMain<std::optional<TextContext>>([reader, front] { return reader->focusedContextOf(front); },
                                        [then](CommandRunner& r, std::optional<TextContext> context) {
                                            then(r, r.ledger.resolve(context), context);
                                        });
}

// ---- Delivery -------------------------------------------------------------

void CommandRunner::pasteStep(const QString& text)
{
    // What the field is, asked off the main thread for as long as its
    // program needs; the paste itself (the clipboard) is the main thread's.
    const auto front = platform.context->frontmostApp();
    const qint64 pid = front ? front->id : 0;
    const QString app = front ? front->name : QStringLiteral("This app");
    auto* workspace = platform::Desktop::shared().workspace;
    const quint64 window = workspace ? workspace->frontmost().window : 0;
    offMain<platform::FocusedField>([pid] { return AXText::focusedField(pid, false); },
                                    [text, app, window](CommandRunner& r, platform::FocusedField field) {
                                        PasteField target = PasteField::of(field);
                                        target.window = window;
                                        r.pasteAfterEarlier(text, target, app);
                                    });
}

void CommandRunner::pasteAfterEarlier(const QString& text, const PasteField& field, const QString& app)
{
    // The program of an earlier paste that answers now but has not taken
    // its text yet may just be getting to its chord: it has a moment before
    // these words take the clipboard from it.
    if (!Paste::owed() || !field.answered) {
        delivered(text, paste(text, field), field, app);
        return;
    }
    waiting_ = true;
    std::weak_ptr<CommandRunner*> weak = self_;
    Paste::whenTaken(Paste::kLandBound, [weak, text, field, app] {
        resume(weak, [&](CommandRunner& r) { r.delivered(text, r.paste(text, field), field, app); });
    });
}

void CommandRunner::delivered(const QString& text, PasteOutcome outcome, const PasteField& field, const QString& app)
{
    if (outcome == PasteOutcome::pasted) {
        ledger.record(text);
        return;
    }
    // Not typed: kept so the end of the session hands it back.
    untyped_ << text;
    // Held words reached neither the field nor the clipboard, and the line
    // before may still land: what the ledger knows of it stays.
    const bool held = outcome == PasteOutcome::held;
    if (!held)
        ledger.entry.reset();
    // A password field is never typed into; that is not a missing permission.
    if (field.answered && field.secure) {
        passwordField();
        return;
    }
    if (held) {
        const QString waitingFor = Paste::owedTo().isEmpty() ? app : Paste::owedTo();
        feedback.refuse(waitingFor + QStringLiteral(" hasn’t taken the line before yet, so nothing was typed. "
                                                    "Your words will be handed back."),
                        QStringLiteral("Nothing was typed. Your words will be handed back."));
        return;
    }
    if (outcome == PasteOutcome::unanswered) {
        feedback.refuse(app + QStringLiteral(" didn’t answer, so nothing was typed. Your words are on the clipboard."),
                        QStringLiteral("Your words are on the clipboard. I couldn’t type into this window."));
        return;
    }
    if (outcome == PasteOutcome::focusMoved) {
        feedback.refuse(QStringLiteral("You moved to another window, so nothing was typed. Your words are on the clipboard."),
                        QStringLiteral("Your words are on the clipboard. You moved to another window."));
        return;
    }
    if (warnedClipboardOnly)
        return;
    warnedClipboardOnly = true;
    if (outcome == PasteOutcome::keysRefused || outcome == PasteOutcome::noTextField
        || outcome == PasteOutcome::noPasteKey)
        feedback.refuse(QStringLiteral("Couldn’t type into this window. Your words are on the clipboard."),
                        QStringLiteral("Your words are on the clipboard. I couldn’t type into this window."));
    else
        feedback.refuse(QStringLiteral("Accessibility is off. Your words are on the clipboard."),
                        QStringLiteral("Your words are on the clipboard. Turn on Accessibility so I can type."));
}

PasteOutcome CommandRunner::paste(const QString& text, const PasteField& field)
{
    const PasteOutcome outcome = Paste::atCursor(text, field);
    pasted_ = pasted_ || outcome == PasteOutcome::pasted;
    return outcome;
}

// ---- Commands -------------------------------------------------------------

void CommandRunner::perform(const VoiceCommands::Command& c)
{
    using K = VoiceCommands::Command::Kind;
    switch (c.kind) {
    case K::deleteWords: deletion(c, Unit::words); break;
    case K::deleteSentences: deletion(c, Unit::sentences); break;
    case K::deleteParagraphs: deletion(c, Unit::paragraphs); break;
    case K::recase: {
        static const char* messages[] = {"Capitalised", "In capitals", "Lowercased", "Sentence case"};
        edit(
            [c](const QString& text, const QString& lastPaste) {
                const auto r = TextOps::span(c.scope, text, lastPaste);
                QString out = text;
                out.replace(r.location, r.length, recased(c.letterCase, text.mid(r.location, r.length)));
                return out;
            },
            QString::fromLatin1(messages[int(c.letterCase)]));
        break;
    }
    case K::style: format(c.style, c.scope); break;
    case K::correct: correct(c.from, c.to); break;
    case K::select: select(c.scope); break;
    case K::scratchThat:
        edit(
            [](const QString& text, const QString& lastPaste) {
                return text.size() < lastPaste.size() ? QString() : text.left(text.size() - lastPaste.size());
            },
            QStringLiteral("Removed"));
        break;
    case K::undo: undoOrRedo(false); break;
    case K::redo: undoOrRedo(true); break;
    case K::stopListening: onStopListening(); break;
    case K::whatCanISay: onShowCommands(); break;
    case K::lock:
    case K::unlock:
    case K::pasteHere:
    case K::newLine:
    case K::newParagraph:
    case K::snippet: break;
    }
}

void CommandRunner::deletion(const VoiceCommands::Command& c, Unit unit)
{
    const int n = c.count;
    std::function<QString(const QString&)> transform;
    QString message;
    switch (unit) {
    case Unit::words:
        transform = [n](const QString& t) { return TextOps::removingLastWords(t, n); };
        message = countMessage(n, "Word removed", " words removed");
        break;
    case Unit::sentences:
        transform = [n](const QString& t) { return TextOps::removingLastSentences(t, n); };
        message = countMessage(n, "Sentence removed", " sentences removed");
        break;
    case Unit::paragraphs:
        transform = [n](const QString& t) { return TextOps::removingLastParagraphs(t, n); };
        message = countMessage(n, "Paragraph removed", " paragraphs removed");
        break;
    }
    // The field is read once, for the run or for the text before the caret.
    readField(true, [transform, unit, n, message](CommandRunner& r, const Ledger::Answer& answer,
                                                  const std::optional<TextContext>& context) {
        if (const auto* refusal = std::get_if<Ledger::Refusal>(&answer)) {
            if (refusal->kind == Ledger::Refusal::Kind::secureField)
                r.passwordField();
            else
                r.editAtCursor(transform, unit, n, message, context);
            return;
        }
        r.edit([transform](const QString& text, const QString&) { return transform(text); }, message, answer);
    });
}

void CommandRunner::edit(const Transform& transform, const QString& confirming)
{
    readField(false, [transform, confirming](CommandRunner& r, const Ledger::Answer& answer,
                                             const std::optional<TextContext>&) {
        r.edit(transform, confirming, answer);
    });
}

void CommandRunner::edit(const Transform& transform, const QString& confirming, const Ledger::Answer& answer)
{
    if (const auto* refusal = std::get_if<Ledger::Refusal>(&answer)) {
        refuse(*refusal);
        return;
    }
    const auto& target = std::get<Ledger::Target>(answer);
    rewrite(transform(target.text, target.lastPaste), target, [confirming](CommandRunner& r) { r.done(confirming); });
}

void CommandRunner::rewrite(const QString& changed, const Ledger::Target& target,
                            std::function<void(CommandRunner&)> confirm)
{
    write(changed, target, [changed, confirm, app = target.context.app.name](CommandRunner& r, platform::Edit edit) {
        if (edit.kind == platform::Edit::Kind::unanswered) {
            r.noAnswer(app);
            return;
        }
        if (!edit) {
            r.cannotEdit(app);
            return;
        }
        r.ledger.shrink(changed);
        confirm(r);
    });
}

void CommandRunner::write(const QString& text, const Ledger::Target& over,
                          std::function<void(CommandRunner&, platform::Edit)> then)
{
    if (!over.blind) {
        auto change = TextOps::minimalChange(over.text, text);
        if (change.range.length == 0 && change.replacement.isEmpty()) {
            then(*this, platform::Edit::of(true));
            return;
        }
        // The field may hold the run composed differently from how it was
        // typed; offsets into the typed text would then miss the run's edges,
        // so the whole run is replaced instead.
        const int held = over.range.length;
        if (QStringView(over.context.value).mid(over.range.location, held) != over.text)
            change = {{0, held}, text};
        if (!over.context.handle) {
            then(*this, {});
            return;
        }
        const TextRange range{over.range.location + change.range.location, change.range.length};
        const TextRange caret{over.range.location + int(text.size()), 0};
        // The edit runs to its end, however long the program takes; only its
        // real outcome reaches the ledger.
        offMain<Edited>(editing(over.context, range, change.replacement, caret), [then](CommandRunner& r, Edited e) {
            r.afterEditing(e);
            then(r, e.edit);
        });
        return;
    }
    // Blind: the caret is still where the program left it, after the run.
    const QList<int> old = characterBounds(over.text);
    const QList<int> now = characterBounds(text);
    int k = 0;
    while (k + 1 < old.size() && k + 1 < now.size() && old[k + 1] == now[k + 1] &&
           QStringView(over.text).left(old[k + 1]) == QStringView(text).left(now[k + 1]))
        ++k;
    const int extra = int(old.size()) - 1 - k;
    if (extra > 0)
        platform.keys->deleteBackward(extra);
    const QString rest = text.mid(now[k]);
    // The ledger answered blind only for a program that answered, about a
    // field that is no password field.
    const bool ok = rest.isEmpty() || paste(rest, PasteField{}) == PasteOutcome::pasted;
    if (!ok)
        mayHaveMovedTheCaret();
    then(*this, platform::Edit::of(ok));
}

std::function<CommandRunner::Edited()> CommandRunner::editing(const TextContext& context, TextRange range,
                                                              const QString& replacement, TextRange caret) const
{
    return [editor = platform.editor, context, range, replacement, caret] {
        Edited e{AXText::replace(context.handle, range, replacement), false};
        if (e.edit)
            e.caretBack = editor->select(caret, context);
        return e;
    };
}

void CommandRunner::afterEditing(const Edited& e)
{
    // A program that never answered was never asked to change anything.
    if (e.edit.kind != platform::Edit::Kind::unanswered && !e.caretBack)
        mayHaveMovedTheCaret();
}

void CommandRunner::mayHaveMovedTheCaret()
{
    // Keys typed blind later would no longer know where they land.
    if (ledger.entry)
        ledger.entry->untouched = false;
}

void CommandRunner::editAtCursor(const std::function<QString(const QString&)>& transform, Unit unit, int count,
                                 const QString& confirming, const std::optional<TextContext>& context)
{
    if (context && !context->answered) {
        noAnswer(context->app.name);
        return;
    }
    if (context && context->isSecure) {
        passwordField();
        return;
    }
    if (context && context->handle && context->capability != TextCapability::typingOnly) {
        const QString& value = context->value;
        const int c = std::clamp(context->caret, 0, int(value.size()));
        const QString before = value.left(c);
        if (before.trimmed().isEmpty()) {
            nothingBeforeCaret();
            return;
        }
        QString changed = transform(before);
        // A space already follows the caret: no double space.
        if (c < value.size() && !value[c].isSurrogate() && value[c].isSpace())
            while (changed.endsWith(u' '))
                changed.chop(1);
        const auto change = TextOps::minimalChange(before, changed);
        if (change.range.length == 0 && change.replacement.isEmpty()) {
            nothingBeforeCaret();
            return;
        }
        const TextRange range{change.range.location, change.range.length};
        const TextRange caret{change.range.location + int(change.replacement.size()), 0};
        offMain<Edited>(editing(*context, range, change.replacement, caret),
                        [confirming, app = context->app.name](CommandRunner& r, Edited e) {
                            r.afterEditing(e);
                            if (e.edit.kind == platform::Edit::Kind::unanswered) {
                                r.noAnswer(app);
                                return;
                            }
                            if (!e.edit) {
                                r.cannotEdit(app);
                                return;
                            }
                            r.ledger.entry.reset();
                            r.done(confirming);
                        });
        return;
    }
    if (unit == Unit::words) {
        platform.keys->deleteWordBackward(count);
        ledger.entry.reset();
        done(confirming);
        return;
    }
    QString app = QStringLiteral("This app");
    if (context)
        app = context->app.name;
    else if (const auto front = platform.context->frontmostApp())
        app = front->name;
    cannotEdit(app);
}

void CommandRunner::correct(const QString& from, const QString& to)
{
    readField(false, [from, to](CommandRunner& r, const Ledger::Answer& answer, const std::optional<TextContext>&) {
        r.correct(from, to, answer);
    });
}

void CommandRunner::correct(const QString& from, const QString& to, const Ledger::Answer& answer)
{
    if (const auto* refusal = std::get_if<Ledger::Refusal>(&answer)) {
        refuse(*refusal);
        return;
    }
    const auto& target = std::get<Ledger::Target>(answer);
    auto hits = [&](Qt::CaseSensitivity cs) {
        QList<int> found;
        for (qsizetype at = 0; found.size() < 2;) {
            const qsizetype hit = target.text.indexOf(from, at, cs);
            if (hit < 0)
                break;
            found << int(hit);
            at = hit + std::max<qsizetype>(from.size(), 1);
        }
        return found;
    };
    QList<int> found = hits(Qt::CaseSensitive);
    if (found.isEmpty())
        found = hits(Qt::CaseInsensitive);
    if (found.size() == 1) {
        QString changed = target.text;
        changed.replace(found.first(), from.size(), to);
        rewrite(changed, target, [from, to](CommandRunner& r) {
            Analytics::recordFeature(Analytics::Feature::correction);
            r.done(QStringLiteral("“%1” → “%2”").arg(from, to));
        });
    } else if (found.size() > 1) {
        feedback.refuse(QStringLiteral("“%1” appears more than once").arg(from),
                        QStringLiteral("That word appears more than once. Say more of the phrase."));
    } else {
        feedback.refuse(QStringLiteral("Can't find “%1”").arg(from),
                        QStringLiteral("I don't see that word in what I typed."));
    }
}

void CommandRunner::select(const VoiceCommands::Scope& scope)
{
    readField(false, [scope](CommandRunner& r, const Ledger::Answer& answer, const std::optional<TextContext>&) {
        if (const auto* refusal = std::get_if<Ledger::Refusal>(&answer)) {
            r.refuse(*refusal);
            return;
        }
        const auto& target = std::get<Ledger::Target>(answer);
        if (target.blind) {
            r.cannotEdit(target.context.app.name);
            return;
        }
        const TextRange piece = inField(target, TextOps::span(scope, target.text, target.lastPaste));
        auto editor = r.platform.editor;
        r.offMain<bool>([editor, piece, context = target.context] { return editor->select(piece, context); },
                        [app = target.context.app.name](CommandRunner& r, bool ok) {
                            if (ok)
                                r.done(QStringLiteral("Selected"));
                            else
                                r.cannotEdit(app);
                        });
    });
}

void CommandRunner::undoOrRedo(bool redo)
{
    struct Read {
        std::optional<TextContext> context;
        QString role;
    };
    const auto front = platform.context->frontmostApp();
    auto reader = platform.context;
    offMain<Read>(
        [reader, front] {
            Read read{reader->focusedContextOf(front), {}};
            if (read.context && read.context->handle)
                read.role = read.context->handle->role();
            return read;
        },
        [redo](CommandRunner& r, Read read) {
            const auto& context = read.context;
            if (!context) {
                // Nothing is in front to take the key.
                r.cannotEdit(QStringLiteral("This app"));
                return;
            }
            // A program that did not answer may be a terminal, where Ctrl+Z
            // suspends what runs there, or have a password field in front.
            if (!context->answered) {
                r.noAnswer(context->app.name);
                return;
            }
            if (context->isSecure) {
                r.passwordField();
                return;
            }
            if (context->app.terminal || read.role == QLatin1String("terminal")) {
                r.cannotEdit(context->app.name);
                return;
            }
            Paste::sendKey(KeyCodes::Z,
                           redo ? quint64(KeyCodes::Command) | KeyCodes::Shift : quint64(KeyCodes::Command));
            r.done(redo ? QStringLiteral("Redone") : QStringLiteral("Undone"));
        });
}

void CommandRunner::format(VoiceCommands::Style style, const VoiceCommands::Scope& scope)
{
    readField(false, [style, scope](CommandRunner& r, const Ledger::Answer& answer, const std::optional<TextContext>&) {
        r.format(style, scope, answer);
    });
}

void CommandRunner::format(VoiceCommands::Style style, const VoiceCommands::Scope& scope, const Ledger::Answer& answer)
{
    if (const auto* refusal = std::get_if<Ledger::Refusal>(&answer)) {
        refuse(*refusal);
        return;
    }
    const auto target = std::get<Ledger::Target>(answer);
    const auto span = TextOps::span(scope, target.text, target.lastPaste);
    if (span.length < 1) {
        nothingBeforeCaret();
        return;
    }
    const QString name = styleName(style);
    const QString& app = target.context.app.name;
    const auto how = FormatSupport::how(style, target.context.app.bundleID);
    if (how.kind == FormatSupport::How::Kind::unavailable) {
        feedback.refuse(name + QStringLiteral(" isn't available in ") + app,
                        QStringLiteral("This app can't do that style from here."));
        return;
    }
    if (how.kind == FormatSupport::How::Kind::markers) {
        const QString changed = target.text.left(span.location) + how.open + target.text.mid(span.location, span.length) +
                                how.close + target.text.mid(span.location + span.length);
        rewrite(changed, target, [name](CommandRunner& r) { r.done(name); });
        return;
    }
    if (target.blind) {
        cannotEdit(app);
        return;
    }
    const TextRange piece = inField(target, span);
    const int start = piece.location;
    std::optional<int> neighbour;
    if (start >= 1)
        neighbour = start - 1;
    else if (start + piece.length < target.context.value.size())
        neighbour = start + piece.length;
    const auto element = target.context.handle;
    auto signature = [element, neighbour]() -> std::optional<QString> {
        if (!neighbour || !element)
            return std::nullopt;
        return AXText::styleSignature(element, *neighbour);
    };
    struct Selected {
        std::optional<QString> before;
        bool ok = false;
    };
    auto editor = platform.editor;
    const int key = styleKey(style);
    const TextRange end{target.range.location + target.range.length, 0};
    // The caret goes back after the run once the style is checked.
    auto caretBack = [editor, end, context = target.context] {
        editor->select(end, context);
        return true;
    };
    offMain<Selected>(
        [signature, editor, piece, context = target.context] {
            Selected s{signature(), false};
            s.ok = editor->select(piece, context);
            return s;
        },
        [signature, caretBack, key, name, app](CommandRunner& r, Selected selected) {
            if (!selected.ok) {
                r.cannotEdit(app);
                return;
            }
            Paste::sendKey(key, KeyCodes::Command);
            // The check waits for the application to apply the style.
            r.later(kStyleCheck, [signature, caretBack, key, name, before = selected.before](CommandRunner& r) {
                r.offMain<std::optional<QString>>(signature, [caretBack, key, name, before](
                                                                 CommandRunner& r, std::optional<QString> after) {
                    // A document without character formatting restyled all its text.
                    const bool restyledAll = before && after && *before != after;
                    if (restyledAll)
                        Paste::sendKey(key, KeyCodes::Command);
                    r.offMain<bool>(caretBack, [restyledAll, name](CommandRunner& r, bool) {
                        if (restyledAll)
                            r.feedback.refuse(QStringLiteral("This document can’t hold formatting"),
                                              QStringLiteral("This document can't hold formatting, so I left it alone."));
                        else
                            r.done(name);
                    });
                });
            });
        });
}

void CommandRunner::done(const QString& message)
{
    feedback.announce(message, Feedback::Tone::confirm);
}

void CommandRunner::refuse(const Ledger::Refusal& refusal)
{
    feedback.refuse(refusal.brief(), refusalLine(refusal.kind));
}

void CommandRunner::cannotEdit(const QString& app)
{
    feedback.refuse(app + QStringLiteral(" can’t be edited. Try “Pellix, undo that”."),
                    QStringLiteral("I can't edit text here. Try undo."));
}

void CommandRunner::noAnswer(const QString& app)
{
    refuse(Ledger::Refusal::noAnswer(app));
}

void CommandRunner::passwordField()
{
    feedback.refuse(QStringLiteral("Password field. Pellix won’t touch it."),
                    QStringLiteral("That's a password field. I won't touch it."));
}

void CommandRunner::nothingBeforeCaret()
{
    feedback.refuse(QStringLiteral("Nothing to undo"), QStringLiteral("Nothing to undo."));
}
