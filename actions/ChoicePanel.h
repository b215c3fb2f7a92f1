// ChoicePanel: the small floating "Did you mean…" panel beside the bird that
// offers likely commands for a wake-word request that matched nothing: one
// numbered row per choice and a last row "Type my words instead" holding the
// heard words in an editable field.
//
// The user answers by clicking a row (onPick with its 0-based index), by
// editing the words and pressing Return or clicking that row (onType with the
// trimmed text), or cancels with Escape in the field or the close button
// (onCancel). Spoken replies are the application object's to read; the
// panel handles no number keys.
//
// The window is a frameless tool window above other windows on every
// workspace that never activates the program; it takes the keyboard only
// when the user clicks into its field. Placement is place(), a pure function
// in y-up screen coordinates, converted once when the window moves.
// Main thread only.
#pragma once

#include "actions/Suggest.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QLineEdit;
class QWidget;
class ChoiceView;

class ChoicePanel {
public:
    ChoicePanel();
    ~ChoicePanel();
    ChoicePanel(const ChoicePanel&) = delete;
    ChoicePanel& operator=(const ChoicePanel&) = delete;

    // Set by the application object before show(); they keep their values
    // between showings and do nothing until set.
    std::function<void(int)> onPick;
    std::function<void(const QString&)> onType;
    std::function<void()> onCancel;

    // Shows the choices and the heard words beside the anchor (both
    // rectangles y-up; screen is the visible area), on the anchor's left when
    // asked and there is room. Replaces any panel on screen.
    void show(const QList<Suggest::Choice>& choices, const QString& words, const QRectF& anchor,
              const QRectF& screen, bool left);
    // Removes the panel and forgets it and its field.
    void hide();
    bool shown() const { return panel_ != nullptr; }

    // The panel's origin (lower-left, y-up) for its size beside the anchor.
    static QPointF place(const QSizeF& size, const QRectF& anchor, const QRectF& screen, bool left);

    // The window and its type-it field while shown (tests and the desktop).
    QWidget* window() const { return panel_.get(); }
    QLineEdit* field() const { return field_; }
    ChoiceView* view() const { return view_; }

private:
    void typeIt();

    std::unique_ptr<QWidget> panel_;
    ChoiceView* view_ = nullptr;
    QLineEdit* field_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
