// libatspi pulls in GLib, whose headers use "signals" as a name.
#undef signals
#include <atspi/atspi.h>

#include "AtspiAccessibility.h"

#include "AtspiFocusWatch.h"
#include "platform/TextOffsets.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace platform {

namespace {

// Frees a GError and tells whether there was one.
bool failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

QString fromUtf8(gchar* s)
{
    if (!s)
        return {};
    QString out = QString::fromUtf8(s);
    g_free(s);
    return out;
}

// All of an element's states in one question, asked of its application
// directly. Asking through libatspi costs more: once it has a state set for
// an element it asks the application again for each state tested and before
// each of its own cache checks, as states are never cached here.
struct States {
    quint64 bits = quint64(1) << ATSPI_STATE_DEFUNCT; // unreadable: gone
    bool has(AtspiStateType state) const { return (bits >> state) & 1; }
};

// How long a state question may hold the main thread when the application
// does not answer.
constexpr int kStateQueryMs = 800;

States statesOf(AtspiAccessible* acc)
{
    const AtspiApplication* app = acc ? acc->parent.app : nullptr;
    if (!app || !app->bus || !app->bus_name || !acc->parent.path)
        return {};
    DBusMessage* call =
        dbus_message_new_method_call(app->bus_name, acc->parent.path, "org.a11y.atspi.Accessible", "GetState");
    if (!call)
        return {};
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply = dbus_connection_send_with_reply_and_block(app->bus, call, kStateQueryMs, &error);
    dbus_message_unref(call);
    States out;
    if (!reply) {
        dbus_error_free(&error);
        return out;
    }
    DBusMessageIter iter;
    DBusMessageIter words;
    if (dbus_message_has_signature(reply, "au") && dbus_message_iter_init(reply, &iter)) {
        dbus_message_iter_recurse(&iter, &words);
        const dbus_uint32_t* word = nullptr;
        int count = 0;
        dbus_message_iter_get_fixed_array(&words, &word, &count);
        if (count >= 2)
            out.bits = quint64(word[1]) << 32 | word[0];
    }
    dbus_message_unref(reply);
    return out;
}

bool hasState(AtspiAccessible* acc, AtspiStateType state)
{
    return statesOf(acc).has(state);
}

class AtspiElement final : public AccessibleElement {
public:
    // pid, when the caller knows it already (-1: asked when wanted).
    explicit AtspiElement(AtspiAccessible* acc, qint64 pid = -1)
        : acc_(static_cast<AtspiAccessible*>(g_object_ref(acc))), pid_(pid)
    {
        keepOnlyInterfaces(acc_);
    }
    ~AtspiElement() override { g_object_unref(acc_); }

    qint64 pid() const override
    {
        // The bus daemon answers for the element's connection, whose process
        // never changes: asked once.
        if (pid_ < 0) {
            GError* error = nullptr;
            const guint pid = atspi_accessible_get_process_id(acc_, &error);
            if (failed(error))
                return 0;
            pid_ = pid;
        }
        return pid_;
    }

    AtspiRole roleValue() const
    {
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(acc_, &error);
        return failed(error) ? ATSPI_ROLE_INVALID : role;
    }

    bool hasState(AtspiStateType state) const { return platform::hasState(acc_, state); }
    States states() const { return statesOf(acc_); }

    bool alive() const override { return roleValue() != ATSPI_ROLE_INVALID && !hasState(ATSPI_STATE_DEFUNCT); }

    // Some toolkits give single-line fields the plain text role.
    static QString roleName(AtspiRole role, const States& states)
    {
        if (role == ATSPI_ROLE_INVALID)
            return {};
        if (role == ATSPI_ROLE_TEXT && !states.has(ATSPI_STATE_MULTI_LINE))
            return QStringLiteral("entry");
        return fromUtf8(atspi_role_get_name(role));
    }

