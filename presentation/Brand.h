// Brand: the program's single source of colour and type.
//
// Nine palette colours, each with a dark and a light variant per theme and
// a contrast boost, resolved anew at every paint (resolve() is the one pure
// rule; bg()...error() resolve it for the current theme, appearance and
// contrast). Widgets never keep a resolved colour: after a theme or mode
// change the writer asks open windows to repaint.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace Brand {

enum class Theme { moss, vorp };
enum class Mode { system, light, dark };
enum class Role { bg, panel, ink, mute, line, accent, accentInk, accentWash, error };

// The process-wide theme; every colour reads it when resolved. Main thread.
inline Theme theme = Theme::moss;

// The colour of a role for a theme, a dark or light appearance and whether
// more contrast is asked for.
QColor resolve(Role role, Theme theme, bool dark, bool increaseContrast);

QColor bg();
QColor panel();
QColor ink();
QColor mute();
QColor line();
QColor accent();
QColor accentInk();
QColor accentWash();
// What went wrong: a refusal or a failure said in a window, never the accent.
QColor error();
QColor color(Role role);

// The settings' "theme" and "mode" words: "vorp" → vorp, anything else moss;
// "auto" → system, "day" → light, "night" → dark, anything else system.
Theme themeFrom(const QString& setting);
Mode modeFrom(const QString& setting);
QString themeSetting(Theme theme);

// Sets the whole application's appearance: system follows the desktop, light
// and dark force it. Repaints every window, and asks the desktop again off
// the main thread: its answer repaints once more when it changes the look.
void apply(Mode mode);
Mode mode();
// Whether the application is dark now.
bool isNight();
// Whether the desktop asks for more contrast.
bool increaseContrast();
// Asks the desktop again (after it announced a change), off the main thread;
// what it said last holds until it answers.
void refreshDesktop();

// The display face (titles, headings) and the face with tabular digits
// (counters, times, statistics). Sizes are in points, one point a pixel.
QFont display(qreal size, QFont::Weight weight);
QFont figures(qreal size, QFont::Weight weight);

} // namespace Brand
