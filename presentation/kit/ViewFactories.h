// View factories: the label styles, the small text and icon buttons, the
// tight vertical stack, and the one question asked before a recommended
// setting goes off. Every factory returns a new view owned by the caller.
#pragma once

#include "presentation/Brand.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/KitStack.h"

#include <QLabel>
#include <QList>

#include <functional>
#include <vector>

class QWidget;

// A label whose colour is a Brand role, taken again at every paint. It either
// wraps at words over any number of lines, or stays on one line and ends in
// an ellipsis when it has less room than its text.
class BrandLabel : public QLabel {
public:
    enum class Lines { wrap, one };
    BrandLabel(const QString& text, Brand::Role role, const QFont& font, Lines lines, QWidget* parent = nullptr);

    void setRole(Brand::Role role);
    Brand::Role role() const { return role_; }
    Lines lines() const { return lines_; }
    // A one-line label may draw its text smaller, down to `floor` pixels,
    // before it cuts it: for figures, which say little once cut.
    void shrinkToFit(qreal floor) { shrinkFloor_ = floor; update(); }
    // The text as drawn in the current width (with its ellipsis when cut).
    QString shownText() const;
    // The font the text is drawn in at the current width.
    QFont shownFont() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Brand::Role role_;
    Lines lines_;
    qreal shrinkFloor_ = 0;
};

namespace Label {

// Small print and captions: 11.5 pt, mute, wraps.
BrandLabel* micro(const QString& text);
// Help lines under rows and titles: 12.5 pt, mute, wraps.
BrandLabel* help(const QString& text);
// A settings row's title: 14 pt medium, ink, one line.
BrandLabel* row(const QString& text);
// Window and page titles: the display face 21 pt semibold, ink, one line.
BrandLabel* title(const QString& text);
// Card and section headings: the display face 14.5 pt semibold, ink, one line.
BrandLabel* heading(const QString& text);

// A wrapping label in which pairs of "**" mark emphasis (semibold, ink) in
// mute text, with 2 points between lines.
QLabel* rich(const QString& text, qreal size);

struct Run {
    QString text;
    bool emphasis = false;
    bool operator==(const Run&) const = default;
};
// The runs of a rich text: pieces between "**", odd pieces emphasised, empty
// pieces dropped (an unpaired "**" emphasises everything after it).
std::vector<Run> richRuns(const QString& text);
// The HTML drawn for the runs in the current colours.
QString richHtml(const QString& text, qreal size);

} // namespace Label

namespace Buttons {

// An in-text link or secondary action: 12.5 pt, the accent colour.
TextButton* link(const QString& title, std::function<void()> action = {});
// A quiet secondary action ("Back", "Cancel"...): 12.5 pt, mute.
TextButton* quiet(const QString& title, std::function<void()> action = {});
// The edit chip (pencil, "Edit") and the delete chip (trash, "Delete").
IconChip* pencil(std::function<void()> action = {});
IconChip* bin(std::function<void()> action = {});

} // namespace Buttons

namespace Stack {

// A vertical stack of the views, each spanning its full width.
KitStack* tight(const QList<QWidget*>& views, int spacing);

} // namespace Stack

namespace RecommendedOff {

// "Turn off <name>?" with the loss and the advice, buttons "Keep On" (the
// default) and "Turn Off".
struct Asked {
    QString message;
    QString informative;
    QStringList buttons;
};
Asked question(const QString& name, const QString& loss);

// Asks through Kit::Alerts (a sheet on the view's window, or an application
// modal box when the view is in none): done(false) when the user chooses
// "Turn Off", done(true) for "Keep On" and for a question closed without an
// answer (Escape), the safe side. Changes nothing itself.
void confirm(const QString& name, const QString& loss, QWidget* from, std::function<void(bool)> done);

} // namespace RecommendedOff