    QString role() const override
    {
        const AtspiRole role = roleValue();
        return role == ATSPI_ROLE_TEXT ? roleName(role, states()) : roleName(role, {});
    }

    // One question for the role and one for the states.
    ElementTraits traits() const override
    {
        const AtspiRole role = roleValue();
        if (role == ATSPI_ROLE_INVALID)
            return {};
        const States now = states();
        ElementTraits out;
        out.role = roleName(role, now);
        out.password = role == ATSPI_ROLE_PASSWORD_TEXT;
        out.canSetSelection = hasText() && (now.has(ATSPI_STATE_EDITABLE) || now.has(ATSPI_STATE_SELECTABLE_TEXT));
        out.canEditText = hasEditableText() && now.has(ATSPI_STATE_EDITABLE) && !now.has(ATSPI_STATE_READ_ONLY);
        return out;
    }

    bool isPassword() const override { return roleValue() == ATSPI_ROLE_PASSWORD_TEXT; }

    AtspiText* textIface() const { return atspi_accessible_get_text_iface(acc_); }

    // The field's text and how the application counts offsets: the bus
    // counts code points, but some toolkits hand out UTF-16 indices.
    struct Snapshot {
        QString text;
        bool utf16 = false;
        int toBus(int units) const { return utf16 ? units : codePointOffset(text, units); }
        int fromBus(int offset) const { return utf16 ? qMin(offset, int(text.size())) : utf16Offset(text, offset); }
    };

    std::optional<Snapshot> snapshot() const
    {
        AtspiText* text = textIface();
        if (!text)
            return std::nullopt;
        GError* error = nullptr;
        const gint count = atspi_text_get_character_count(text, &error);
        std::optional<Snapshot> out;
        if (!failed(error)) {
            gchar* s = atspi_text_get_text(text, 0, count, &error);
            if (!failed(error)) {
                Snapshot snap{fromUtf8(s)};
                snap.utf16 = count == snap.text.size() && codePointOffset(snap.text, int(snap.text.size())) != count;
                out = snap;
            }
        }
        g_object_unref(text);
        return out;
    }

    std::optional<QString> rawText() const
    {
        const auto snap = snapshot();
        return snap ? std::optional(snap->text) : std::nullopt;
    }

    std::optional<QString> text() const override
    {
        if (isPassword())
            return std::nullopt;
        return rawText();
    }

    std::optional<TextSpan> selection() const override
    {
        if (isPassword())
            return std::nullopt;
        const auto value = snapshot();
        AtspiText* text = textIface();
        if (!value || !text) {
            if (text)
                g_object_unref(text);
            return std::nullopt;
        }
        GError* error = nullptr;
        std::optional<TextSpan> out;
        const gint n = atspi_text_get_n_selections(text, &error);
        if (!failed(error) && n > 0) {
            AtspiRange* range = atspi_text_get_selection(text, 0, &error);
            if (!failed(error) && range) {
                const int start = value->fromBus(qMin(range->start_offset, range->end_offset));
                const int end = value->fromBus(qMax(range->start_offset, range->end_offset));
                if (end > start)
                    out = TextSpan{start, end - start};
            }
            if (range)
                g_free(range);
        }
        if (!out) {
            const gint caret = atspi_text_get_caret_offset(text, &error);
            if (!failed(error) && caret >= 0)
                out = TextSpan{value->fromBus(caret), 0};
        }
        g_object_unref(text);
        return out;
    }

    // Interfaces are kept by libatspi once asked (keepOnlyInterfaces).
    bool hasText() const
    {
        AtspiText* text = textIface();
        if (text)
            g_object_unref(text);
        return text != nullptr;
    }
    bool hasEditableText() const
    {
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(acc_);
        if (editable)
            g_object_unref(editable);
        return editable != nullptr;
    }

    bool canSetSelection() const override
    {
        if (!hasText())
            return false;
        const States now = states();
        return now.has(ATSPI_STATE_EDITABLE) || now.has(ATSPI_STATE_SELECTABLE_TEXT);
    }

