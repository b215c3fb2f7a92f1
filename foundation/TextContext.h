// TextContext: MacTextContext and MacTextEditor read and edit the focused field over AT-SPI.
//
// The focused text field of another application: its snapshot types, the
// two protocols the command runner and the ledger hold (reading and editing),
// and AXText, the stateless reads and writes through the accessibility bus.
//
// Ranges and carets are UTF-16 offsets, the same as QString indices. A
// password field is never read, stored or edited.
#pragma once

#include "platform/Accessibility.h"

#include <QString>

#include <optional>

struct AppRef {
    qint32 id = 0;
    QString name; // "that app" when the application has none
    std::optional<QString> bundleID; // .desktop id or WM_CLASS
    bool terminal = false; // a terminal emulator: keys go to what runs in it
    bool operator==(const AppRef&) const = default;
};

struct TextRange {
    int location = 0;
    int length = 0;
    bool operator==(const TextRange&) const = default;
};

enum class TextCapability { full, verified, typingOnly };
QString rawValue(TextCapability capability);
std::optional<TextCapability> textCapability(const QString& raw);

struct TextContext {
    AppRef app;
    QString value;
    int caret = 0;
    TextCapability capability = TextCapability::typingOnly;
    bool isSecure = false;
    platform::ElementPtr handle;
    // False when the application did not answer in time: nothing is known
    // about its field, not even whether it takes a password, so isSecure
    // is set too.
    bool answered = true;
};

class TextContextReading {
public:
    virtual ~TextContextReading() = default;
    virtual std::optional<AppRef> frontmostApp() = 0;
    virtual std::optional<TextContext> focusedContext() = 0;
    // The same for a frontmost application read before, so that the field
    // can be read off the main thread (the application list is not).
    virtual std::optional<TextContext> focusedContextOf(const std::optional<AppRef>&) { return focusedContext(); }
};

class TextEditing {
public:
    virtual ~TextEditing() = default;
    virtual bool select(const TextRange& range, const TextContext& context) = 0;
};

namespace AXText {

// The element with keyboard focus; null when not trusted for accessibility.
platform::ElementPtr focusedElement();
// The same with what it is (and its text when withText), in one question; a
// field of the frontmost application, or of any when pid is 0.
platform::FocusedField focusedField(qint64 pid, bool withText);
// Whether typing into the element must be refused.
bool isSecure(const platform::ElementPtr& element);
// The same from the element's traits, read once for several answers.
bool isSecure(const platform::ElementTraits& traits);
// Words typed or pasted there can land: it takes typing, or it is a
// terminal (which takes them as keys). Decided by what the element can do,
// never by its role alone.
bool takesWords(const platform::ElementTraits& traits);
TextCapability capability(const platform::ElementPtr& element);
// The same from a field read with its text.
TextCapability capability(const platform::FocusedField& field);
// End of the selected range, none when it cannot be read.
std::optional<int> caret(const platform::ElementPtr& element);
platform::Edit replace(const platform::ElementPtr& element, TextRange range, const QString& text);
// "font|size|underline" of the character at index; changes when the
// application applies bold, italic or underline. None past the end.
std::optional<QString> styleSignature(const platform::ElementPtr& element, int index);
// The element's role in the program's own role names ("AXTextField",
// "AXButton"...), "" when unreadable.
QString role(const platform::ElementPtr& element);
QString role(const platform::ElementTraits& traits);
// The same for a bus role name; editable tells combo boxes apart.
QString roleForBusRole(const QString& busRole, bool editable);
// A system-wide secure input mode; X11 has none.
bool secureInputOn();

} // namespace AXText

class MacTextContext final : public TextContextReading {
public:
    std::optional<AppRef> frontmostApp() override;
    std::optional<TextContext> focusedContext() override;
    std::optional<TextContext> focusedContextOf(const std::optional<AppRef>& front) override;
};

class MacTextEditor final : public TextEditing {
public:
    bool select(const TextRange& range, const TextContext& context) override;
};
