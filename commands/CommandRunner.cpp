#include "commands/CommandRunner.h"

#include "commands/FormatSupport.h"
#include "commands/TextOps.h"
#include "foundation/Analytics.h"
#include "foundation/KeyCodes.h"
#include "foundation/Paste.h"
#include "platform/Desktop.h"
#include "presentation/kit/NoticeCard.h"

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
    // Where each text item of pending begins: lines said apart and handed in
    // together (waiting for their place) stay apart for "scratch that".
    QList<int> starts;
    int said = 0; // the latest of the pending words
    auto flush = [&] {
        const QString t = TextOps::tidy(pending);
        if (!t.isEmpty()) {
            steps << Step::paste(TextOps::readyForMore(t));
            steps.last().said = said;
        }
        pending.clear();
        starts.clear();
        said = 0;
    };
    auto runStep = [&](const Item& item) {
        steps << Step::run(item.command);
        steps.last().said = item.said;
    };
    auto append = [&](const QString& s) {
        starts << int(pending.size());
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
            // Lines said apart are pasted apart: a "scratch that" after
            // them takes back the last one, not the whole paste.
            if (item.said != 0 && said != 0 && item.said != said && hasWords(pending))
                flush();
            append(item.text);
            said = std::max(said, item.said);
            continue;
        }
        const Command& c = item.command;
        switch (c.kind) {
        case K::snippet:
            append(c.text);
            said = std::max(said, item.said);
            break;
        case K::deleteWords:
            if (hasWords(pending))
                pending = TextOps::removingLastWords(pending, c.count);
            else
                runStep(item);
            break;
        case K::deleteSentences:
            if (hasWords(pending))
                pending = TextOps::removingLastSentences(pending, c.count);
            else
                runStep(item);
            break;
        case K::deleteParagraphs:
            if (hasWords(pending) && paragraphCount(pending) >= c.count + 1) {
                pending = TextOps::removingLastParagraphs(pending, c.count);
            } else {
                flush();
                runStep(item);
            }
            break;
        case K::recase:
            if (hasWords(pending) && TextOps::fits(c.scope, pending)) {
                const auto r = TextOps::span(c.scope, pending, pending);
                pending.replace(r.location, r.length, recased(c.letterCase, pending.mid(r.location, r.length)));
            } else {
                flush();
                runStep(item);
            }
            break;
        case K::scratchThat:
            // The last line said goes, not the ones before it.
            while (!starts.isEmpty() && starts.last() >= pending.size())
                starts.removeLast();
            if (hasWords(pending)) {
                pending.truncate(starts.isEmpty() ? 0 : starts.takeLast());
                if (!hasWords(pending)) {
                    pending.clear();
                    starts.clear();
                }
            } else {
                runStep(item);
            }
            break;
        case K::newLine: pending += u'\n'; break;
        case K::newParagraph: pending += QStringLiteral("\n\n"); break;
        default:
            flush();
            runStep(item);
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

// The start of a line, for a message that names it.
QString excerpt(const QString& words)
{
    return NoticeCard::excerpt(words, 40);
}

QString closedBefore(const QString& program)
{
    return QStringLiteral("%1 closed before it took your words. They’re copied, press Ctrl+V.").arg(program);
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

bool CommandRunner::run(const QList<Step>& steps, std::optional<quint64> saidIn)
{
    if (steps.isEmpty())
        return false;
    auto* workspace = platform::Desktop::shared().workspace;
    const quint64 window = saidIn ? *saidIn : workspace ? workspace->frontmost().window : 0;
    leaving_.clear();
    for (Step step : steps) {
        if (step.said != 0)
            reached_.insert(step.said);
        if (step.kind == Step::Kind::paste) {
            step.line = ++lines_;
            Line& line = open_[step.line];
            line.id = step.line;
            line.text = step.text;
            line.window = window;
            line.said = step.said;
        }
        queue_ << step;
    }
    pump();
    return true;
}

void CommandRunner::untypedHandedBack()
{
    leaving_.clear();
}

void CommandRunner::heard(int said)
{
    heard_.insert(said);
    constexpr std::size_t kKept = 64;
    while (heard_.size() > kKept)
        heard_.erase(heard_.begin());
    while (!reached_.empty() && *reached_.begin() < *heard_.begin())
        reached_.erase(reached_.begin());
}

std::optional<QString> CommandRunner::takeUntyped()
{
    collecting = false;
    QString text;
    for (auto it = open_.begin(); it != open_.end();) {
        if (it->second.state != Line::State::collected) {
            ++it;
            continue;
        }
        text += it->second.text;
        for (Line& said : said_)
            if (said.id == it->first)
                said.state = Line::State::handedBack;
        // The words stay on the clipboard until the hand-back takes them
        // over: let go now, the user's contents would come back in between.
        if (it->second.left)
            leaving_.push_back(std::move(it->second.left));
        it = open_.erase(it);
    }
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

bool CommandRunner::hasUntyped() const
{
    return std::any_of(open_.begin(), open_.end(),
                       [](const auto& entry) { return entry.second.state == Line::State::collected; });
}

int CommandRunner::openLines() const
{
    return int(open_.size());
}

CommandRunner::Line* CommandRunner::line(int id)
{
    const auto it = open_.find(id);
    return it == open_.end() ? nullptr : &it->second;
}

void CommandRunner::mark(int id, Line::State state)
{
    if (Line* l = line(id))
        l->state = state;
    for (Line& said : said_)
        if (said.id == id)
            said.state = state;
}

void CommandRunner::landed(int id)
{
    if (!line(id))
        return;
    mark(id, Line::State::landed);
    open_.erase(id);
}

void CommandRunner::handBack(int id, const QString& message, const QString& spoken, bool onClipboard)
{
    Line* l = line(id);
    if (!l)
        return;
    // A session collects what a paste left on the clipboard for its end;
    // anything else goes back at once, with its card.
    if (collecting && l->state == Line::State::queued && onClipboard && !namesOnly() && !cardUp()) {
        mark(id, Line::State::collected);
        if (!message.isEmpty())
            feedback.refuse(message, spoken);
        return;
    }
    const QString text = l->text.trimmed();
    mark(id, Line::State::handedBack);
    // The hand-back puts the words on the clipboard before the line lets go.
    const UsersClipboard::ClaimPtr left = std::move(l->left);
    open_.erase(id);
    if (!text.isEmpty())
        onHandBack(text, message, spoken, onClipboard);
}

void CommandRunner::takenBack(int id)
{
    mark(id, Line::State::takenBack);
    open_.erase(id);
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
            pasteStep(step.line);
        else
            perform(step.command, step.said);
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

void CommandRunner::pasteStep(int id, bool again)
{
    // What the field is, asked off the main thread for as long as its
    // program needs; the paste itself (the clipboard) is the main thread's.
    if (!line(id))
        return;
    const auto front = platform.context->frontmostApp();
    const qint64 pid = front ? front->id : 0;
    const QString app = front ? front->name : QStringLiteral("This app");
    // The words go where they were said, or nowhere: a window that came to
    // the front since gets no chord.
    const quint64 window = line(id)->window;
    // Said now, in the order the steps run; a line that waited is said once.
    if (std::none_of(said_.begin(), said_.end(), [id](const Line& l) { return l.id == id; })) {
        said_ << *line(id);
        while (said_.size() > ledger.maxChunks)
            said_.removeFirst();
    }
    if (window == kNoWindow) {
        handBack(id, QStringLiteral("No window was in front when you spoke, so nothing was typed. Your words are on the clipboard."),
                 QStringLiteral("Your words are on the clipboard. No window was in front."));
        return;
    }
    const bool owedBefore = Paste::owedBy(pid);
    offMain<platform::FocusedField>([pid] { return AXText::focusedField(pid, false); },
                                    [id, app, window, pid, owedBefore, again](CommandRunner& r, platform::FocusedField field) {
                                        PasteField target = PasteField::of(field);
                                        target.window = window;
                                        r.pasteAfterEarlier(id, target, app, pid, owedBefore, again);
                                    });
}

void CommandRunner::pasteAfterEarlier(int id, const PasteField& field, const QString& app, qint64 pid, bool owedBefore,
                                      bool again)
{
    // The program has not got to an earlier chord yet: the line waits until
    // its chords have ended (taken, or handed back once the program is gone
    // or the wait is over), and the field is read again. A program that
    // answers about its field again may still be on its way to the chord
    // (just woken, on a busy machine its fetch comes seconds later), so it
    // has the chord's whole wait too.
    const bool owed = Paste::owedBy(pid);
    if (owed || (!field.answered && owedBefore)) {
        waiting_ = true;
        std::weak_ptr<CommandRunner*> weak = self_;
        Paste::whenTaken(pid, 0, [weak, id, pid, app] {
            resume(weak, [&](CommandRunner& r) {
                auto* workspace = platform::Desktop::shared().workspace;
                if (workspace && pid != 0 && !workspace->isRunning(pid))
                    r.handBack(id, closedBefore(app), QStringLiteral("Nothing was typed. Your words are on the clipboard."));
                else
                    r.pasteStep(id, true);
            });
        });
        return;
    }
    // Just woken, a program answers first what was asked while it slept, and
    // on a busy machine that may outlast a read: its field is read once more
    // before its line is handed back. So too when it says nothing in it has
    // the focus: the focus changes it missed while asleep come to it after
    // the paste, so it is read again a moment later.
    if (again && !field.answered) {
        pasteStep(id);
        return;
    }
    if (again && field.noField) {
        later(kWokenFocusPause, [id](CommandRunner& r) { r.pasteStep(id); });
        return;
    }
    pasteNow(id, field, app);
}

void CommandRunner::pasteNow(int id, const PasteField& field, const QString& app)
{
    Line* l = line(id);
    if (!l)
        return;
    const QString text = l->text;
    std::weak_ptr<CommandRunner*> weak = self_;
    UsersClipboard::ClaimPtr left;
    PasteField target = field;
    target.keepsClipboard = namesOnly();
    const PasteOutcome outcome = Paste::atCursor(
        text, target,
        [weak, id](Paste::Ending how) {
            if (auto self = weak.lock(); self && *self)
                (*self)->chordEnded(id, how);
        },
        id, &left);
    if (Line* l = line(id))
        l->left = std::move(left);
    pasted_ = pasted_ || outcome == PasteOutcome::pasted;
    if (outcome == PasteOutcome::pasted) {
        ledger.record(text);
        if (Line* owed = line(id)) {
            const auto front = platform.context->frontmostApp();
            owed->pid = front ? front->id : 0;
            owed->program = app;
            mark(id, Line::State::owed);
        }
        return;
    }
    ledger.entry.reset();
    // A password field is never typed into; that is not a missing permission.
    if (field.answered && field.secure) {
        handBack(id, QStringLiteral("Password field. Pellix won’t touch it."),
                 QStringLiteral("That's a password field. I won't touch it."));
        return;
    }
    if (outcome == PasteOutcome::unanswered) {
        handBack(id, app + QStringLiteral(" didn’t answer, so nothing was typed. Your words are on the clipboard."),
                 QStringLiteral("Your words are on the clipboard. I couldn’t type into this window."));
        return;
    }
    if (outcome == PasteOutcome::focusMoved) {
        handBack(id, QStringLiteral("You moved to another window, so nothing was typed. Your words are on the clipboard."),
                 QStringLiteral("Your words are on the clipboard. You moved to another window."));
        return;
    }
    const bool warned = std::exchange(warnedClipboardOnly, true);
    if (outcome == PasteOutcome::keysRefused || outcome == PasteOutcome::noTextField
        || outcome == PasteOutcome::noPasteKey)
        handBack(id, warned && collecting ? QString() : QStringLiteral("Couldn’t type into this window. Your words are on the clipboard."),
                 warned ? QString() : QStringLiteral("Your words are on the clipboard. I couldn’t type into this window."));
    else
        handBack(id, warned && collecting ? QString() : QStringLiteral("Accessibility is off. Your words are on the clipboard."),
                 warned ? QString() : QStringLiteral("Your words are on the clipboard. Turn on Accessibility so I can type."));
}

void CommandRunner::chordEnded(int id, Paste::Ending how)
{
    Line* l = line(id);
    if (!l)
        return;
    if (how == Paste::Ending::taken) {
        landed(id);
        return;
    }
    if (how == Paste::Ending::withdrawn) {
        takenBack(id);
        return;
    }
    // Its words are not in the field after all: what the ledger knows of
    // that program's run can no longer be trusted.
    if (ledger.entry && ledger.entry->app.id == l->pid)
        ledger.entry.reset();
    const QString program = l->program.isEmpty() ? QStringLiteral("The program") : l->program;
    switch (how) {
    case Paste::Ending::programGone:
        handBack(id, closedBefore(program), QStringLiteral("Nothing was typed. Your words are on the clipboard."));
        break;
    case Paste::Ending::userCopied:
        // What the user copied stays theirs: the words are named, not put over it.
        handBack(id,
                 QStringLiteral("You copied something before %1 took your words, so they weren’t typed. They’re in "
                                "History; your copy stays on the clipboard, and %1 may paste it when it wakes.")
                     .arg(program),
                 QStringLiteral("Nothing was typed. Your words are in History."), false);
        break;
    default:
        handBack(id, QStringLiteral("%1 didn’t take your words. They’re copied, press Ctrl+V.").arg(program),
                 QStringLiteral("Nothing was typed. Your words are on the clipboard."));
        break;
    }
}

PasteOutcome CommandRunner::paste(const QString& text, const PasteField& field)
{
    const PasteOutcome outcome = Paste::atCursor(text, field);
    pasted_ = pasted_ || outcome == PasteOutcome::pasted;
    return outcome;
}

void CommandRunner::scratch(int said)
{
    // The last line said before the command that was not taken back yet:
    // the one meant, even when lines said after it were typed first.
    qsizetype at = -1;
    for (qsizetype i = said_.size() - 1; i >= 0; --i) {
        const Line& l = said_[i];
        if (l.state != Line::State::takenBack && (said == 0 || l.said <= said) && (at < 0 || l.said > said_[at].said))
            at = i;
    }
    Line* last = at < 0 ? nullptr : &said_[at];
    // A line said after it never came here: that one is meant, and it is
    // not ours to take back.
    for (auto it = heard_.rbegin(); it != heard_.rend(); ++it) {
        if ((said != 0 && *it > said) || (last && *it <= last->said))
            continue;
        if (reached_.count(*it))
            break;
        feedback.refuse(QStringLiteral("The last thing you said wasn’t typed here, so nothing was taken back."),
                        QStringLiteral("Nothing to undo."));
        return;
    }
    // What the ledger knows ends with it only when no line typed after it
    // went to the field since.
    bool latestTyped = true;
    for (qsizetype i = at + 1; at >= 0 && i < said_.size(); ++i)
        if (said_[i].state == Line::State::landed || said_[i].state == Line::State::owed)
            latestTyped = false;
    if (!last || (last->state == Line::State::landed && latestTyped)) {
        const int id = last ? last->id : 0;
        edit(
            [](const QString& text, const QString& lastPaste) {
                return text.size() < lastPaste.size() ? QString() : text.left(text.size() - lastPaste.size());
            },
            QStringLiteral("Removed"), [id](CommandRunner& r) {
                if (id != 0)
                    r.takenBack(id);
            });
        return;
    }
    const int id = last->id;
    const QString text = last->text;
    switch (last->state) {
    case Line::State::owed:
        // Its program pastes nothing for it when it gets to the chord.
        if (Paste::withdraw(id)) {
            if (ledger.entry && !ledger.entry->chunks.isEmpty() && ledger.entry->chunks.last() == text) {
                ledger.entry->chunks.removeLast();
                if (ledger.entry->chunks.isEmpty())
                    ledger.entry.reset();
            }
            done(QStringLiteral("Removed"));
            return;
        }
        break;
    case Line::State::collected:
        takenBack(id);
        done(QStringLiteral("Removed"));
        return;
    case Line::State::handedBack:
        if (takeBackHandedBack(text.trimmed())) {
            takenBack(id);
            done(QStringLiteral("Removed"));
            return;
        }
        break;
    case Line::State::landed:
        // Lines said after it were typed after it: taking back the end of
        // the run would take one of those.
        feedback.refuse(QStringLiteral("“%1” isn’t the last thing typed any more, so nothing was taken back.")
                            .arg(excerpt(text.trimmed())),
                        QStringLiteral("Nothing to undo."));
        return;
    default:
        break;
    }
    feedback.refuse(QStringLiteral("“%1” was handed back already, so nothing was taken back.")
                        .arg(excerpt(text.trimmed())),
                    QStringLiteral("Nothing to undo."));
}

// ---- Commands -------------------------------------------------------------

void CommandRunner::perform(const VoiceCommands::Command& c, int said)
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
    case K::scratchThat: scratch(said); break;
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

void CommandRunner::edit(const Transform& transform, const QString& confirming, std::function<void(CommandRunner&)> after)
{
    readField(false, [transform, confirming, after](CommandRunner& r, const Ledger::Answer& answer,
                                                    const std::optional<TextContext>&) {
        r.edit(transform, confirming, answer, after);
    });
}

void CommandRunner::edit(const Transform& transform, const QString& confirming, const Ledger::Answer& answer,
                         std::function<void(CommandRunner&)> after)
{
    if (const auto* refusal = std::get_if<Ledger::Refusal>(&answer)) {
        refuse(*refusal);
        return;
    }
    const auto& target = std::get<Ledger::Target>(answer);
    rewrite(transform(target.text, target.lastPaste), target, [confirming, after](CommandRunner& r) {
        if (after)
            after(r);
        r.done(confirming);
    });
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
