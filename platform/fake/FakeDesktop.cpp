#include "platform/FakeDesktop.h"

#include <algorithm>

namespace platform {

std::unique_ptr<FocusFollowing> FakeAccessibility::followFocus()
{
    struct Following final : FocusFollowing {
        explicit Following(int& count) : count_(count) { ++count_; }
        ~Following() override { --count_; }
        int& count_;
    };
    return std::make_unique<Following>(followers);
}

std::optional<QString> FakeElement::text() const
{
    if (!isAlive || password)
        return std::nullopt;
    return value;
}

std::optional<TextSpan> FakeElement::selection() const
{
    if (!isAlive || password)
        return std::nullopt;
    return selected;
}

bool FakeElement::setSelection(TextSpan span)
{
    if (!isAlive || !selectionSettable || !value || span.location < 0 || span.length < 0
        || span.location + span.length > value->size())
        return false;
    selected = span;
    return true;
}

Edit FakeElement::replace(TextSpan span, const QString& text)
{
    if (!answersEdits)
        return {Edit::Kind::unanswered};
    if (!isAlive || password || !editable || !selectionSettable || !value || span.location < 0 || span.length < 0
        || span.location + span.length > value->size())
        return {Edit::Kind::failed};
    value->replace(span.location, span.length, text);
    selected = TextSpan{static_cast<int>(span.location + text.size()), 0};
    return {Edit::Kind::done};
}

std::optional<TextStyle> FakeElement::styleAt(int index) const
{
    if (!isAlive || !value || index < 0 || index >= value->size())
        return std::nullopt;
    return styles.value(index);
}

void FakeClipboard::write(const ClipboardContents& contents)
{
    if (wrote)
        wrote(contents);
    data = contents;
    slow.clear(); // a new owner
    pendingFetch = nullptr;
    ours = true;
    ++count;
}

void FakeClipboard::setText(const QString& text, std::function<void()> fetched)
{
    data = {{QStringLiteral("text/plain"), text.toUtf8()}};
    slow.clear(); // a new owner
    pendingFetch = std::move(fetched);
    fetchTarget = focused ? focused() : 0;
    ours = true;
    ++count;
}

void FakeClipboard::clear()
{
    data.clear();
    slow.clear(); // a new owner
    pendingFetch = nullptr;
    ours = true;
    ++count;
}

void FakeClipboard::setPrimaryText(const QString& text, std::function<void()> fetched)
{
    primary = text;
    primaryOurs = true;
    primaryFetched_ = std::move(fetched);
}

void FakeClipboard::clearPrimary()
{
    if (!primaryOurs)
        return;
    primary.clear();
    primaryOurs = false;
    primaryFetched_ = nullptr;
}

void FakeClipboard::userSelects(const QString& text)
{
    primary = text;
    primaryOurs = false;
    primaryFetched_ = nullptr;
}

QString FakeClipboard::pastePrimary()
{
    const QString given = primary;
    if (primaryOurs && primaryFetched_)
        primaryFetched_();
    return given;
}

int FakeClipboard::reserve(quint64 window, const QString& text, std::function<void()> taken)
{
    return kept.reserve(uint32_t(window), serverTime ? ++*serverTime : 0, text, std::move(taken));
}

FakeClipboard::FakeClipboard()
{
    kept.userPresses = [this](uint32_t client, quint32 after, quint32 upTo) {
        std::vector<KeptTexts::Press> out;
        for (const auto& [t, window] : usersPresses)
            if (uint32_t(window) == client && qint32(t - after) > 0 && qint32(upTo - t) >= 0)
                out.push_back({t, true});
        return std::optional(out);
    };
}

quint32 FakeClipboard::userPressesPaste(quint64 window)
{
    const quint32 time = serverTime ? ++*serverTime : 0;
    usersPresses.emplace_back(time, window);
    return time;
}

void FakeClipboard::sent(int number)
{
    kept.sent(number, serverTime ? *serverTime : 0);
}

void FakeClipboard::empty(int number, bool passed)
{
    kept.empty(number, passed);
}

void FakeClipboard::release(int number)
{
    kept.release(number);
}

void FakeClipboard::userCopies(const QString& text)
{
    setText(text, nullptr);
    ours = false;
    kept.lost();
}

void FakeClipboard::userCopies(const ClipboardContents& contents)
{
    write(contents);
    ours = false;
    kept.lost();
}

void FakeClipboard::fetch()
{
    if (auto f = pendingFetch)
        f();
}

QString FakeClipboard::pasteInto(quint64 window)
{
    return QString::fromUtf8(ask(window, 0, QStringLiteral("text/plain")).value_or(QByteArray()));
}

QString FakeClipboard::pasteInto(quint64 window, quint32 time, const QStringList& targets)
{
    for (const QString& target : targets) {
        const QByteArray bytes = ask(window, time, target).value_or(QByteArray());
        if (!bytes.isEmpty())
            return target == QLatin1String("STRING") ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    }
    return {};
}

namespace {

bool textTarget(const QString& target)
{
    return target == QLatin1String("UTF8_STRING") || target == QLatin1String("STRING")
        || target == QLatin1String("TEXT") || target.startsWith(QLatin1String("text/plain"));
}

} // namespace

std::optional<ClipboardContents> FakeClipboard::contents()
{
    ++reads;
    unread_.clear();
    if (unanswered)
        return std::nullopt;
    ClipboardContents out;
    for (const auto& item : data) {
        if (slow.contains(item.first))
            unread_ << item.first;
        else
            out << item;
    }
    if (out.isEmpty() && !unread_.isEmpty())
        return std::nullopt; // nothing handed over: not known, the formats named
    return out;
}

std::optional<QByteArray> FakeClipboard::ask(quint64 window, quint32 time, const QString& target, quint64 requestor)
{
    if (ours && window != 0) {
        const uint32_t from = uint32_t(requestor != 0 ? requestor : window);
        if (std::optional<KeptTexts::Answer> answer = kept.ask(uint32_t(window), from, time, target)) {
            if (answer->taken)
                answer->taken();
            if (!answer->text || !KeptTexts::isText(target))
                return std::nullopt;
            return target == QLatin1String("STRING") ? answer->text->toLatin1() : answer->text->toUtf8();
        }
    }
    const std::optional<QByteArray> out = given(target);
    const bool pasting = window == 0 || !focused || window == fetchTarget || window == focused();
    if (out && ours && textTarget(target) && pasting)
        fetch();
    return out;
}

std::optional<QByteArray> FakeClipboard::given(const QString& target) const
{
    std::optional<QByteArray> out;
    const bool xText = std::any_of(data.begin(), data.end(), [](const auto& item) {
        return item.first == QLatin1String("UTF8_STRING") || item.first == QLatin1String("STRING");
    });
    for (const auto& [type, bytes] : data)
        if (type == target)
            out = bytes;
    if (!out && !xText && textTarget(target))
        for (const auto& [type, bytes] : data)
            if (type == QLatin1String("text/plain"))
                out = target == QLatin1String("STRING") ? QString::fromUtf8(bytes).toLatin1() : bytes;
    return out;
}

QString FakeClipboard::text() const
{
    for (const QString& name : {QStringLiteral("text/plain"), QStringLiteral("UTF8_STRING")})
        for (const auto& [type, bytes] : data)
            if (type == name)
                return QString::fromUtf8(bytes);
    return {};
}

RunningApp FakeWorkspace::frontmost()
{
    for (const auto& app : apps)
        if (app.pid == front)
            return app;
    return {};
}

bool FakeWorkspace::activate(qint64 pid)
{
    activations << pid;
    if (!isRunning(pid))
        return false;
    front = pid;
    if (activated)
        activated(pid);
    return true;
}

bool FakeWorkspace::isRunning(qint64 pid)
{
    for (const auto& app : apps)
        if (app.pid == pid)
            return true;
    return false;
}

bool FakeGlobalKeys::grab(quint32 keysym, unsigned modifiers)
{
    const Chord chord{keysym, modifiers};
    if (heldByOthers.contains(chord))
        return false;
    if (!grabs.contains(chord))
        grabs << chord;
    return true;
}

void FakeGlobalKeys::ungrab(quint32 keysym, unsigned modifiers)
{
    grabs.removeAll(Chord{keysym, modifiers});
}

bool FakeGlobalKeys::openTap(Handler handler)
{
    ++tapOpens;
    if (!tapAllowed)
        return false;
    tapHandler_ = std::move(handler);
    tapOpen = true;
    return true;
}

void FakeGlobalKeys::closeTap()
{
    tapOpen = false;
    tapHandler_ = nullptr;
}

void FakeGlobalKeys::press(KeyEvent press)
{
    if (press.time == 0)
        press.time = (clock_ += 1000); // a second between presses
    auto tap = [&] {
        if (tapOpen && tapHandler_)
            tapHandler_(press);
    };
    auto grab = [&] {
        if (grabHandler_ && grabs.contains(Chord{press.keysym, press.modifiers}))
            grabHandler_(press);
    };
    if (grabReportsFirst) {
        grab();
        tap();
    } else {
        tap();
        grab();
    }
}

} // namespace platform
