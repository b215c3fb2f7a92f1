#include "session/StatusMenu.h"

#include "foundation/Paths.h"
#include "presentation/Brand.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include <cmath>
#include <optional>

namespace {

// The "menubar" picture, 18 points high, loaded once per process; a null
// image when it is missing or unreadable.
const QImage& menuBarImage()
{
    static const QImage image = [] {
        QImage source(Paths::resources() + QStringLiteral("/menubar.png"));
        if (source.isNull())
            return QImage();
        // Drawn at twice the size for sharp dense screens.
        const int h = 36;
        const int w = source.height() > 0 ? int(std::lround(double(source.width()) * h / source.height())) : h;
        return source.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }();
    return image;
}

// A template picture takes the colour of the bar it stands in: its shape in one colour.
QIcon tinted(const QImage& shape, const QColor& colour)
{
    QImage out = shape;
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), colour);
    p.end();
    out.setDevicePixelRatio(2.0);
    return QIcon(QPixmap::fromImage(out));
}

// The desktop icon standing in for a system symbol.
QIcon symbol(const char* freedesktopName, QStyle::StandardPixmap fallback)
{
    const QIcon fromTheme = QIcon::fromTheme(QString::fromLatin1(freedesktopName));
    if (!fromTheme.isNull())
        return fromTheme;
    return QApplication::style() ? QApplication::style()->standardIcon(fallback) : QIcon();
}

} // namespace

StatusMenu::StatusMenu(std::unique_ptr<platform::Tray> tray) : tray_(std::move(tray))
{
}

StatusMenu::IconState StatusMenu::iconState(bool idle, bool working, Permissions permissions)
{
    if (working)
        return IconState::working;
    if (!idle)
        return IconState::listening;
    if (permissions.microphone && permissions.accessibility)
        return IconState::ready;
    return IconState::needsAttention;
}

StatusMenu::BirdState StatusMenu::birdState(IconState state, bool sessionOn)
{
    if (state == IconState::listening || sessionOn)
        return BirdState::listening;
    if (state == IconState::working)
        return BirdState::working;
    return BirdState::idle;
}

QString StatusMenu::description(IconState state)
{
    switch (state) {
    case IconState::listening:
        return QStringLiteral("Pellix — listening");
    case IconState::working:
        return QStringLiteral("Pellix — working");
    case IconState::ready:
        return QStringLiteral("Pellix");
    case IconState::needsAttention:
        return QStringLiteral("Pellix — needs attention");
    }
    return QStringLiteral("Pellix");
}

QIcon StatusMenu::icon(IconState state)
{
    if (state == IconState::needsAttention)
        return symbol("dialog-warning", QStyle::SP_MessageBoxWarning);
    const QImage& picture = menuBarImage();
    if (!picture.isNull()) {
        const QColor bar = QApplication::palette().color(QPalette::WindowText);
        return tinted(picture, state == IconState::listening ? Brand::accent() : bar);
    }
    switch (state) {
    case IconState::listening:
        return symbol("audio-input-microphone", QStyle::SP_MediaPlay); // mic.fill
    case IconState::working:
        return symbol("emblem-synchronizing", QStyle::SP_BrowserReload); // waveform
    default:
        return symbol("audio-input-microphone", QStyle::SP_MediaVolume); // mic
    }
}

QString StatusMenu::statusText(const Facts& facts)
{
    if (!facts.permissions.microphone)
        return QStringLiteral("Microphone is off. Pellix can’t hear you.");
    if (!facts.permissions.accessibility)
        return QStringLiteral("Accessibility is off. Your words are on the clipboard.");
    if (!facts.hasFrontmost)
        return QStringLiteral("Ready");
    if (facts.frontmostIsSelf)
        return QStringLiteral("Ready. Switch to the app you want to dictate into.");
    const QString name = facts.frontmostName.isEmpty() ? QStringLiteral("This app") : facts.frontmostName;
    QString how;
    switch (facts.capability) {
    case TextCapability::full:
        how = QStringLiteral("full control");
        break;
    case TextCapability::verified:
        how = QStringLiteral("verified");
        break;
    case TextCapability::typingOnly:
        how = QStringLiteral("typing only");
        break;
    }
    return name + QStringLiteral(" · ") + how;
}

QList<platform::TrayItem> StatusMenu::items(const Facts& facts, const Hooks& hooks)
{
    using platform::TrayItem;
    auto item = [](const QString& title, const std::function<void()>& action) {
        TrayItem i;
        i.title = title;
        i.action = action;
        return i;
    };
    QList<TrayItem> menu;
    TrayItem status = item(statusText(facts), nullptr);
    status.enabled = false;
    menu << status;
    if (!facts.permissions.microphone || !facts.permissions.accessibility)
        menu << item(QStringLiteral("Fix Permissions"), hooks.fixPermissions);
    menu << TrayItem::separator();
    // Menus here take no styled text: the shortcut's label follows three blanks.
    QString session = facts.sessionOn ? QStringLiteral("Stop Listening") : QStringLiteral("Start Listening");
    if (!facts.shortcutLabel.isEmpty())
        session += QStringLiteral("   ") + facts.shortcutLabel;
    TrayItem toggle = item(session, hooks.toggleSession);
    toggle.checked = facts.sessionOn;
    menu << toggle << TrayItem::separator();
    menu << item(facts.birdVisible ? QStringLiteral("Hide Floating Bird") : QStringLiteral("Show Floating Bird"),
                 hooks.toggleBird);
    menu << item(QStringLiteral("What Can I Say?"), hooks.showReference);
    menu << item(QStringLiteral("Quick Test"), hooks.runSelfTest);
    menu << item(QStringLiteral("Get Started"), hooks.startTour);
    TrayItem settings = item(QStringLiteral("Settings"), hooks.openSettings);
    settings.shortcut = QStringLiteral("Ctrl+,");
    menu << settings;
    menu << item(facts.belowMinimum ? QStringLiteral("Update Required…") : QStringLiteral("Check for Updates"),
                 hooks.checkForUpdates);
    menu << TrayItem::separator();
    TrayItem quit = item(QStringLiteral("Quit Pellix"), hooks.quit);
    quit.shortcut = QStringLiteral("Ctrl+Q");
    menu << quit;
    return menu;
}

void StatusMenu::create()
{
    tray_->setOnClick([this] { statusClicked(); });
    tray_->setMenuBuilder([this] { return items(hooks.facts ? hooks.facts() : Facts{}, hooks); });
    setIcon(true, false);
    tray_->show();
}

void StatusMenu::setIcon(bool idle, bool working)
{
    const Permissions permissions = hooks.permissions ? hooks.permissions() : Permissions{};
    state_ = iconState(idle, working, permissions);
    tray_->setIcon(icon(state_), description(state_));
    if (hooks.onBirdState)
        hooks.onBirdState(birdState(state_, hooks.sessionOn && hooks.sessionOn()));
}

void StatusMenu::statusClicked()
{
    if (hooks.sessionOn && hooks.sessionOn()) {
        if (hooks.stopSession)
            hooks.stopSession();
        return;
    }
    if (hooks.recording && hooks.recording()) {
        if (hooks.toggle)
            hooks.toggle();
        return;
    }
    showMenu();
}

void StatusMenu::showMenu()
{
    tray_->popUpMenu();
}
