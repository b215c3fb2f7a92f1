#include "AtspiAccessibility.h"

#include "AtspiLink.h"
#include "AtspiText.h"

#include <dbus/dbus.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace platform {

namespace {

using atspi::Bus;
using atspi::Link;
using atspi::Ref;
using atspi::Reply;
using atspi::States;
using atspi::Snapshot;
using atspi::args;
using atspi::yes;
using atspi::kText;
using atspi::kEditableText;

qint64 ownPid()
{
    return QCoreApplication::applicationPid();
}

// How long the calling thread waits for an application: the main thread a
// few tens of milliseconds, a worker as long as a slow program needs.
int patience()
{
    const auto* app = QCoreApplication::instance();
    const bool main = !app || QThread::currentThread() == app->thread();
    return main ? atspi::kAnswerMs : atspi::kPatientMs;
}

// Some toolkits give single-line fields the plain text role.
QString roleName(quint32 role, const States& states)
{
    if (role == ATSPI_ROLE_INVALID)
        return {};
    if (role == ATSPI_ROLE_TEXT && !states.has(ATSPI_STATE_MULTI_LINE))
        return QStringLiteral("entry");
    return atspi::roleName(role);
}

// Everything below runs on the bus thread, with the link.
struct On {
    Link& link;
    const Ref& ref;

    std::optional<quint32> role() const { return link.role(ref); }
    bool password() const { return role() == ATSPI_ROLE_PASSWORD_TEXT; }
    bool hasText() const { return link.offers(ref, kText); }
    bool hasEditableText() const { return link.offers(ref, kEditableText); }

    std::optional<Snapshot> snapshot() const { return atspi::readText(link, ref); }
    std::optional<TextSpan> selection() const { return atspi::readSelection(link, ref); }
    bool setSelection(TextSpan span) const { return atspi::writeSelection(link, ref, span); }

    bool canEditText(const States& now) const
    {
        return hasEditableText() && now.has(ATSPI_STATE_EDITABLE) && !now.has(ATSPI_STATE_READ_ONLY);
    }
    // Some editors offer the editing interface without saying they are
    // editable, others the other way round; a label or a link does neither.
    bool takesTyping(const States& now) const
    {
        return (hasEditableText() || now.has(ATSPI_STATE_EDITABLE)) && !now.has(ATSPI_STATE_READ_ONLY);
    }
    bool canSetSelection(const States& now) const
    {
        return hasText() && (now.has(ATSPI_STATE_EDITABLE) || now.has(ATSPI_STATE_SELECTABLE_TEXT));
    }

    // The field's text, when span can be replaced in it now.
    std::optional<Snapshot> editable(TextSpan span) const
    {
        const auto now = link.states(ref);
        if (password() || !now || !canEditText(*now))
            return std::nullopt;
        const auto before = snapshot();
        if (!before || !atspi::fits(span, before->text.size()))
            return std::nullopt;
        return before;
    }

    // The application let the last question pass, or still counts as hung.
    bool silent() const { return link.unanswered() || link.hung(ref.bus); }

    // patient: the caller can wait seconds for a slow application.
    Edit replace(TextSpan span, const QString& replacement, bool patient) const
    {
        // Reading changes nothing: an application that falls silent before
        // anything is asked to change is waited for and read afresh.
        auto before = editable(span);
        if (!before && silent()) {
            if (!patient || !link.answersAgain(ref, atspi::kSettleMs))
                return {Edit::Kind::unanswered};
            before = editable(span);
            if (!before && silent())
                return {Edit::Kind::unanswered};
        }
        if (!before)
            return {};
        // The same field first takes the range as its selection. Selecting
        // twice does no harm, so a selection left unanswered is asked again
        // once the application answers.
        if (!setSelection(span) && (!silent() || !link.answersAgain(ref, atspi::kSettleMs) || !setSelection(span)))
            return {};
        const dbus_int32_t start = before->toBus(span.location);
        const dbus_int32_t end = before->toBus(span.location + span.length);
        QString deleted = before->text;
        deleted.remove(span.location, span.length);
        QString expected = deleted;
        expected.insert(span.location, replacement);
        if (end > start && !yes(link.call(ref, kEditableText, "DeleteText", args(start, end)))) {
            // Left unanswered, the deletion may still happen: go on only
            // once the field shows it did.
            if (!link.unanswered() || settled() != deleted)
                return {};
        }
        if (!replacement.isEmpty()) {
            // How long the text is, in the unit the toolkit reads it in: Qt
            // cuts the string to that many UTF-16 units, the ATK toolkits
            // (GTK, Firefox, LibreOffice) to that many UTF-8 bytes.
            const QByteArray utf8 = replacement.toUtf8();
            const dbus_int32_t length =
                link.toolkitOf(ref.bus) == "Qt" ? dbus_int32_t(replacement.size()) : dbus_int32_t(utf8.size());
            if (!yes(link.call(ref, kEditableText, "InsertText", args(start, utf8, length))))
                return Edit::of(link.unanswered() && settled() == expected);
        }
        // Check the field now holds exactly the new text there.
        const auto after = snapshot();
        return Edit::of(after && after->text == expected);
    }

