#include "foundation/Paste.h"

#include "foundation/KeyCodes.h"
#include "foundation/TextContext.h"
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
    out.secure = field.element ? AXText::isSecure(field.traits) : AXText::secureInputOn();
    // A focused label, link or button has nowhere for words either.
    const bool takesNone = field.element ? !out.secure && !AXText::takesWords(field.traits) : field.withoutField;
    out.noField = field.answered && takesNone;
    out.busRole = field.element ? field.traits.role : QString();
    return out;
}

namespace Paste {

namespace {

int lastOurs = -1;
// What the user had before our latest paste; empty when there was nothing we
// could put back (an empty clipboard, or an owner that did not answer), so a
// quick next paste does not take our own words for the user's either.
std::optional<platform::ClipboardContents> pendingRestore;
platform::TimerPtr restoreWork;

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

void clearPending()
{
    pendingRestore.reset();
    restoreWork.reset();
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
    if (landing->done)
        return;
    landing->done = true;
    if (landing->bound)
        landing->bound->cancel();
    auto waiters = std::move(landing->waiters);
    for (auto& waiter : waiters)
        waiter();
}

// One paste's text: the clipboard's count once it was set, whether the
// target took it, and whether the restore gave up waiting for it.
struct Fetch {
    int ours = -1;
    bool fetched = false;
    bool late = false;
    bool chord = false; // the paste chord went out for it
    QString text;
    QString target; // the program the chord went to
    std::vector<std::function<void()>> waiters; // for whenTaken
};
// The text we placed last.
std::shared_ptr<Fetch> placed;

void runWaiters(const std::shared_ptr<Fetch>& fetch)
{
    auto waiters = std::move(fetch->waiters);
    fetch->waiters.clear();
    for (auto& waiter : waiters)
        waiter();
}

void scheduleRestore(std::shared_ptr<Fetch> fetched, double waited)
{
    auto& scheduler = platform::Scheduler::shared();
    const double delay = waited == 0 ? kRestoreDelay : 0.1;
    restoreWork = scheduler.after(delay, [fetched, waited, delay] {
        const int ours = fetched->ours;
        const double now = waited + delay;
        auto* clipboard = platform::Desktop::shared().clipboard;
        if (!clipboard) {
            clearPending();
            return;
        }
        // The target has not taken the text yet: putting the old contents
        // back now would paste those instead.
        if (!fetched->fetched && clipboard->changeCount() == ours && now < kFetchBound) {
            scheduleRestore(fetched, now);
            return;
        }
        // A target that stopped answering still has the paste chord queued:
        // put back now, the user's contents would land in its text once it
        // wakes, and the words nowhere. The words stay until it takes them.
        if (!fetched->fetched && clipboard->changeCount() == ours && pendingRestore) {
            fetched->late = true;
            return;
        }
        if (clipboard->changeCount() == ours && pendingRestore)
            clipboard->write(*pendingRestore);
        clearPending();
    });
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

PasteOutcome atCursor(const QString& text, const PasteField& field)
{
    auto& desktop = platform::Desktop::shared();
    auto* clipboard = desktop.clipboard;
    if (!clipboard)
        return PasteOutcome::copiedOnly;

    const platform::RunningApp front = desktop.workspace ? desktop.workspace->frontmost() : platform::RunningApp{};
    const PasteKey key = pasteKey(front, field.busRole);

    // Dictated words never go into a password field, nor into one that may
    // be: they stay on the clipboard. A program that says nothing in it that
    // takes words has the focus (an About dialog's buttons and links) has
    // nowhere for them either, and a terminal whose paste key is not known
    // would take the chord as a control character.
    const bool willPaste = trusted() && field.answered && !field.secure && !field.noField && key != PasteKey::none;

    // The window the field was read for must still be in front: the chord
    // goes to whatever has the focus now, which the user may have changed
    // while its program was slow to answer.
    const bool moved = willPaste && field.window != 0 && front.window != field.window;

    // An earlier chord's program has not taken its text yet: putting these
    // words in its place would paste them there instead, and lose the first.
    // A program that answers about its field now is awake and ignored that
    // chord; one that does not may still be on its way to it.
    if ((!willPaste || moved) && owed())
        return PasteOutcome::held;

    // Unknown contents are never put back: an empty or partial copy would
    // wipe what the user had. Words that are not pasted wait on the
    // clipboard for a hand-back, which puts the user's contents back after.
    std::optional<platform::ClipboardContents> snapshot;
    if (pendingRestore && clipboard->changeCount() == lastOurs)
        snapshot = pendingRestore;
    else
        snapshot = clipboard->contents();
    // What is put back; empty when nothing can be.
    const platform::ClipboardContents kept = snapshot.value_or(platform::ClipboardContents());
    if (restoreWork) {
        restoreWork->cancel();
        restoreWork.reset();
    }

    auto fetched = std::make_shared<Fetch>();
    fetched->text = text;
    fetched->target = front.name;
    if (placed)
        runWaiters(placed); // the earlier text is given up
    placed = fetched;
    if (latest)
        land(latest); // an earlier paste's waiters do not wait for this one
    auto landing = std::make_shared<Landing>();
    latest = landing;
    clipboard->setText(text, [fetched, landing] {
        fetched->fetched = true;
        land(landing);
        runWaiters(fetched);
        if (std::exchange(fetched->late, false) && fetched == placed)
            scheduleRestore(fetched, 0);
    });
    lastOurs = clipboard->changeCount();
    fetched->ours = lastOurs;
    pendingRestore = kept;

    if (!willPaste || moved) {
        land(landing);
        if (moved)
            return PasteOutcome::focusMoved;
        if (trusted() && !field.answered)
            return PasteOutcome::unanswered;
        if (trusted() && field.noField)
            return PasteOutcome::noTextField;
        return trusted() && !field.secure && key == PasteKey::none ? PasteOutcome::noPasteKey
                                                                   : PasteOutcome::copiedOnly;
    }

    const bool shift = key == PasteKey::controlShift;
    if (!postPress(KeyCodes::V, quint64(KeyCodes::Command) | (shift ? quint64(KeyCodes::Shift) : 0))) {
        // No window took the keys: the words stay on the clipboard, and the
        // caller learns that nothing was typed, and that access was not why.
        land(landing);
        return PasteOutcome::keysRefused;
    }
    fetched->chord = true;
    std::weak_ptr<Landing> weakLanding = landing;
    landing->bound = platform::Scheduler::shared().after(kLandBound, [weakLanding] {
        if (auto l = weakLanding.lock())
            land(l);
    });

    if (kept.isEmpty())
        return PasteOutcome::pasted;
    scheduleRestore(fetched, 0);
    return PasteOutcome::pasted;
}

bool owed()
{
    auto* clipboard = platform::Desktop::shared().clipboard;
    return placed && placed->chord && !placed->fetched && clipboard && clipboard->changeCount() == placed->ours;
}

QString owedTo()
{
    return owed() ? placed->target : QString();
}

QString owedText()
{
    return owed() ? placed->text : QString();
}

void whenTaken(double bound, std::function<void()> then)
{
    if (!owed()) {
        then();
        return;
    }
    auto once = std::make_shared<std::function<void()>>(std::move(then));
    auto run = [once] {
        if (auto f = std::exchange(*once, nullptr))
            f();
    };
    placed->waiters.push_back(run);
    platform::Scheduler::shared().after(bound, run);
}

bool holdsOurs()
{
    auto* clipboard = platform::Desktop::shared().clipboard;
    return clipboard && lastOurs >= 0 && clipboard->changeCount() == lastOurs;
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

std::optional<platform::ClipboardContents> takePendingRestore()
{
    auto* clipboard = platform::Desktop::shared().clipboard;
    if (!clipboard || !pendingRestore || clipboard->changeCount() != lastOurs)
        return std::nullopt;
    std::optional<platform::ClipboardContents> out = std::move(pendingRestore);
    if (restoreWork)
        restoreWork->cancel();
    clearPending();
    return out;
}

void resetForTesting()
{
    if (latest) {
        latest->waiters.clear();
        land(latest);
        latest.reset();
    }
    if (restoreWork)
        restoreWork->cancel();
    clearPending();
    if (placed) {
        placed->waiters.clear();
        placed.reset();
    }
    lastOurs = -1;
}

} // namespace Paste

