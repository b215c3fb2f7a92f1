#include "presentation/Brand.h"

#include "platform/Appearance.h"
#include "platform/Scheduler.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

#include <array>
#include <optional>
#include <utility>

namespace Brand {

namespace {

struct Rgba {
    int r, g, b;
    double a = 1.0;
};

struct Entry {
    Rgba dark, light, vorpDark, vorpLight;
    double boost;
};

// Indexed by Role.
const std::array<Entry, 9> kPalette = {{
    {{13, 19, 16}, {238, 240, 236}, {14, 16, 19}, {246, 242, 236}, 0},          // bg
    {{22, 30, 25}, {250, 251, 249}, {23, 26, 30}, {255, 253, 248}, 0},          // panel
    {{228, 235, 229}, {19, 26, 21}, {237, 234, 227}, {20, 22, 26}, 0},          // ink
    {{126, 143, 132}, {95, 111, 99}, {139, 142, 136}, {94, 97, 89}, 0.3},       // mute
    {{36, 48, 41}, {216, 221, 214}, {38, 42, 46}, {227, 222, 211}, 0.4},        // line
    {{95, 195, 140}, {47, 107, 74}, {242, 185, 51}, {131, 92, 20}, 0},          // accent
    {{13, 19, 16}, {250, 251, 249}, {20, 18, 14}, {255, 253, 248}, 0},          // accentInk
    {{95, 195, 140, 0.14}, {47, 107, 74, 0.12}, {242, 185, 51, 0.14}, {131, 92, 20, 0.12}, 0}, // accentWash
    {{240, 120, 106}, {178, 40, 32}, {242, 118, 104}, {172, 38, 30}, 0},         // error
}};

Mode g_mode = Mode::system;
// What the desktop said last (main thread); none before its first answer.
std::optional<platform::DesktopLook> g_desktop;
bool g_asking = false;   // a question to the desktop is under way
bool g_askAgain = false; // and another one is wanted after it
// The desktop palette's darkness, taken before apply() puts ours in place.
std::optional<bool> g_paletteDark;

void repaint();

// The settings portal is started on demand and may take a while to answer:
// it is asked off the main thread, which keeps the last answer meanwhile,
// and an answer that changes the look repaints every window.
void askDesktop()
{
    if (!QCoreApplication::instance()) {
        g_desktop = platform::readDesktopLook(); // no event loop to hand an answer back
        return;
    }
    if (g_asking) {
        g_askAgain = true;
        return;
    }
    g_asking = true;
    platform::Scheduler& scheduler = platform::Scheduler::shared();
    // The job holds the last reference to its queue, which then ends with it.
    platform::QueuePtr queue = scheduler.makeQueue(QStringLiteral("pellix.look"));
    queue->async([queue, scheduler = &scheduler] {
        const platform::DesktopLook look = platform::readDesktopLook();
        scheduler->onMain([look] {
            g_asking = false;
            const platform::DesktopLook before = g_desktop.value_or(platform::DesktopLook{});
            g_desktop = look;
            if (std::exchange(g_askAgain, false))
                askDesktop();
            else if (before.dark != look.dark || before.highContrast != look.highContrast)
                repaint();
        });
    });
}

const platform::DesktopLook& desktop()
{
    static const platform::DesktopLook unknown;
    if (!g_desktop && !g_asking) {
        askDesktop();
        static bool watching = false;
        if (!watching && QCoreApplication::instance()) {
            watching = true;
            // The desktop switched between light and dark or changed contrast:
            // ask again and repaint in the new look.
            platform::watchDesktopLook([] { apply(g_mode); });
        }
    }
    return g_desktop ? *g_desktop : unknown;
}

bool paletteDark()
{
    if (!g_paletteDark)
        g_paletteDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return *g_paletteDark;
}

} // namespace

QColor resolve(Role role, Theme t, bool dark, bool contrast)
{
    const Entry& e = kPalette[size_t(role)];
    const Rgba& v = t == Theme::vorp ? (dark ? e.vorpDark : e.vorpLight) : (dark ? e.dark : e.light);
    double c[3] = {v.r / 255.0, v.g / 255.0, v.b / 255.0};
    if (e.boost > 0 && contrast) {
        const double target = dark ? 1.0 : 0.0;
        for (double& x : c)
            x += e.boost * (target - x);
    }
    return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(v.a));
}

QColor color(Role role)
{
    return resolve(role, theme, isNight(), increaseContrast());
}
QColor bg() { return color(Role::bg); }
QColor panel() { return color(Role::panel); }
QColor ink() { return color(Role::ink); }
QColor mute() { return color(Role::mute); }
QColor line() { return color(Role::line); }
QColor accent() { return color(Role::accent); }
QColor accentInk() { return color(Role::accentInk); }
QColor accentWash() { return color(Role::accentWash); }
QColor error() { return color(Role::error); }

Theme themeFrom(const QString& setting)
{
    return setting == QLatin1String("vorp") ? Theme::vorp : Theme::moss;
}

Mode modeFrom(const QString& setting)
{
    if (setting == QLatin1String("day"))
        return Mode::light;
    if (setting == QLatin1String("night"))
        return Mode::dark;
    return Mode::system;
}

QString themeSetting(Theme t)
{
    return t == Theme::vorp ? QStringLiteral("vorp") : QStringLiteral("moss");
}

Mode mode()
{
    return g_mode;
}

bool isNight()
{
    switch (g_mode) {
    case Mode::light:
        return false;
    case Mode::dark:
        return true;
    case Mode::system:
        break;
    }
    if (desktop().dark)
        return *desktop().dark;
    return qApp ? paletteDark() : false;
}

bool increaseContrast()
{
    return desktop().highContrast.value_or(false);
}

void refreshDesktop()
{
    askDesktop();
}

void apply(Mode m)
{
    if (qApp)
        paletteDark(); // remember the desktop's own palette before ours replaces it
    g_mode = m;
    refreshDesktop();
    repaint();
}

namespace {

void repaint()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Standard widgets follow the brand too; setting the palette repaints every window.
    QPalette p;
    const auto set = [&p](QPalette::ColorRole r, const QColor& c) { p.setColor(r, c); };
    set(QPalette::Window, bg());
    set(QPalette::WindowText, ink());
    set(QPalette::Base, panel());
    set(QPalette::AlternateBase, bg());
    set(QPalette::Text, ink());
    set(QPalette::Button, panel());
    set(QPalette::ButtonText, ink());
    set(QPalette::ToolTipBase, panel());
    set(QPalette::ToolTipText, ink());
    set(QPalette::PlaceholderText, mute());
    set(QPalette::Mid, line());
    set(QPalette::Highlight, accent());
    set(QPalette::HighlightedText, accentInk());
    set(QPalette::Link, accent());
    QApplication::setPalette(p);
}

} // namespace

QFont display(qreal size, QFont::Weight weight)
{
    // No rounded system design exists here; the plain system face serves.
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setPixelSize(qMax(1, qRound(size)));
    f.setWeight(weight);
    return f;
}

QFont figures(qreal size, QFont::Weight weight)
{
    // This Qt cannot ask a face for its tabular-digit feature; the system face
    // (DejaVu Sans on these desktops) draws every digit at one width already.
    return display(size, weight);
}

} // namespace Brand
