#include "platform/FakeDesktop.h"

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
    data = contents;
    pendingFetch = nullptr;
    ours = true;
    ++count;
}

void FakeClipboard::setText(const QString& text, std::function<void()> fetched)
{
    data = {{QStringLiteral("text/plain"), text.toUtf8()}};
    pendingFetch = std::move(fetched);
    ours = true;
    ++count;
}

void FakeClipboard::clear()
{
    data.clear();
    pendingFetch = nullptr;
    ours = true;
    ++count;
}

int FakeClipboard::reserve(quint64 window, const QString& text, std::function<void()> taken)
{
    kept << Kept{++kept_, window, text, std::move(taken)};
    return kept_;
}

void FakeClipboard::empty(int number)
{
    for (Kept& k : kept)
        if (k.number == number) {
            k.text.reset();
            k.taken = nullptr;
        }
}

void FakeClipboard::release(int number)
{
    kept.removeIf([number](const Kept& k) { return k.number == number; });
}

void FakeClipboard::userCopies(const QString& text)
{
    setText(text, nullptr);
    ours = false;
}

void FakeClipboard::userCopies(const ClipboardContents& contents)
{
    write(contents);
    ours = false;
}

void FakeClipboard::fetch()
{
    if (auto f = pendingFetch)
        f();
}

QString FakeClipboard::pasteInto(quint64 window)
{
    if (!ours)
        return text();
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (kept[i].window != window)
            continue;
        const Kept k = kept.takeAt(i);
        if (k.taken)
            k.taken();
        return k.text.value_or(QString());
    }
    const QString general = text();
    fetch();
    return general;
}

QString FakeClipboard::text() const
{
    for (const auto& [type, bytes] : data)
        if (type == QLatin1String("text/plain"))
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