    // The field's text once its program answers again after leaving an edit
    // unanswered: it has then done (or refused) that edit. None when it
    // stays silent.
    std::optional<QString> settled() const
    {
        if (!link.answersAgain(ref, atspi::kSettleMs))
            return std::nullopt;
        const auto now = snapshot();
        return now ? std::optional(now->text) : std::nullopt;
    }

    std::optional<TextStyle> styleAt(int index) const
    {
        if (password())
            return std::nullopt;
        const auto value = snapshot();
        if (!value || index < 0 || index >= value->text.size())
            return std::nullopt;
        const Reply reply = link.call(ref, kText, "GetAttributeRun", args(dbus_int32_t(value->toBus(index)), true));
        if (!reply.is("a{ss}ii"))
            return TextStyle{};
        QHash<QString, QString> attrs;
        DBusMessageIter it;
        DBusMessageIter items;
        dbus_message_iter_init(reply.get(), &it);
        dbus_message_iter_recurse(&it, &items);
        while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_DICT_ENTRY) {
            DBusMessageIter entry;
            dbus_message_iter_recurse(&items, &entry);
            const char* k = nullptr;
            const char* v = nullptr;
            dbus_message_iter_get_basic(&entry, &k);
            dbus_message_iter_next(&entry);
            dbus_message_iter_get_basic(&entry, &v);
            attrs.insert(QString::fromUtf8(k), QString::fromUtf8(v));
            dbus_message_iter_next(&items);
        }
        TextStyle style;
        style.fontName = attrs.value(QStringLiteral("family-name"));
        const QString weight = attrs.value(QStringLiteral("weight"));
        if (!weight.isEmpty() && weight != QLatin1String("400") && weight != QLatin1String("normal"))
            style.fontName += QLatin1Char(' ') + weight;
        const QString slant = attrs.value(QStringLiteral("style"));
        if (!slant.isEmpty() && slant != QLatin1String("normal"))
            style.fontName += QLatin1Char(' ') + slant;
        style.fontSize = attrs.value(QStringLiteral("size"));
        style.underline = attrs.value(QStringLiteral("underline"));
        if (style.underline == QLatin1String("none"))
            style.underline = QStringLiteral("0");
        return style;
    }
};

class AtspiElement final : public AccessibleElement {
public:
    // pid, when the caller knows it already (-1: asked when wanted).
    AtspiElement(Ref ref, qint64 pid)
        : ref_(std::move(ref)), pid_(pid)
    {
    }

    qint64 pid() const override
    {
        // A connection's process never changes: asked once.
        if (pid_ < 0) {
            const qint64 pid = ask<qint64>(-1, [](On on) { return on.link.pidOf(on.ref.bus); });
            if (pid <= 0)
                return 0;
            pid_ = pid;
        }
        return pid_;
    }

    bool alive() const override
    {
        return ask<bool>(false, [](On on) {
            const auto states = on.link.states(on.ref);
            return states && !states->has(ATSPI_STATE_DEFUNCT) && on.role().value_or(ATSPI_ROLE_INVALID) != ATSPI_ROLE_INVALID;
        });
    }

    QString role() const override { return traits().role; }

    // One question for the role and one for the states. Unanswered, the
    // element counts as a password field, as isPassword() has it.
    ElementTraits traits() const override
    {
        return ask<ElementTraits>({}, [](On on) { return traitsOf(on).value_or(ElementTraits{}); });
    }

    // None when the application did not tell what the element is.
    static std::optional<ElementTraits> traitsOf(On on)
    {
        const auto role = on.role();
        if (!role || *role == ATSPI_ROLE_INVALID)
            return std::nullopt;
        const States now = on.link.states(on.ref).value_or(States{});
        ElementTraits out;
        out.role = roleName(*role, now);
        out.password = *role == ATSPI_ROLE_PASSWORD_TEXT;
        out.canSetSelection = on.canSetSelection(now);
        out.canEditText = on.canEditText(now);
        out.takesTyping = on.takesTyping(now);
        return out;
    }

