// SettingsKit: the few compositions of kit controls every settings panel
// shares, each behind one small function, so the panels read the same.
#pragma once

#include "presentation/kit/Boxes.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/ColouredView.h"
#include "presentation/kit/ViewFactories.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QAbstractButton;
class QMimeData;

namespace SettingsKit {

// A one-line label in the figures face.
QLabel* figures(const QString& text, qreal size, QFont::Weight weight);

// A standard setting row: the name over its help on the left, a control on the right.
QWidget* settingRow(const QString& name, QLabel* help, QWidget* control);

// A titled row with a help line and an on/off switch. With a loss sentence
// it carries the "Recommended" badge and asks before it goes off.
QWidget* switchRow(const QString& name, const QString& helpText, bool on, const QString& loss,
                   std::function<void(bool)> changed);

// A pop-up menu of (label, value) options showing the selected value.
QWidget* menuButton(const QList<QPair<QString, QString>>& options, const QString& selected, int width,
                    std::function<void(const QString&)> onPick);

// A rounded box in the line colour, of a fixed size.
BorderedBox* borderedBox(int width, int height);
// A 1-point rule in the line colour.
QWidget* rule();

// A click puts the text on the clipboard and shows "Copied" as the button's
// title until 1.6 seconds after the last click.
void copyOnClick(QAbstractButton* button, const QString& text);
// The same with clipboard data made at the moment of the click, so a secret
// is read only then and never held by the button.
void copyOnClick(QAbstractButton* button, std::function<QMimeData*()> data);

} // namespace SettingsKit