    bool canEditText() const override
    {
        if (!hasEditableText())
            return false;
        const States now = states();
        return now.has(ATSPI_STATE_EDITABLE) && !now.has(ATSPI_STATE_READ_ONLY);
    }

    bool setSelection(TextSpan span) override
    {
        const auto value = snapshot();
        AtspiText* text = textIface();
        if (!value || !text || span.location < 0 || span.length < 0
            || span.location + span.length > value->text.size()) {
            if (text)
                g_object_unref(text);
            return false;
        }
        const gint start = value->toBus(span.location);
        const gint end = value->toBus(span.location + span.length);
        GError* error = nullptr;
        bool ok = false;
        const gint n = atspi_text_get_n_selections(text, &error);
        failed(error);
        if (start == end) {
            for (gint i = n - 1; i >= 0; --i) {
                atspi_text_remove_selection(text, i, &error);
                failed(error);
            }
            ok = atspi_text_set_caret_offset(text, start, &error) && !failed(error);
        } else if (n > 0) {
            ok = atspi_text_set_selection(text, 0, start, end, &error) && !failed(error);
        } else {
            ok = atspi_text_add_selection(text, start, end, &error) && !failed(error);
        }
        g_object_unref(text);
        return ok;
    }

    bool replace(TextSpan span, const QString& replacement) override
    {
        if (isPassword() || !canEditText())
            return false;
        const auto before = snapshot();
        if (!before || span.location < 0 || span.length < 0 || span.location + span.length > before->text.size())
            return false;
        // The same field first takes the range as its selection.
        if (!setSelection(span))
            return false;
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(acc_);
        if (!editable)
            return false;
        const gint start = before->toBus(span.location);
        const gint end = before->toBus(span.location + span.length);
        GError* error = nullptr;
        bool ok = true;
        if (end > start)
            ok = atspi_editable_text_delete_text(editable, start, end, &error) && !failed(error);
        if (ok && !replacement.isEmpty()) {
            const QByteArray utf8 = replacement.toUtf8();
            const gint length = before->utf16 ? gint(replacement.size()) : gint(replacement.toUcs4().size());
            ok = atspi_editable_text_insert_text(editable, start, utf8.constData(), length, &error) && !failed(error);
        }
        g_object_unref(editable);
        if (!ok)
            return false;
        // Check the field now holds exactly the new text there.
        const auto after = rawText();
        QString expected = before->text;
        expected.replace(span.location, span.length, replacement);
        return after && *after == expected;
    }

    std::optional<TextStyle> styleAt(int index) const override
    {
        if (isPassword())
            return std::nullopt;
        const auto value = snapshot();
        if (!value || index < 0 || index >= value->text.size())
            return std::nullopt;
        AtspiText* text = textIface();
        if (!text)
            return std::nullopt;
        GError* error = nullptr;
        gint start = 0, end = 0;
        GHashTable* attrs = atspi_text_get_attribute_run(text, value->toBus(index), TRUE, &start, &end, &error);
        g_object_unref(text);
        if (failed(error) || !attrs)
            return TextStyle{};
        auto get = [&](const char* key) {
            const auto* v = static_cast<const gchar*>(g_hash_table_lookup(attrs, key));
            return v ? QString::fromUtf8(v) : QString();
        };
        TextStyle style;
        style.fontName = get("family-name");
        const QString weight = get("weight");
        if (!weight.isEmpty() && weight != QLatin1String("400") && weight != QLatin1String("normal"))
            style.fontName += QLatin1Char(' ') + weight;
        const QString slant = get("style");
        if (!slant.isEmpty() && slant != QLatin1String("normal"))
            style.fontName += QLatin1Char(' ') + slant;
        style.fontSize = get("size");
        style.underline = get("underline");
        if (style.underline == QLatin1String("none"))
            style.underline = QStringLiteral("0");
        g_hash_table_unref(attrs);
        return style;
    }

