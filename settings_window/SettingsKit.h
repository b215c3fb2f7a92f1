// SettingsKit: the controls the settings panels are built from, each behind
// one small function, so the panels read the same whatever draws them.
// Plain Qt widgets in the brand colours.
#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QVBoxLayout;

namespace SettingsKit {

// A view filled with a colour asked anew at every paint.
class Band : public QWidget {
public:
    explicit Band(std::function<QColor()> colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::function<QColor()> colour_;
};

// A rounded panel around a vertical stack (padded: 15 on every side).
class Card : public QFrame {
public:
    enum class Style { padded, list };
    Card(Style style, int spacing, QWidget* parent = nullptr);
    void add(QWidget* view);
    QVBoxLayout* stack() const { return stack_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* stack_;
};

QLabel* title(const QString& text, int size);
QLabel* heading(const QString& text);
QLabel* row(const QString& text);
QLabel* help(const QString& text);
QLabel* micro(const QString& text);
// "**" pairs mark bold stretches.
QLabel* rich(const QString& text, qreal size);
QLabel* figures(const QString& text, qreal size, QFont::Weight weight);

// A vertical stack at the leading edge, every view as wide as the stack.
QWidget* tight(const QList<QWidget*>& views, int spacing);
// A row whose left view fills and whose right view keeps its own size.
QWidget* sideBySide(QWidget* left, QWidget* right, const QMargins& insets, int spacing);

QPushButton* link(const QString& title);
QPushButton* quiet(const QString& title);
QPushButton* filled(const QString& title);
QPushButton* outline(const QString& title);

// A titled row with a help line and an on/off switch. With a loss sentence
// it carries the "Recommended" badge and asks before it goes off: "Keep On"
// puts it back and reports nothing.
QWidget* switchRow(const QString& name, const QString& helpText, bool on, const QString& loss,
                   std::function<void(bool)> changed);
// The question before a recommended switch goes off; done(true) for "Keep On".
void confirmOff(const QString& name, const QString& loss, QWidget* from, std::function<void(bool)> done);

// A pop-up menu of (label, value) options showing the selected value.
QWidget* menuButton(const QList<QPair<QString, QString>>& options, const QString& selected, int width,
                    std::function<void(const QString&)> onPick);
// A segmented tab bar.
QWidget* segmentTabs(const QStringList& titles, int selected, std::function<void(int)> onPick);

// One sidebar entry: a checkable button.
QPushButton* sidebarButton(const QString& title, std::function<void()> action);

// A rounded box in the line colour.
QFrame* borderedBox(int width, int height);
// A 1-point rule in the line colour.
QWidget* rule();

} // namespace SettingsKit
