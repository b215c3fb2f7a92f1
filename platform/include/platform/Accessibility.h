// Accessibility: the focused element of other applications and its text.
//
// The program reads and edits the text field that has keyboard focus in
// another application through the desktop's accessibility bus. Every offset
// and length here counts UTF-16 code units (QString indices); a backend whose
// bus counts otherwise converts in both directions, so emoji and combining
// accents never shift an edit.
//
// Roles are the bus's own role names ("entry", "text", "password text",
// "push button"...); a single-line text field is always "entry". A password
// field never gives its text.
//
// Threading: any thread. The other application is asked on a thread of the
// backend's own. On the main thread a question waits for its answer a few
// tens of milliseconds at most; on any other thread a slow application gets
// a few seconds. Without an answer a question reads as if nothing were there
// (no element, no text), except what an element is: an element whose kind
// could not be read counts as a password field, never typed into.
//
// Actions (setSelection, replace, grabFocus) are never given up half-way:
// either they never start, or they return what they really did, however long
// the application takes (each of its answers is bounded by the backend). So
// they are called off the main thread.
#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace platform {

struct TextSpan {
    int location = 0;
    int length = 0;
    bool operator==(const TextSpan&) const = default;
};

// How an edit ended; true when the field holds the new text there.
struct Edit {
    enum class Kind {
        done,
        // Not done, or not as asked: the field or its caret may have changed.
        failed,
        // The application fell silent before anything was asked to change,
        // and stayed so: the field is as it was.
        unanswered,
    };
    Kind kind = Kind::failed;
    explicit operator bool() const { return kind == Kind::done; }
    static Edit of(bool done) { return {done ? Kind::done : Kind::failed}; }
};

// The look of one character, as far as the application tells it.
struct TextStyle {
    QString fontName; // family with weight and slant, e.g. "DejaVu Sans 700 italic"
    QString fontSize; // points as the application writes them, "" when unknown
    QString underline; // "" when unknown
};

// What an element is and allows, read together: a backend answers it with
// as few questions to the application as it can.
struct ElementTraits {
    QString role; // as role() gives it
    bool password = true; // also when the element's kind could not be read
    bool canSetSelection = false;
    bool canEditText = false;
    // Typing may change it: it offers text editing or says it is editable,
    // and is not read-only. A label, a link or a button takes no typing,
    // whatever its role.
    bool takesTyping = false;
};

class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;
    virtual qint64 pid() const = 0; // 0 when unknown
    virtual bool alive() const = 0; // its role can still be read
    virtual QString role() const = 0; // "" when unreadable
    virtual bool isPassword() const = 0;
    // The whole text; none without a text interface or for a password field.
    virtual std::optional<QString> text() const = 0;
    // The selected range, or the caret as an empty range; none when unreadable.
    virtual std::optional<TextSpan> selection() const = 0;
    virtual bool canSetSelection() const = 0;
    virtual bool canEditText() const = 0;
    virtual bool takesTyping() const { return canEditText(); }
    virtual bool setSelection(TextSpan span) = 0;
    // Replaces span by text and checks that the field now holds it there.
    virtual Edit replace(TextSpan span, const QString& text) = 0;
    virtual std::optional<TextStyle> styleAt(int index) const = 0;
    virtual bool grabFocus() = 0;
    virtual bool sameAs(const AccessibleElement& other) const = 0;
    // Read fresh on every call, like the answers it gathers.
    virtual ElementTraits traits() const
    {
        return {role(), isPassword(), canSetSelection(), canEditText(), takesTyping()};
    }
};
using ElementPtr = std::shared_ptr<AccessibleElement>;

// The focused element and what it is, read together in one visit to the
// application.
struct FocusedField {
    // The application answered (or nothing on the bus has the focus). When
    // false, nothing is known, not even whether the field takes a password.
    bool answered = false;
    ElementPtr element; // null when nothing has focus there
    // With no element: the program is on the bus and answered, and nothing
    // in it has the focus (a dialog of buttons), as against a program the
    // bus does not know, which may still take pasted text.
    bool withoutField = false;
    ElementTraits traits;
    // Asked for only with the text; never for a password field.
    std::optional<QString> text;
    std::optional<TextSpan> selection;
};

// Held while the focus is followed; the last one let go stops it.
class FocusFollowing {
public:
    virtual ~FocusFollowing() = default;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;
    // Follows the focus from the bus's announcements while the returned
    // object lives, so finding the focused element asks one question instead
    // of walking an application's tree. Following costs every other program:
    // while anyone listens to the bus's events, Qt programs send each key
    // press over the bus and wait for the answer before acting on it. So it
    // is held only while speech is taken and delivered. Null: nothing to
    // follow with (the backend walks every time).
    virtual std::unique_ptr<FocusFollowing> followFocus() { return nullptr; }
    // The accessibility bus is reachable and switched on.
    virtual bool trusted() = 0;
    // The element with keyboard focus: in the application with pid, or in
    // any application when pid is 0; null when nothing has focus or not trusted.
    virtual ElementPtr focused(qint64 pid) = 0;
    // The focused element inside the application with pid only.
    virtual ElementPtr focusedIn(qint64 pid) = 0;
    // focused(pid) with its traits, and its text and selection when withText.
    virtual FocusedField focusedField(qint64 pid, bool withText)
    {
        FocusedField out;
        out.answered = true;
        out.element = focused(pid);
        if (!out.element)
            return out;
        out.traits = out.element->traits();
        if (withText && !out.traits.password) {
            out.text = out.element->text();
            out.selection = out.element->selection();
        }
        return out;
    }
};

} // namespace platform