    bool isPassword() const override
    {
        // An unanswered question counts as a password field: never typed into.
        return ask<bool>(true, [](On on) { return on.password(); });
    }

    std::optional<QString> text() const override
    {
        return ask<std::optional<QString>>(std::nullopt, [](On on) -> std::optional<QString> {
            if (on.password())
                return std::nullopt;
            const auto snap = on.snapshot();
            return snap ? std::optional(snap->text) : std::nullopt;
        });
    }

    std::optional<TextSpan> selection() const override
    {
        return ask<std::optional<TextSpan>>(std::nullopt, [](On on) -> std::optional<TextSpan> {
            if (on.password())
                return std::nullopt;
            return on.selection();
        });
    }

    bool canSetSelection() const override { return traits().canSetSelection; }
    bool canEditText() const override { return traits().canEditText; }
    bool takesTyping() const override { return traits().takesTyping; }

    bool setSelection(TextSpan span) override
    {
        return act([span](On on) { return on.setSelection(span); });
    }

    Edit replace(TextSpan span, const QString& text) override
    {
        const bool patient = patience() == atspi::kPatientMs;
        return Bus::shared().act<Edit>(patience(), {}, [ref = ref_, span, text, patient](Link& link) {
            return On{link, ref}.replace(span, text, patient);
        });
    }

    std::optional<TextStyle> styleAt(int index) const override
    {
        return ask<std::optional<TextStyle>>(std::nullopt, [index](On on) { return on.styleAt(index); });
    }

    bool grabFocus() override
    {
        return act([](On on) {
            return on.link.offers(on.ref, "org.a11y.atspi.Component")
                && yes(on.link.call(on.ref, "org.a11y.atspi.Component", "GrabFocus"));
        });
    }

    bool sameAs(const AccessibleElement& other) const override
    {
        const auto* o = dynamic_cast<const AtspiElement*>(&other);
        return o && o->ref_ == ref_;
    }

private:
    template <typename T>
    T ask(T fallback, std::function<T(On)> job) const
    {
        return Bus::shared().ask<T>(patience(), std::move(fallback),
                                    [ref = ref_, job = std::move(job)](Link& link) { return job(On{link, ref}); });
    }

    // Runs to its end once started; false also when it never started.
    bool act(std::function<bool(On)> job)
    {
        return Bus::shared().act<bool>(patience(), false,
                                       [ref = ref_, job = std::move(job)](Link& link) { return job(On{link, ref}); });
    }

    Ref ref_;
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
std::optional<Ref> findFocusedBelow(Link& link, const Ref& node, Walk& walk)
{
    const int count = link.childCount(node).value_or(0);
    for (int i = 0; i < count; ++i) {
        if (walk.over())
            return std::nullopt;
        const auto child = link.childAt(node, i);
        if (!child)
            continue;
        const States states = link.states(*child).value_or(States{});
        if (states.has(ATSPI_STATE_FOCUSED))
            return child;
        if (states.has(ATSPI_STATE_SHOWING))
            if (auto found = findFocusedBelow(link, *child, walk))
                return found;
    }
    return std::nullopt;
}

std::optional<Ref> findFocused(Link& link, const Ref& root)
{
    if (const auto asked = link.matchFocused(root))
        return *asked;
    if (link.states(root).value_or(States{}).has(ATSPI_STATE_FOCUSED))
        return root;
    Walk walk;
    return findFocusedBelow(link, root, walk);
}

// Whether the element has the keyboard focus now: one question to its
// application. Nothing when the application let the question pass
// unanswered (a busy one may): then nothing is known either way.
std::optional<bool> holdsFocus(Link& link, const Ref& element)
{
    const auto states = link.states(element);
    if (!states && (link.unanswered() || link.hung(element.bus)))
        return std::nullopt;
    return states && states->has(ATSPI_STATE_FOCUSED) && !states->has(ATSPI_STATE_DEFUNCT);
}

struct Found {
    Ref element;
    qint64 pid = -1;
};

// The focused element of the first application whose pid wants takes. The
// element an application announced last is trusted once it still holds the
// focus; otherwise the application is asked (and what it answers is known
// from then on). Our own process is never asked: it would have to answer
// itself.
//
// silent, when given, is set when an application that was asked did not
// answer: then "nothing found" means "not known". askHung: an application
// held as hung since an earlier question is asked again first (a read that
// decides where words go: one that woke is read, not handed its line back).
template <typename Wants>
std::optional<Found> find(Link& link, qint64 pid, Wants wants, bool* silent = nullptr, bool* seen = nullptr,
                          bool askHung = false)
{
    link.takeAnnouncements();
    if (const auto known = pid > 0 ? link.lastIn(pid) : link.latest(ownPid())) {
        if (askHung)
            link.askAgainIfHung(*known);
        const std::optional<bool> holds = holdsFocus(link, *known);
        if (holds == true)
            return Found{*known, pid > 0 ? pid : -1};
        if (!holds) {
            // Not known now, and not forgotten: once the application answers
            // again its announcement finds the field, where a walk through a
            // big tree would be cut off before it.
            if (silent)
                *silent = true;
            return std::nullopt;
        }
        link.forget(*known);
    }
    for (const Ref& app : link.applications()) {
        const qint64 appPid = link.pidOf(app.bus);
        if (appPid <= 0 || appPid == ownPid() || !wants(appPid))
            continue;
        if (seen)
            *seen = true;
        if (askHung)
            link.askAgainIfHung(app);
        if (const auto found = findFocused(link, app)) {
            link.remember(*found);
            return Found{*found, appPid};
        }
        if (silent && link.hung(app.bus))
            *silent = true;
    }
    return std::nullopt;
}

ElementPtr elementOf(const std::optional<Found>& found)
{
    return found ? std::make_shared<AtspiElement>(found->element, found->pid) : nullptr;
}

} // namespace

