// FakeDesktop: in-memory desktop services for tests.
//
// A test builds the fields it needs, installs the bundle with install() and
// drives it by hand: focus an element, let a target fetch the clipboard,
// press a key on the tap. Every call is recorded for the test to check.
#pragma once

#include "platform/Desktop.h"
#include "platform/HeldPrograms.h"
#include "platform/KeptTexts.h"
#include "platform/Scheduler.h"

#include <QMap>
#include <QSet>
#include <QStringList>

#include <vector>

namespace platform {

class FakeElement final : public AccessibleElement {
public:
    qint64 pidValue = 0;
    bool isAlive = true;
    QString roleName = QStringLiteral("entry");
    bool password = false;
    std::optional<QString> value = QString();
    std::optional<TextSpan> selected = TextSpan{};
    bool selectionSettable = true;
    bool editable = true;
    std::optional<bool> typing; // takes typing; as editable when not set
    bool answersEdits = true; // false: its program falls silent before an edit changes anything
    QMap<int, TextStyle> styles;
    int focusRequests = 0;

    qint64 pid() const override { return pidValue; }
    bool alive() const override { return isAlive; }
    QString role() const override { return isAlive ? roleName : QString(); }
    bool isPassword() const override { return password; }
    std::optional<QString> text() const override;
    std::optional<TextSpan> selection() const override;
    bool canSetSelection() const override { return selectionSettable; }
    bool canEditText() const override { return editable; }
    bool takesTyping() const override { return typing.value_or(editable); }
    bool setSelection(TextSpan span) override;
    Edit replace(TextSpan span, const QString& text) override;
    std::optional<TextStyle> styleAt(int index) const override;
    bool grabFocus() override
    {
        ++focusRequests;
        return isAlive;
    }
    bool sameAs(const AccessibleElement& other) const override { return &other == this; }
};

class FakeAccessibility final : public Accessibility {
public:
    bool isTrusted = true;
    std::shared_ptr<FakeElement> focus; // the element with keyboard focus
    int followers = 0; // FocusFollowing objects alive
    bool answering = true; // false: the focused program lets every question pass
    QSet<qint64> silent; // programs that let every question pass
    bool onTheBus = false; // with no focus: the front program answers that nothing in it has the focus
    // A program that let a question pass is held as hung a while, as the
    // bus's own link holds it, and asked again before its field is read.
    HeldPrograms<qint64> held;
    bool trusted() override { return isTrusted; }
    FocusedField focusedField(qint64 pid, bool withText) override
    {
        const qint64 who = pid != 0 ? pid : focus ? focus->pidValue : 0;
        const auto answers = [&] { return answering && !silent.contains(who); };
        const double now = Scheduler::shared().uptime();
        if (isTrusted && !answers()) {
            held.letPass(who, now);
            return {};
        }
        if (isTrusted && !held.askAgain(who, now, answers))
            return {};
        FocusedField field = Accessibility::focusedField(pid, withText);
        field.withoutField = isTrusted && !field.element && onTheBus;
        return field;
    }
    std::unique_ptr<FocusFollowing> followFocus() override;
    ElementPtr focused(qint64) override { return isTrusted ? focus : nullptr; }
    ElementPtr focusedIn(qint64 pid) override
    {
        return isTrusted && focus && focus->pidValue == pid ? focus : nullptr;
    }
};

class FakeKeys final : public KeyInjector {
public:
    struct Press {
        quint32 keysym;
        unsigned modifiers;
        quint32 time = 0; // the server's, as the key event was made
        bool operator==(const Press& o) const { return keysym == o.keysym && modifiers == o.modifiers; }
    };
    std::vector<Press> presses;
    bool focusedWindow = true; // false: nothing can take keys, none are sent
    std::function<void(const Press&)> sent; // each press, as it goes out
    quint32* serverTime = nullptr; // the desktop's clock of server times
    bool press(quint32 keysym, unsigned modifiers) override
    {
        if (!focusedWindow)
            return false;
        presses.push_back({keysym, modifiers, serverTime ? ++*serverTime : 0});
        if (sent)
            sent(presses.back());
        return true;
    }
};

class FakeClipboard final : public Clipboard {
public:
    ClipboardContents data;
    int count = 0;
    std::function<void()> pendingFetch;
    // The window with the keyboard focus now. A paste of the text we placed
    // comes from the program focused as it was placed or from the one focused
    // as it asks; any other program's ask (a paste the user started there
    // earlier, a clipboard manager) is no paste of it.
    std::function<quint64()> focused;
    quint64 fetchTarget = 0; // focused as the text was placed
    bool unanswered = false; // the owner does not hand its contents over
    int reads = 0; // of the contents
    // The clipboard is ours: programs ask us for it (until another program copies).
    bool ours = false;
    // Texts kept for programs (by window: a program has one here), and the
    // desktop's clock of server times, which their chords' key events share.
    KeptTexts kept;
    quint32* serverTime = nullptr;
    // The server times of the user's own paste presses (paste keys, a
    // pointer button) and the windows they went to, which the kept texts
    // tell a program's late paste by.
    std::vector<std::pair<quint32, quint64>> usersPresses;
    // The user presses the paste keys in the program that owns `window`:
    // its server time.
    quint32 userPressesPaste(quint64 window);
    FakeClipboard();
    // Each write of contents, as it is made.
    std::function<void(const ClipboardContents&)> wrote;
    int changeCount() override { return count; }
    // Formats its owner is too slow to hand over: a read leaves them out.
    QStringList slow;
    std::optional<ClipboardContents> contents() override;
    QStringList unread() override { return unread_; }
    void write(const ClipboardContents& contents) override;
    void setText(const QString& text, std::function<void()> fetched) override;
    void clear() override;
    // The primary selection's text, and whether we own it (until another
    // program selects something).
    QString primary;
    bool primaryOurs = false;
    void setPrimaryText(const QString& text, std::function<void()> fetched) override;
    void clearPrimary() override;
    int reserve(quint64 window, const QString& text, std::function<void()> taken) override;
    void sent(int number) override;
    void empty(int number, bool passed = false) override;
    void release(int number) override;
    void forgetKeptWords() override { kept.forgetWords(); }
    // Another program selects text: the primary selection is its own.
    void userSelects(const QString& text);
    // A program pastes the primary selection (Shift+Insert in xterm, the
    // middle button): what it gets.
    QString pastePrimary();
    // Another program copies something.
    void userCopies(const QString& text);
    void userCopies(const ClipboardContents& contents);
    // The paste target takes the data.
    void fetch();
    // The program that owns `window` pastes: what it is given (the text kept
    // for it first, while the clipboard is ours), asked once, at no known time.
    QString pasteInto(quint64 window);
    // It pastes for the key event of `time`, asking for each target in turn
    // until one gives text (as GTK does); "" when none did.
    QString pasteInto(quint64 window, quint32 time, const QStringList& targets);
    // One ask: the bytes of a target, as the owner of the clipboard gives
    // them to the program of `window` (0: a program nothing is kept for)
    // for a paste started at `time`; none when refused. The contents are
    // given as written, each format under its own name; text named only
    // text/plain answers for the X text targets too, as Qt's owner and ours do.
    // requestor: the window the ask comes from (0: `window` itself); GTK
    // asks from another one while one of its asks is still answered.
    std::optional<QByteArray> ask(quint64 window, quint32 time, const QString& target, quint64 requestor = 0);
    // What a program nothing is kept for gets for a target now, without
    // counting as a paste.
    std::optional<QByteArray> given(const QString& target) const;
    QString text() const;

private:
    std::function<void()> primaryFetched_;
    QStringList unread_;
};

class FakeWorkspace final : public Workspace {
public:
    QList<RunningApp> apps;
    qint64 front = 0;
    QList<qint64> activations;
    std::function<void(qint64)> activated; // a program was brought to the front
    RunningApp frontmost() override;
    QList<RunningApp> running() override { return apps; }
    bool activate(qint64 pid) override;
    bool isRunning(qint64 pid) override;
};

class FakeGlobalKeys final : public GlobalKeys {
public:
    struct Chord {
        quint32 keysym;
        unsigned modifiers;
        bool operator==(const Chord&) const = default;
    };
    QList<Chord> grabs;
    QList<Chord> heldByOthers; // grabs that are refused
    bool tapAllowed = true;
    bool tapOpen = false;
    int tapOpens = 0;
    bool grabReportsFirst = false; // the server may deliver either report first

