// NoticeCard: a small floating card in the bottom-right corner of the
// primary screen that tells the user one thing and may offer one action. It
// floats above other programs' windows without taking the focus, comes in
// with a short fade (and a 16-point slide unless motion is reduced), and goes
// away after its time, when its close mark or action is pressed, or when the
// user clicks in another program or presses Escape there. At most one card is
// current: showing a new one removes the current one at once, without a fade.
//
// The watch is the desktop's input monitor (platform/InputMonitor.h) made to
// look for Escape: it reports clicks and Escape outside this program's
// windows, and no other key. Time comes from the shared Scheduler. Main
// thread only.
#pragma once

#include "platform/InputMonitor.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class FilledButton;
class TextButton;

class NoticeCard {
public:
    struct Content {
        QString title;                 // emphasised first line; the card's accessible name
        QString body;                  // the explanation under it
        std::optional<QString> action; // the action button's title; none shows no button
        std::function<void()> run;     // what the action does
    };

    class CardView;

    // Replaces the current card (no fade) with a new one for `stayFor` seconds;
    // kUntilClosed keeps it up until its close mark or action is pressed (a
    // click or Escape in another program leaves it up too).
    static NoticeCard* show(const Content& content, double stayFor);
    static constexpr double kUntilClosed = 0;
    // The start of words a card names: at most `most` characters, never
    // half a surrogate pair, marked when cut.
    static QString excerpt(const QString& words, int most);
    // Runs after the close mark or the action took the card away (not when
    // another card replaces it or its owner dismisses it).
    std::function<void()> onClosed;
    static NoticeCard* current();
    // Cards are numbered as they come up, never twice: an owner tells its
    // card from a later one that may be given the same address.
    quint64 number() const { return number_; }
    // Takes the card off screen; animated fades it out over 0.16 s.
    void dismiss(bool animated);

    QWidget* panel() const { return panel_; }
    CardView* view() const { return view_; }

    // The resting y-up origin of a card of this size on a visible frame (the
    // empty rectangle at the origin when there is no screen): the
    // bottom-right corner, unless that covers the focused window (y up too)
    // or a kept area (the bird; a card on screen also keeps clear of the
    // controls of this program's windows). Then the first of the other
    // corners and the middles of the right and left edges clear of the
    // window, else the place
    // nearest the corner clear of it anywhere on the screen; failing that the
    // same, clear of the window's controls only (the rectangles given). The
    // kept areas are kept clear in every case. `clear` is false when no place
    // is: the origin is then the place that covers the least of them.
    struct Focused {
        QRectF frame;
        QList<QRectF> controls;
    };
    struct Placement {
        QPointF origin;
        bool clear = true;
        bool operator==(const Placement&) const = default;
    };
    static Placement placement(const QSizeF& size, const QRectF& visible, const std::optional<Focused>& focused = {},
                               const QList<QRectF>& kept = {});
    static QPointF place(const QSizeF& size, const QRectF& visible, const std::optional<Focused>& focused = {},
                         const QList<QRectF>& kept = {})
    {
        return placement(size, visible, focused, kept).origin;
    }
    // An area (y up) every card keeps clear of while the returned token is
    // kept, asked each time a card comes up; none while it answers nothing.
    static std::shared_ptr<void> keepClearOf(std::function<std::optional<QRectF>()> area);
    static QList<QRectF> keptClear();
    // The window with the keyboard focus and its controls: this program's
    // active window with its buttons and title bar, or another program's
    // window with the bands where controls usually are (its title bar and
    // toolbar at the top, its buttons at the foot). A test may replace it.
    static std::optional<Focused> focusedWindow();
    static void setFocusedWindowForTesting(std::function<std::optional<Focused>()> focused);
    // Where the current card rests on screen (y up), or nothing without one.
    static std::optional<QRectF> currentFrame();
    // Calls `changed` whenever a card comes up or goes, for as long as the
    // returned token is kept: what floats beside a card moves out of its way.
    static std::shared_ptr<void> watch(std::function<void()> changed);

    // Makes the click watch (the X11 input monitor unless a test installs one).
    using MonitorMaker = std::function<std::unique_ptr<platform::InputMonitor>()>;
    static void setMonitorMaker(MonitorMaker maker);

    ~NoticeCard();

private:
    NoticeCard(const Content& content, double stayFor);
    void showUp();
    // One of this program's windows came up or moved under the card: it
    // moves clear of that window's controls.
    void keepOffOwnWindows();

    // Puts a view of the content in the panel, whole or in its compact form
    // (the whole title, one line of body), and sizes the panel to it.
    void build(bool compact);

    Content content_;
    QPointer<QWidget> panel_;
    CardView* view_ = nullptr;
    std::unique_ptr<platform::InputMonitor> monitor_;
    platform::TimerPtr timer_;
    std::weak_ptr<NoticeCard> self_;
    const quint64 number_;
    double stayFor_;
    std::function<void()> run_;
    QRectF resting_;
};

class NoticeCard::CardView : public QWidget {
public:
    // A compact view keeps its body to one line, cut with an ellipsis, and
    // its title whole: a card small enough to rest clear of buttons that
    // still says all the user must do.
    explicit CardView(const Content& content, QWidget* parent = nullptr, bool compact = false);
    bool compact() const { return compact_; }

    std::function<void()> onClose;
    std::function<void()> onAction;
    FilledButton* actionButton() const { return action_; }
    TextButton* closeMark() const { return close_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    FilledButton* action_ = nullptr;
    TextButton* close_ = nullptr;
    bool compact_ = false;
};
