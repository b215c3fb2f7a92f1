#include "foundation/TextContext.h"

#include "foundation/Paste.h"
#include "platform/Desktop.h"

#include <QHash>

QString rawValue(TextCapability capability)
{
    switch (capability) {
    case TextCapability::full:
        return QStringLiteral("full");
    case TextCapability::verified:
        return QStringLiteral("verified");
    case TextCapability::typingOnly:
        break;
    }
    return QStringLiteral("typingOnly");
}

std::optional<TextCapability> textCapability(const QString& raw)
{
    for (auto c : {TextCapability::full, TextCapability::verified, TextCapability::typingOnly})
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

namespace AXText {

platform::ElementPtr focusedElement()
{
    auto& desktop = platform::Desktop::shared();
    if (!desktop.accessibility || !desktop.accessibility->trusted())
        return nullptr;
    const qint64 front = desktop.workspace ? desktop.workspace->frontmost().pid : 0;
    return desktop.accessibility->focused(front);
}

platform::FocusedField focusedField(qint64 pid, bool withText)
{
    auto* a11y = platform::Desktop::shared().accessibility;
    if (!a11y || !a11y->trusted()) {
        platform::FocusedField none;
        none.answered = true;
        return none;
    }
    return a11y->focusedField(pid, withText);
}

bool secureInputOn()
{
    return false;
}

bool isSecure(const platform::ElementPtr& element)
{
    if (secureInputOn())
        return true;
    if (!element)
        return false;
    return isSecure(element->traits());
}

bool isSecure(const platform::ElementTraits& traits)
{
    return secureInputOn() || traits.password || role(traits) == QLatin1String("AXSecureTextField");
}

bool takesWords(const platform::ElementTraits& traits)
{
    return traits.takesTyping || traits.role == QLatin1String("terminal");
}

TextCapability capability(const platform::ElementPtr& element)
{
    if (!element || isSecure(element) || !element->text())
        return TextCapability::typingOnly;
    return element->canSetSelection() && element->canEditText() ? TextCapability::full
                                                                : TextCapability::verified;
}

TextCapability capability(const platform::FocusedField& field)
{
    if (!field.answered || !field.element || isSecure(field.traits) || !field.text)
        return TextCapability::typingOnly;
    return field.traits.canSetSelection && field.traits.canEditText ? TextCapability::full : TextCapability::verified;
}

std::optional<int> caret(const platform::ElementPtr& element)
{
    if (!element || isSecure(element))
        return std::nullopt;
    const auto span = element->selection();
    if (!span)
        return std::nullopt;
    return span->location + span->length;
}

platform::Edit replace(const platform::ElementPtr& element, TextRange range, const QString& text)
{
    if (!element || isSecure(element))
        return {};
    return element->replace({range.location, range.length}, text);
}

std::optional<QString> styleSignature(const platform::ElementPtr& element, int index)
{
    if (!element || isSecure(element))
        return std::nullopt;
    const auto style = element->styleAt(index);
    if (!style)
        return std::nullopt;
    return style->fontName + QLatin1Char('|') + style->fontSize + QLatin1Char('|') + style->underline;
}

QString roleForBusRole(const QString& busRole, bool editable)
{
    static const QHash<QString, QString> table{
        {QStringLiteral("entry"), QStringLiteral("AXTextField")},
        {QStringLiteral("text"), QStringLiteral("AXTextArea")},
        {QStringLiteral("terminal"), QStringLiteral("AXTextArea")},
        {QStringLiteral("password text"), QStringLiteral("AXSecureTextField")},
        {QStringLiteral("list"), QStringLiteral("AXList")},
        {QStringLiteral("list box"), QStringLiteral("AXList")},
        {QStringLiteral("tree"), QStringLiteral("AXOutline")},
        {QStringLiteral("tree table"), QStringLiteral("AXOutline")},
        {QStringLiteral("table"), QStringLiteral("AXTable")},
        {QStringLiteral("image"), QStringLiteral("AXImage")},
        {QStringLiteral("icon"), QStringLiteral("AXImage")},
        {QStringLiteral("push button"), QStringLiteral("AXButton")},
        {QStringLiteral("button"), QStringLiteral("AXButton")},
        {QStringLiteral("table cell"), QStringLiteral("AXCell")},
        {QStringLiteral("list item"), QStringLiteral("AXCell")},
        {QStringLiteral("table row"), QStringLiteral("AXRow")},
        {QStringLiteral("slider"), QStringLiteral("AXSlider")},
        {QStringLiteral("menu item"), QStringLiteral("AXMenuItem")},
        {QStringLiteral("check menu item"), QStringLiteral("AXMenuItem")},
        {QStringLiteral("radio menu item"), QStringLiteral("AXMenuItem")},
        {QStringLiteral("menu bar"), QStringLiteral("AXMenuBar")},
        {QStringLiteral("menu"), QStringLiteral("AXMenuBarItem")},
        {QStringLiteral("check box"), QStringLiteral("AXCheckBox")},
        {QStringLiteral("toggle button"), QStringLiteral("AXCheckBox")},
        {QStringLiteral("radio button"), QStringLiteral("AXRadioButton")},
        {QStringLiteral("tool bar"), QStringLiteral("AXToolbar")},
        {QStringLiteral("page tab list"), QStringLiteral("AXTabGroup")},
        {QStringLiteral("split pane"), QStringLiteral("AXSplitGroup")},
        {QStringLiteral("scroll bar"), QStringLiteral("AXScrollBar")},
        {QStringLiteral("link"), QStringLiteral("AXLink")},
    };
    if (busRole == QLatin1String("combo box"))
        return editable ? QStringLiteral("AXComboBox") : QStringLiteral("AXPopUpButton");
    return table.value(busRole, busRole);
}

QString role(const platform::ElementPtr& element)
{
    return element ? role(element->traits()) : QString();
}

QString role(const platform::ElementTraits& traits)
{
    if (traits.role.isEmpty())
        return {};
    if (traits.password)
        return QStringLiteral("AXSecureTextField");
    return roleForBusRole(traits.role, traits.canEditText);
}

} // namespace AXText

std::optional<AppRef> MacTextContext::frontmostApp()
{
    auto* workspace = platform::Desktop::shared().workspace;
    if (!workspace)
        return std::nullopt;
    const auto app = workspace->frontmost();
    if (app.pid == 0)
        return std::nullopt;
    AppRef ref;
    ref.id = static_cast<qint32>(app.pid);
    ref.name = app.name.isEmpty() ? QStringLiteral("that app") : app.name;
    if (!app.id.isEmpty())
        ref.bundleID = app.id;
    ref.terminal = Paste::isTerminal(app, QString());
    return ref;
}

std::optional<TextContext> MacTextContext::focusedContext()
{
    return focusedContextOf(frontmostApp());
}

std::optional<TextContext> MacTextContext::focusedContextOf(const std::optional<AppRef>& app)
{
    if (!app)
        return std::nullopt;
    TextContext context;
    context.app = *app;
    context.isSecure = AXText::secureInputOn();
    // Everything the context needs, asked of the application in one go.
    const platform::FocusedField field = AXText::focusedField(app->id, true);
    if (!field.answered) {
        // Nothing is known about the field, not even whether it takes a
        // password: it counts as one.
        context.answered = false;
        context.isSecure = true;
        return context;
    }
    if (!field.element)
        return context;
    context.handle = field.element;
    context.isSecure = AXText::isSecure(field.traits);
    // A password field keeps its text to itself: value "" and caret 0.
    if (context.isSecure || !field.text)
        return context;
    context.capability = AXText::capability(field);
    context.value = *field.text;
    context.caret = field.selection ? field.selection->location + field.selection->length
                                    : static_cast<int>(field.text->size());
    return context;
}

bool MacTextEditor::select(const TextRange& range, const TextContext& context)
{
    if (!context.handle || context.isSecure || AXText::isSecure(context.handle))
        return false;
    return context.handle->setSelection({range.location, range.length});
}
