// TermsControls: the few labels, buttons and fills the terms pane and window
// are built from, in the program's look (Brand colours, system font in
// points). Each returns a new view owned by the caller.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPainterPath>

#include <functional>

namespace TermsControls {

QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal);

// A window or page title: 21 points, semibold display face, ink, one line.
QLabel* title(const QString& text);
// A help line: 12.5 points, mute, wraps.
QLabel* help(const QString& text);
// Small print: 11.5 points, mute, wraps.
QLabel* micro(const QString& text);
// One line cut off at the end, in the given font and colour.
QLabel* line(const QString& text, const QFont& font, std::function<QColor()> colour);

// A borderless text button in the accent colour (link) or mute (quiet).
QAbstractButton* link(const QString& title, std::function<void()> action);
QAbstractButton* quiet(const QString& title, std::function<void()> action);
// The primary button: filled with the accent colour, dimmed when disabled.
QAbstractButton* primary(const QString& title, std::function<void()> action);

// A plain fill whose colour is asked again at every paint.
QWidget* fill(std::function<QColor()> colour);

QPainterPath roundedRect(const QRectF& rect, qreal radius);

} // namespace TermsControls