bool AtspiAccessibility::trusted()
{
    // Asked before every synthetic key: the watch's answer costs nothing.
    return accessibilityBusWatched();
}

std::unique_ptr<FocusFollowing> AtspiAccessibility::followFocus()
{
    if (!trusted())
        return nullptr;
    // Neither starting nor stopping waits for the bus.
    struct Following final : FocusFollowing {
        Following() { Bus::shared().post([](Link& link) { link.follow(); }); }
        ~Following() override { Bus::shared().post([](Link& link) { link.unfollow(); }); }
    };
    return std::make_unique<Following>();
}

ElementPtr AtspiAccessibility::focusedIn(qint64 pid)
{
    if (!trusted() || pid <= 0 || pid == ownPid())
        return nullptr;
    return elementOf(Bus::shared().ask<std::optional<Found>>(patience(), std::nullopt, [pid](Link& link) {
        return find(link, pid, [pid](qint64 appPid) { return appPid == pid; });
    }));
}

FocusedField AtspiAccessibility::focusedField(qint64 pid, bool withText)
{
    FocusedField none;
    none.answered = true;
    if (!trusted() || pid == ownPid())
        return none;
    // One visit to the bus thread for everything a caller reads together.
    struct Read {
        FocusedField field;
        Ref ref;
        qint64 pid = -1;
    };
    // A caller that can wait (delivery, off the main thread) asks a program
    // that stopped answering lately again, rather than take it for hung.
    const bool patient = patience() == atspi::kPatientMs;
    auto read = Bus::shared().ask<std::optional<Read>>(patience(), std::nullopt, [pid, withText, patient](Link& link) {
        Read out;
        bool silent = false;
        bool seen = false;
        const auto found = pid > 0 ? find(link, pid, [pid](qint64 appPid) { return appPid == pid; }, &silent, &seen,
                                          patient)
                                   : find(link, 0, [](qint64) { return true; }, &silent, nullptr, patient);
        if (!found) {
            out.field.answered = !silent;
            out.field.withoutField = !silent && seen;
            return std::optional(out);
        }
        out.ref = found->element;
        out.pid = found->pid;
        const On on{link, found->element};
        const auto traits = AtspiElement::traitsOf(on);
        if (!traits)
            return std::optional(out); // not answered: nothing is known
        out.field.answered = true;
        out.field.traits = *traits;
        if (withText && !traits->password) {
            if (const auto snap = on.snapshot()) {
                out.field.text = snap->text;
                out.field.selection = on.selection();
            }
            // A question left unanswered halfway leaves the field unknown.
            if (link.hung(found->element.bus))
                out.field.answered = false;
        }
        return std::optional(out);
    });
    if (!read)
        return {};
    if (!read->ref.empty())
        read->field.element = std::make_shared<AtspiElement>(read->ref, read->pid);
    return read->field;
}

ElementPtr AtspiAccessibility::focused(qint64 pid)
{
    if (!trusted())
        return nullptr;
    // Only the frontmost application's focus counts: a field another program
    // still marks as focused behind it is not where typing goes.
    if (pid > 0)
        return focusedIn(pid);
    return elementOf(Bus::shared().ask<std::optional<Found>>(patience(), std::nullopt, [](Link& link) {
        return find(link, 0, [](qint64) { return true; });
    }));
}

} // namespace platform
