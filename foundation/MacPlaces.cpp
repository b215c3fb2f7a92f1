#include "foundation/MacPlaces.h"

#include "foundation/Paste.h"

#include "foundation/CommandWords.h"
#include "foundation/TextContext.h"
#include "platform/Desktop.h"

#include <QCoreApplication>
#include <QSet>

namespace {

constexpr double kRefocusDelay = 0.3;
constexpr double kSettleDelay = 0.25;

qint64 ownPid()
{
    return QCoreApplication::applicationPid();
}

platform::Workspace* workspace()
{
    return platform::Desktop::shared().workspace;
}

} // namespace

MacPlaces::MacPlaces()
    : lastKeyAt_(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)), self_(std::make_shared<MacPlaces*>(this))
{
}

MacPlaces::~MacPlaces()
{
    *self_ = nullptr;
    if (watching_)
        if (auto* monitor = platform::Desktop::shared().keyMonitor)
            monitor->closeTap();
}

bool MacPlaces::watchKeys()
{
    auto* monitor = platform::Desktop::shared().keyMonitor;
    if (!monitor)
        return false;
    std::weak_ptr<MacPlaces*> weak = self_;
    watching_ = monitor->openTap([weak](const platform::KeyEvent& press) {
        auto self = weak.lock();
        if (self && *self && !press.synthetic)
            (*self)->lastKeyAt_ = platform::Scheduler::shared().now();
    });
    return watching_;
}

bool MacPlaces::isTransient(const QString& appId)
{
    static const QSet<QString> exact{
        QStringLiteral("com.apple.Spotlight"), QStringLiteral("com.raycast.macos"),
        QStringLiteral("com.runningwithcrayons.Alfred"), QStringLiteral("com.apple.notificationcenterui"),
        QStringLiteral("com.apple.controlcenter"), QStringLiteral("com.apple.systemuiserver"),
        QStringLiteral("com.apple.screencaptureui"), QStringLiteral("com.apple.dock"),
        QStringLiteral("com.apple.loginwindow"), QStringLiteral("com.apple.UserNotificationCenter"),
        QStringLiteral("com.apple.WindowManager"),
    };
    // The same kinds of program on Linux desktops, by .desktop id or WM_CLASS.
    static const QSet<QString> linux{
        QStringLiteral("rofi"), QStringLiteral("dmenu"), QStringLiteral("ulauncher"),
        QStringLiteral("albert"), QStringLiteral("org.kde.krunner"), QStringLiteral("krunner"),
        QStringLiteral("xfce4-appfinder"), QStringLiteral("synapse"), QStringLiteral("plank"),
        QStringLiteral("xfce4-panel"), QStringLiteral("xfce4-notifyd"), QStringLiteral("plasmashell"),
        QStringLiteral("gnome-shell"), QStringLiteral("org.gnome.shell"), QStringLiteral("polybar"),
        QStringLiteral("tint2"), QStringLiteral("docky"), QStringLiteral("cairo-dock"),
        QStringLiteral("lxpanel"), QStringLiteral("mate-panel"), QStringLiteral("dunst"),
        QStringLiteral("org.gnome.screenshot"), QStringLiteral("gnome-screenshot"),
        QStringLiteral("flameshot"), QStringLiteral("org.flameshot.flameshot"),
        QStringLiteral("xscreensaver"), QStringLiteral("light-locker"),
    };
    return exact.contains(appId) || linux.contains(appId.toLower());
}

bool MacPlaces::isFileManager(const QString& appId)
{
    static const QSet<QString> linux{
        QStringLiteral("org.gnome.nautilus"), QStringLiteral("nautilus"), QStringLiteral("org.kde.dolphin"),
        QStringLiteral("dolphin"), QStringLiteral("thunar"), QStringLiteral("pcmanfm"),
        QStringLiteral("pcmanfm-qt"), QStringLiteral("nemo"), QStringLiteral("caja"),
    };
    return appId == QLatin1String("com.apple.finder") || linux.contains(appId.toLower());
}

Place::Kind MacPlaces::kind(const platform::ElementPtr& element, const platform::RunningApp* app)
{
    // A window no program owns on the desktop's record (a window manager's
    // own dialog) has no text box to paste into.
    if (!app || app->pid == 0)
        return Place::Kind::none;
    if (app->pid == ownPid())
        return Place::Kind::pellix;
    if (isTransient(app->id))
        return Place::Kind::transient;
    if (element) {
        const platform::ElementTraits traits = element->traits();
        if (AXText::isSecure(traits))
            return Place::Kind::secure;
        // What the focused element can do decides, not what the bus calls
        // it: a label, a link or a button takes no words, nor does a
        // read-only view; a terminal takes them as keys.
        return AXText::takesWords(traits) ? Place::Kind::text : Place::Kind::none;
    }
    // A program the bus does not know may still take pasted words.
    return isFileManager(app->id) ? Place::Kind::none : Place::Kind::unknown;
}

