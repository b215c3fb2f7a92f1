// HUD: the listening pill, a small floating window that says what the program
// is doing while it listens: a lasting line (the session line, with a live
// five-bar level meter) and short-lived messages over it (flashes).
//
// It never takes focus and lets every click through. It stands beside the
// floating bird once the bird's functions are installed, else in a screen
// corner. Placement is the pure place() in y-up screen coordinates. Timers
// come from the shared Scheduler. Main thread only.
#pragma once

#include "platform/Scheduler.h"
#include "presentation/Brand.h"
#include "presentation/Screens.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class HUD {
public:
    enum class Corner { bottomLeft, bottomRight, topLeft, topRight };
    // The settings' "hudCorner" word; nothing for any other value.
    static std::optional<Corner> cornerFrom(const QString& raw);

    enum class Style { listening, quiet };

    struct Palette {
        // The quiet pill's fill: opaque when the desktop asks to reduce transparency.
        static QColor panel(Brand::Theme theme, bool reduceTransparency = false);
        static QColor panel();
        static QColor listeningFill(Brand::Theme theme);
        static QColor listeningInk(Brand::Theme theme);
        static QColor quietOutline(Brand::Theme theme);
        static QColor quietInk(Brand::Theme theme);
    };

    class PillView : public QWidget {
    public:
        struct State {
            QString text;
            Style style = Style::listening;
            bool meter = false;
        };

        explicit PillView(QWidget* parent = nullptr);
        ~PillView() override;

        void configure(const QString& text, Style style, bool meter);
        int preferredWidth() const;

        std::optional<State> persistent;
        QString text;
        Style style = Style::listening;
        bool showMeter = true;
        std::array<double, 5> bars = {0.4, 0.7, 0.5, 0.85, 0.45};
        platform::TimerPtr timer;
        // Microphone level 0...1, set by the application object from the recorder.
        double level = 0.35;

        // One step of the bar animation (every 0.05 s while the meter shows).
        void stepBars();

    protected:
        void paintEvent(QPaintEvent*) override;
    };

    HUD();
    ~HUD();
    HUD(const HUD&) = delete;
    HUD& operator=(const HUD&) = delete;

    // Shows a lasting state; the meter only when asked and the bird is not shown.
    void show(const QString& text, Style style, bool meter);
    // Shows a message for some seconds, then goes back to the lasting state or hides.
    void flash(const QString& text, double seconds);
    void hide();
    // Ends the lasting state; a message on show finishes its time first.
    void dropLasting();
    // Moves the window beside the bird or into the corner.
    void reposition();

    PillView& view() { return *view_; }
    QWidget& window() { return *window_; }
    bool isShown() const;

    Corner corner = Corner::bottomRight;
    // The bird's art rectangle on screen (y up), or nothing when it is not shown.
    std::function<std::optional<QRectF>()> birdFrame = [] { return std::optional<QRectF>(); };
    std::function<bool()> birdFacesLeft = [] { return true; };
    std::function<bool()> birdVisible = [] { return false; };

    // Where a w × h pill goes: beside the bird when there is one, else in the
    // corner of the main screen (the first of screens). Nothing without screens.
    static std::optional<QPointF> place(const QSizeF& size, const std::optional<QRectF>& bird, bool birdFacesLeft,
                                        const std::vector<Screens::Area>& screens, Corner corner);
    // Where a w × h pill at origin goes so that it does not cover a card
    // (nor the card it): just below or above the card, whichever is nearer
    // and on the screen's visible frame, else beside it. y up throughout.
    static QPointF clearOf(const QPointF& origin, const QSizeF& size, const QRectF& card, const QRectF& visible);

private:
    void resizeToView();

    std::unique_ptr<QWidget> window_;
    PillView* view_;
    platform::TimerPtr hideTimer_;
    std::shared_ptr<void> cardWatch_;
};
