#include "foundation/Paste.h"

#include "foundation/KeyCodes.h"
#include "foundation/TextContext.h"
#include "foundation/UsersClipboard.h"
#include "platform/Desktop.h"
#include "platform/Scheduler.h"

#include <QSet>

#include <algorithm>
#include <utility>
#include <vector>

PasteField PasteField::of(const platform::FocusedField& field)
{
    PasteField out;
    out.answered = field.answered;
    out.heard = field.answered && field.element;
    out.secure = field.element ? AXText::isSecure(field.traits) : AXText::secureInputOn();
    // A focused label, link or button has nowhere for words either.
    const bool takesNone = field.element ? !out.secure && !AXText::takesWords(field.traits) : field.withoutField;
    out.noField = field.answered && takesNone;
    out.busRole = field.element ? field.traits.role : QString();
    return out;
}

namespace Paste {

namespace {

bool trusted()
{
    auto* a11y = platform::Desktop::shared().accessibility;
    return a11y && a11y->trusted();
}

bool postPress(int code, quint64 flags)
{
    if (!trusted() || code < 0 || code > 65535)
        return false;
    auto* keys = platform::Desktop::shared().keys;
    const auto chord = KeyCodes::editingChord(code, flags);
    return keys && chord && keys->press(chord->keysym, chord->modifiers);
}

// The latest paste: whether its text has been taken, and who waits for that.
struct Landing {
    bool done = false;
    std::vector<std::function<void()>> waiters;
    platform::TimerPtr bound;
};
std::shared_ptr<Landing> latest;

void land(const std::shared_ptr<Landing>& landing)
{
    if (!landing || landing->done)
        return;
    landing->done = true;
    if (landing->bound)
        landing->bound->cancel();
    auto waiters = std::move(landing->waiters);
    for (auto& waiter : waiters)
        waiter();
}

// A posted chord, from the chord until it ends. It ends once, in end(),
// which is the only way out of `chords`.
struct Chord {
    int key = 0;
    qint64 pid = 0;
    int kept = 0; // its text kept for its program on the clipboard
    int copies = 0; // the user's copies as it went out
    double at = 0;
    bool ended = false;
    bool taken = false;
    Ended ended_;
    std::shared_ptr<Landing> landing;
    // The user's contents wait to come back until the text was taken.
    UsersClipboard::ClaimPtr claim;
};
// Left to the end of the process: claims let go at exit would write to the clipboard.
std::vector<std::shared_ptr<Chord>>& chords = *new std::vector<std::shared_ptr<Chord>>; // not ended, oldest first
platform::TimerPtr watch;

// Chords that ended untaken, their texts kept emptied for their programs
// (the user's copies as each went out), oldest first.
struct Untaken {
    qint64 pid = 0;
    int kept = 0;
    int copies = 0;
    double at = 0;
};
std::vector<Untaken> untaken;
constexpr std::size_t kMostUntaken = 64;

// Who waits for a program's chords to end.
struct Waiter {
    qint64 pid = 0;
    std::shared_ptr<std::function<void()>> then;
};
std::vector<Waiter> waiters;

void runWaiters()
{
    std::vector<Waiter> due;
    std::erase_if(waiters, [&](const Waiter& w) {
        if (owedBy(w.pid))
            return false;
        due.push_back(w);
        return true;
    });
    for (auto& w : due)
        if (auto f = std::exchange(*w.then, nullptr))
            f();
}

void scheduleRestore(const std::shared_ptr<Chord>& chord);

void end(const std::shared_ptr<Chord>& chord, Ending how)
{
    if (chord->ended)
        return;
    chord->ended = true;
    chord->taken = how == Ending::taken;
    std::erase(chords, chord);
    if (chord->taken)
        scheduleRestore(chord);
    if (chords.empty() && watch) {
        watch->cancel();
        watch.reset();
    }
    if (auto* board = platform::Desktop::shared().clipboard; board && chord->kept) {
        // A program that is gone asks for nothing any more; one that may
        // still get to its chord must paste nothing then, neither our words
        // nor the user's, and its later chords keep their turn. A chord taken
        // is let go with its words, after the paste's pause.
        const bool paused = platform::Scheduler::shared().uptime() >= chord->at + kRestoreDelay;
        if (how == Ending::programGone || (how == Ending::taken && paused))
            board->release(std::exchange(chord->kept, 0));
        else if (how != Ending::taken) {
            board->empty(chord->kept, how == Ending::ignored);
            if (untaken.size() >= kMostUntaken)
                untaken.erase(untaken.begin());
            untaken.push_back({chord->pid, chord->kept, chord->copies, chord->at});
        }
    }
    if (!chord->taken)
        chord->claim.reset();
    // Its owner learns how it ended before anyone waiting for the landing
    // goes on: a "scratch that" queued behind the line must find it landed.
    if (auto told = std::exchange(chord->ended_, nullptr))
        told(how);
    land(chord->landing);
    runWaiters();
}

// Each chord not taken yet: is its program still there, has the user
// copied something over its text, has it waited too long.
void look()
{
    auto* workspace = platform::Desktop::shared().workspace;
    const double now = platform::Scheduler::shared().uptime();
    const int copies = UsersClipboard::copies();
    for (const auto& chord : std::vector(chords)) {
        if (chord->ended)
            continue;
        if (workspace && chord->pid != 0 && !workspace->isRunning(chord->pid))
            end(chord, Ending::programGone);
        else if (copies != chord->copies)
            end(chord, Ending::userCopied);
        else if (now - chord->at >= kOwedBound - 1e-9)
            end(chord, Ending::notTaken);
    }
}

void watchChords()
{
    if (watch || chords.empty())
        return;
    watch = platform::Scheduler::shared().every(kOwedLook, [] { look(); });
}

// A chord's claim lets go once its text was taken and the paste had its
// pause, or as it ends untaken. The claims hold the user's contents back
// until every chord let go: a program a chord is owed by may ask any
// moment, and the contents come back once.
void scheduleRestore(const std::shared_ptr<Chord>& chord)
{
    const double left = chord->at + kRestoreDelay - platform::Scheduler::shared().uptime();
    auto* board = platform::Desktop::shared().clipboard;
    platform::Scheduler::shared().after(std::max(left, 0.0), [chord, board] {
        if (board && board == platform::Desktop::shared().clipboard && chord->kept)
            board->release(std::exchange(chord->kept, 0));
        chord->claim.reset();
    });
}

void taken(const std::weak_ptr<Chord>& weak)
{
    if (auto chord = weak.lock())
        end(chord, Ending::taken);
}

} // namespace

void sendKey(int code, quint64 flags)
{
    postPress(code, flags);
}

namespace {

// The names a program goes by: its window class and instance, and its id.
QStringList namesOf(const platform::RunningApp& app)
{
    QStringList names;
    for (const QString& name : app.windowClass + QStringList{app.id})
        if (!name.isEmpty())
            names << name.toLower();
    return names;
}

bool named(const platform::RunningApp& app, const QSet<QString>& set)
{
    const QStringList names = namesOf(app);
    return std::any_of(names.begin(), names.end(), [&](const QString& name) { return set.contains(name); });
}

// Terminals that paste the clipboard with Ctrl+Shift+V, by window class or
// desktop id.
const QSet<QString>& shiftPasting()
{
    static const QSet<QString> names{
        QStringLiteral("gnome-terminal"), QStringLiteral("gnome-terminal-server"), QStringLiteral("org.gnome.terminal"),
        QStringLiteral("kgx"), QStringLiteral("org.gnome.console"), QStringLiteral("konsole"),
        QStringLiteral("org.kde.konsole"), QStringLiteral("xfce4-terminal"), QStringLiteral("kitty"),
        QStringLiteral("alacritty"), QStringLiteral("tilix"), QStringLiteral("com.gexperts.tilix"),
        QStringLiteral("terminator"), QStringLiteral("st"), QStringLiteral("st-256color"),
        QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("wezterm"), QStringLiteral("foot"),
        QStringLiteral("footclient"), QStringLiteral("lxterminal"), QStringLiteral("mate-terminal"),
        QStringLiteral("qterminal"), QStringLiteral("terminology"), QStringLiteral("io.elementary.terminal"),
        QStringLiteral("guake"), QStringLiteral("tilda"), QStringLiteral("sakura"), QStringLiteral("roxterm"),
    };
    return names;
}

// Terminals without a desktop entry to say so, whose paste key is not known.
const QSet<QString>& otherTerminals()
{
    static const QSet<QString> names{
        QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("rxvt"), QStringLiteral("urxvt"),
        QStringLiteral("rxvt-unicode"), QStringLiteral("eterm"), QStringLiteral("aterm"),
    };
    return names;
}

} // namespace

bool isTerminal(const platform::RunningApp& app, const QString& busRole)
{
    return busRole == QLatin1String("terminal") || app.categories.contains(QLatin1String("TerminalEmulator"))
        || named(app, shiftPasting()) || named(app, otherTerminals());
}

PasteKey pasteKey(const platform::RunningApp& app, const QString& busRole)
{
    // A terminal on the bus (VTE, Konsole) takes Ctrl+Shift+V; a text field
    // on the bus is one, whatever program holds it.
    if (busRole == QLatin1String("terminal"))
        return PasteKey::controlShift;
    if (!busRole.isEmpty())
        return PasteKey::control;
    if (named(app, shiftPasting()))
        return PasteKey::controlShift;
    return isTerminal(app, busRole) ? PasteKey::none : PasteKey::control;
}

PasteOutcome atCursor(const QString& text)
{
    if (!trusted())
        return atCursor(text, PasteField{});
    auto* workspace = platform::Desktop::shared().workspace;
    return atCursor(text, PasteField::of(AXText::focusedField(workspace ? workspace->frontmost().pid : 0, false)));
}

PasteOutcome atCursor(const QString& text, const PasteField& field, Ended ended, int key,
                      UsersClipboard::ClaimPtr* left)
{
    auto& desktop = platform::Desktop::shared();
    auto* clipboard = desktop.clipboard;
    if (!clipboard)
        return PasteOutcome::copiedOnly;
    look();

    const platform::RunningApp front = desktop.workspace ? desktop.workspace->frontmost() : platform::RunningApp{};
    const PasteKey chordKey = pasteKey(front, field.busRole);

    // Dictated words never go into a password field, nor into one that may
    // be: they stay on the clipboard. A program that says nothing in it that
    // takes words has the focus (an About dialog's buttons and links) has
    // nowhere for them either, and a terminal whose paste key is not known
    // would take the chord as a control character.
    const bool willPaste = trusted() && field.answered && !field.secure && !field.noField && chordKey != PasteKey::none;

    // The window the field was read for must still be in front: the chord
    // goes to whatever has the focus now, which the user may have changed
    // while its program was slow to answer.
    const bool moved = willPaste && field.window != 0 && front.window != field.window;

    // Words that are not pasted wait on the clipboard for a hand-back, which
    // puts the user's contents back after; text kept for earlier chords'
    // programs stays theirs.
    if (latest)
        land(latest); // an earlier paste's waiters do not wait for this one
    auto landing = std::make_shared<Landing>();
    latest = landing;

    auto chord = std::make_shared<Chord>();
    std::weak_ptr<Chord> weak = chord;
    const auto leave = [&] {
        if (field.keepsClipboard)
            return;
        if (!left) {
            UsersClipboard::setText(text);
            return;
        }
        // Taken back before they are handed back, they leave no trace.
        *left = UsersClipboard::claim(true);
        (*left)->show(text, {}, false);
    };
    if (!willPaste || moved) {
        leave();
        land(landing);
        if (moved)
            return PasteOutcome::focusMoved;
        if (trusted() && !field.answered)
            return PasteOutcome::unanswered;
        if (trusted() && field.noField)
            return PasteOutcome::noTextField;
        return trusted() && !field.secure && chordKey == PasteKey::none ? PasteOutcome::noPasteKey
                                                                   : PasteOutcome::copiedOnly;
    }

    chord->claim = UsersClipboard::claim(false, true);
    // Covered by later words, they never come back: a paste of them then
    // would be someone else's, and its program has them kept anyway.
    chord->claim->show(text, [weak] { taken(weak); }, false);
    // Its program just answered about its field, so it got to every chord
    // it had long enough for its keys (a program may answer before it reads
    // keys already sent): one that ended untaken and was still not asked
    // for, after the user copied something over it, was asked for from the
    // copy's owner (or never will be). Kept on, it would take a later
    // paste's turn.
    const double now = platform::Scheduler::shared().uptime();
    std::erase_if(untaken, [&](const Untaken& u) {
        if (!field.heard || u.pid != front.pid || u.copies == UsersClipboard::copies() || now - u.at < kOwedBound)
            return false;
        clipboard->release(u.kept);
        return true;
    });
    chord->kept = clipboard->reserve(front.window, text, [weak] { taken(weak); });
    const bool shift = chordKey == PasteKey::controlShift;
    if (!postPress(KeyCodes::V, quint64(KeyCodes::Command) | (shift ? quint64(KeyCodes::Shift) : 0))) {
        // No window took the keys: the words stay on the clipboard, and the
        // caller learns that nothing was typed, and that access was not why.
        clipboard->release(chord->kept);
        leave();
        chord->claim.reset();
        land(landing);
        return PasteOutcome::keysRefused;
    }
    clipboard->sent(chord->kept);
    chord->key = key;
    chord->pid = front.pid;
    chord->copies = UsersClipboard::copies();
    chord->at = platform::Scheduler::shared().uptime();
    chord->ended_ = std::move(ended);
    chord->landing = landing;
    chords.push_back(chord);
    std::weak_ptr<Landing> weakLanding = landing;
    landing->bound = platform::Scheduler::shared().after(kLandBound, [weakLanding] {
        if (auto l = weakLanding.lock())
            land(l);
    });
    watchChords();
    return PasteOutcome::pasted;
}

bool owedBy(qint64 pid)
{
    return std::any_of(chords.begin(), chords.end(), [pid](const auto& c) { return c->pid == pid; });
}

void whenTaken(qint64 pid, double bound, std::function<void()> then)
{
    if (!owedBy(pid)) {
        then();
        return;
    }
    auto once = std::make_shared<std::function<void()>>(std::move(then));
    waiters.push_back({pid, once});
    if (bound > 0)
        platform::Scheduler::shared().after(bound, [once] {
            if (auto f = std::exchange(*once, nullptr))
                f();
        });
}

void giveUp(qint64 pid)
{
    for (const auto& chord : std::vector(chords))
        if (chord->pid == pid)
            end(chord, Ending::ignored);
}

bool withdraw(int key)
{
    for (const auto& chord : std::vector(chords))
        if (key != 0 && chord->key == key) {
            end(chord, Ending::withdrawn);
            return true;
        }
    return false;
}

void withdrawAll()
{
    for (const auto& chord : std::vector(chords))
        end(chord, Ending::withdrawn);
}

bool awaitingTarget()
{
    return latest && !latest->done;
}

void whenLanded(std::function<void()> then)
{
    if (!latest || latest->done) {
        then();
        return;
    }
    latest->waiters.push_back(std::move(then));
}

void resetForTesting()
{
    if (latest) {
        latest->waiters.clear();
        land(latest);
        latest.reset();
    }
    for (auto& chord : chords) {
        chord->ended = true;
        chord->ended_ = nullptr;
        chord->claim.reset();
    }
    chords.clear();
    untaken.clear();
    waiters.clear();
    if (watch)
        watch->cancel();
    watch.reset();
    UsersClipboard::resetForTesting();
}

} // namespace Paste