    bool grabFocus() override
    {
        AtspiComponent* component = atspi_accessible_get_component_iface(acc_);
        if (!component)
            return false;
        GError* error = nullptr;
        const bool ok = atspi_component_grab_focus(component, &error) && !failed(error);
        g_object_unref(component);
        return ok;
    }

    bool sameAs(const AccessibleElement& other) const override
    {
        const auto* o = dynamic_cast<const AtspiElement*>(&other);
        if (!o)
            return false;
        if (o->acc_ == acc_)
            return true;
        const auto* a = reinterpret_cast<const AtspiObject*>(acc_);
        const auto* b = reinterpret_cast<const AtspiObject*>(o->acc_);
        return a->app && b->app && qstrcmp(a->path, b->path) == 0
            && qstrcmp(a->app->bus_name, b->app->bus_name) == 0;
    }

private:
    AtspiAccessible* acc_;
    mutable qint64 pid_;
};

// A walk through an application's tree: each node costs the application a
// few round trips, so a big tree is cut off by node count and by time.
struct Walk {
    int budget = kWalkNodes;
    QDeadlineTimer deadline{kWalkBoundMs};
    bool over() { return --budget < 0 || deadline.hasExpired(); }
};

// Depth-first search for the focused element below node, through showing
// nodes only; each node's states are asked for once.
AtspiAccessible* findFocusedBelow(AtspiAccessible* node, Walk& walk)
{
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(node, &error);
    if (failed(error))
        return nullptr;
    for (gint i = 0; i < count; ++i) {
        if (walk.over())
            return nullptr;
        AtspiAccessible* child = atspi_accessible_get_child_at_index(node, i, &error);
        if (failed(error) || !child)
            continue;
        bool focused = false;
        bool showing = false;
        const States states = statesOf(child);
        focused = states.has(ATSPI_STATE_FOCUSED);
        showing = states.has(ATSPI_STATE_SHOWING);
        AtspiAccessible* found = nullptr;
        if (focused)
            found = static_cast<AtspiAccessible*>(g_object_ref(child));
        else if (showing)
            found = findFocusedBelow(child, walk);
        g_object_unref(child);
        if (found)
            return found;
    }
    return nullptr;
}

AtspiAccessible* findFocused(AtspiAccessible* app)
{
    if (hasState(app, ATSPI_STATE_FOCUSED))
        return static_cast<AtspiAccessible*>(g_object_ref(app));
    Walk walk;
    return findFocusedBelow(app, walk);
}

} // namespace

bool AtspiAccessibility::ready()
{
    if (initialised_ < 0) {
        // atspi_init() answers 1 when already initialised by someone else.
        const int rc = atspi_init();
        initialised_ = (rc == 0 || rc == 1) ? 1 : 0;
    }
    return initialised_ == 1;
}

bool AtspiAccessibility::trusted()
{
    // Asked before every synthetic key: the watch's answer costs nothing.
    return accessibilityBusWatched() && ready();
}

namespace {

// Asks the application itself for its focused element, in one call, when it
// offers the Collection interface (GTK, browsers); null otherwise.
AtspiAccessible* askCollection(AtspiAccessible* app)
{
    AtspiCollection* collection = atspi_accessible_get_collection_iface(app);
    if (!collection)
        return nullptr;
    GArray* wanted = g_array_new(FALSE, FALSE, sizeof(AtspiStateType));
    const AtspiStateType focusedState = ATSPI_STATE_FOCUSED;
    g_array_append_val(wanted, focusedState);
    AtspiStateSet* states = atspi_state_set_new(wanted);
    g_array_free(wanted, TRUE);
    AtspiMatchRule* rule = atspi_match_rule_new(states, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE,
                                                nullptr, ATSPI_Collection_MATCH_NONE, nullptr,
                                                ATSPI_Collection_MATCH_NONE, FALSE);
    g_object_unref(states);
    GError* error = nullptr;
    GArray* matches = atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &error);
    g_object_unref(rule);
    g_object_unref(collection);
    AtspiAccessible* found = nullptr;
    if (!failed(error) && matches) {
        if (matches->len > 0)
            found = g_array_index(matches, AtspiAccessible*, 0);
        for (guint i = 1; i < matches->len; ++i)
            g_object_unref(g_array_index(matches, AtspiAccessible*, i));
    }
    if (matches)
        g_array_free(matches, TRUE);
    return found;
}