QList<platform::RunningApp> MacPlaces::regularApps()
{
    QList<platform::RunningApp> out;
    if (auto* ws = workspace())
        for (const auto& app : ws->running())
            if (app.pid != ownPid())
                out << app;
    return out;
}

Place MacPlaces::current()
{
    // While the target fetches a paste from us, the focus is where we pasted,
    // and asking the target would block us both until one side gave up;
    // unless the window manager says another program is in front now.
    static std::optional<Place> last;
    auto* ws = workspace();
    const platform::RunningApp front = ws ? ws->frontmost() : platform::RunningApp{};
    if (last && Paste::awaitingTarget() && front.pid == last->pid) {
        Place place = *last;
        place.window = front.window;
        return place;
    }
    const auto element = AXText::focusedElement();
    std::optional<platform::RunningApp> app;
    // The focused element is the frontmost application's whenever that one
    // is on the accessibility bus: the list of every window is read only
    // when it is not.
    const qint64 elementPid = element ? element->pid() : 0;
    if (elementPid != 0 && front.pid == elementPid)
        app = front;
    else if (elementPid != 0 && ws)
        for (const auto& candidate : ws->running())
            if (candidate.pid == elementPid)
                app = candidate;
    if (!app && front.pid != 0)
        app = front;
    Place place;
    if (app) {
        place.pid = static_cast<qint32>(app->pid);
        if (!app->name.isEmpty())
            place.name = app->name;
    }
    place.kind = kind(element, app ? &*app : nullptr);
    place.element = element;
    place.window = front.window;
    last = place;
    return place;
}

qint32 MacPlaces::frontPid()
{
    auto* ws = workspace();
    return ws ? static_cast<qint32>(ws->frontmost().pid) : 0;
}

QStringList MacPlaces::appNames()
{
    QStringList names;
    for (const auto& app : regularApps())
        if (!app.name.isEmpty())
            names << app.name;
    return names;
}

std::optional<Place> MacPlaces::place(const QString& spokenApp)
{
    const auto picked = VoiceCommands::appNamed(spokenApp, appNames());
    if (!picked)
        return std::nullopt;
    for (const auto& app : regularApps()) {
        if (app.name != *picked)
            continue;
        auto* a11y = platform::Desktop::shared().accessibility;
        const auto element = a11y && a11y->trusted() ? a11y->focusedIn(app.pid) : nullptr;
        Place place;
        place.pid = static_cast<qint32>(app.pid);
        place.name = app.name;
        place.kind = element ? kind(element, &app) : Place::Kind::unknown;
        place.element = element;
        return place;
    }
    return std::nullopt;
}

bool MacPlaces::isAlive(const platform::ElementPtr& element)
{
    return element && element->alive();
}

bool MacPlaces::isSamePlace(const Place& place)
{
    const Place now = current();
    if (now.kind != Place::Kind::text && now.kind != Place::Kind::unknown)
        return false;
    if (now.pid != place.pid)
        return false;
    if (!now.element || !place.element)
        return true;
    if (now.element->sameAs(*place.element))
        return true;
    if (!isAlive(place.element))
        return true;
    if (isAlive(now.element))
        return false;
    return place.kind == Place::Kind::text || place.kind == Place::Kind::unknown;
}

bool MacPlaces::isRunning(qint32 pid)
{
    auto* ws = workspace();
    return ws && pid != 0 && ws->isRunning(pid);
}

void MacPlaces::activate(qint32 pid)
{
    if (auto* ws = workspace(); ws && pid != 0)
        ws->activate(pid);
}

void MacPlaces::bringBack(const Place& place, std::function<void(bool)> then)
{
    auto* ws = workspace();
    if (!ws || place.pid == 0 || !ws->isRunning(place.pid)) {
        then(false);
        return;
    }
    ws->activate(place.pid);
    std::weak_ptr<MacPlaces*> weak = self_;
    auto& scheduler = platform::Scheduler::shared();
    scheduler.after(kRefocusDelay, [weak, place, then = std::move(then), &scheduler]() mutable {
        auto self = weak.lock();
        if (!self || !*self)
            return;
        auto settle = [weak, place, then = std::move(then), &scheduler]() mutable {
            scheduler.after(kSettleDelay, [weak, place, then = std::move(then)] {
                auto self = weak.lock();
                if (!self || !*self)
                    return;
                then((*self)->isSamePlace(place));
            });
        };
        if (!place.element) {
            settle();
            return;
        }
        // The grab runs to its end off the main thread, however long the
        // program takes; the check waits for it.
        auto queue = scheduler.makeQueue(QStringLiteral("pellix.refocus"));
        queue->async([queue, element = place.element, settle = std::move(settle), &scheduler]() mutable {
            if (element->alive())
                element->grabFocus();
            scheduler.onMain(std::move(settle));
        });
    });
}