    void setGrabHandler(Handler handler) override { grabHandler_ = std::move(handler); }
    bool grab(quint32 keysym, unsigned modifiers) override;
    void ungrab(quint32 keysym, unsigned modifiers) override;
    bool openTap(Handler handler) override;
    bool tapAlive() const override { return tapOpen; }
    void closeTap() override;

    // A key press on the desktop: the tap sees it, then the grab when one matches.
    void press(KeyEvent press);

private:
    Handler grabHandler_;
    Handler tapHandler_;
    unsigned long clock_ = 1000;
};

// All fakes together, installed for the object's life.
struct FakeDesktop {
    FakeAccessibility accessibility;
    FakeKeys keys;
    FakeClipboard clipboard;
    FakeWorkspace workspace;
    FakeGlobalKeys globalKeys;
    FakeGlobalKeys keyMonitor;
    Desktop desktop{&accessibility, &keys, &clipboard, &workspace, &globalKeys, &keyMonitor};
    quint32 serverTime = 1000;
    FakeDesktop()
    {
        keys.serverTime = clipboard.serverTime = &serverTime;
        clipboard.focused = [this] { return workspace.frontmost().window; };
        previous_ = Desktop::install(&desktop);
    }
    ~FakeDesktop() { Desktop::install(previous_); }
    FakeDesktop(const FakeDesktop&) = delete;
    FakeDesktop& operator=(const FakeDesktop&) = delete;

private:
    Desktop* previous_ = nullptr;
};

} // namespace platform