// The focused element of the first application on the bus that wants takes
// (a new reference). Our own process is never asked: it would have to answer
// itself.
template <typename Wants>
AtspiAccessible* searchApps(Wants wants)
{
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop)
        return nullptr;
    GError* error = nullptr;
    const gint apps = atspi_accessible_get_child_count(desktop, &error);
    failed(error);
    AtspiAccessible* found = nullptr;
    for (gint i = 0; i < apps && !found; ++i) {
        AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
        if (failed(error) || !app)
            continue;
        const guint appPid = atspi_accessible_get_process_id(app, &error);
        if (!failed(error) && appPid != QCoreApplication::applicationPid() && wants(qint64(appPid))) {
            keepOnlyInterfaces(app);
            found = askCollection(app);
            if (!found)
                found = findFocused(app);
        }
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

// Whether the element has the keyboard focus now: one question to its
// application, which also fails when the element or the application is gone.
bool holdsFocus(AtspiAccessible* element)
{
    const States states = statesOf(element);
    return states.has(ATSPI_STATE_FOCUSED) && !states.has(ATSPI_STATE_DEFUNCT);
}

// The element the watch knows as focused, once it has been checked to still
// hold the focus; an element that does not is forgotten.
ElementPtr confirmed(AtspiFocusWatch& watch, AtspiAccessible* known, qint64 pid)
{
    if (!known)
        return nullptr;
    ElementPtr out;
    if (holdsFocus(known))
        out = std::make_shared<AtspiElement>(known, pid);
    else
        watch.forget(known);
    g_object_unref(known);
    return out;
}

// A walk's answer, which the watch keeps until the next announcement.
ElementPtr walked(AtspiFocusWatch& watch, AtspiAccessible* found)
{
    if (!found)
        return nullptr;
    watch.remember(found);
    ElementPtr out = std::make_shared<AtspiElement>(found);
    g_object_unref(found);
    return out;
}

} // namespace

std::unique_ptr<FocusFollowing> AtspiAccessibility::followFocus()
{
    if (!trusted())
        return nullptr;
    struct Following final : FocusFollowing {
        Following() { AtspiFocusWatch::shared().follow(); }
        ~Following() override { AtspiFocusWatch::shared().unfollow(); }
    };
    return std::make_unique<Following>();
}

ElementPtr AtspiAccessibility::focusedIn(qint64 pid)
{
    if (!trusted() || pid <= 0 || pid == QCoreApplication::applicationPid())
        return nullptr;
    auto& watch = AtspiFocusWatch::shared();
    watch.takePending();
    if (ElementPtr known = confirmed(watch, watch.lastIn(pid), pid))
        return known;
    // Nothing announced, or the announced element has lost the focus since
    // (an announcement still on its way): the application's tree is walked.
    return walked(watch, searchApps([pid](qint64 appPid) { return appPid == pid; }));
}

ElementPtr AtspiAccessibility::focused(qint64 pid)
{
    if (!trusted())
        return nullptr;
    // Only the frontmost application's focus counts: a field another program
    // still marks as focused behind it is not where typing goes.
    if (pid > 0)
        return focusedIn(pid);
    auto& watch = AtspiFocusWatch::shared();
    watch.takePending();
    if (ElementPtr known = confirmed(watch, watch.latest(), -1))
        return known;
    return walked(watch, searchApps([](qint64) { return true; }));
}

} // namespace platform
