// IdlePrompt: the small floating card "Still there?" that a quiet hands-free
// session shows shortly before it stops on its own. It counts down the
// seconds left and offers "Stop" and "Keep listening"; it never takes the
// keyboard focus, so typing goes on in the window underneath. At most one
// prompt is on screen; the owner decides when to show it and what the
// buttons do, and stops the session itself when the count reaches 0.
//
// A frameless tool window that stays on top and does not accept focus, on
// every workspace (platform/FloatingWindow.h). Placement is the pure place()
// in y-up screen coordinates. Timers come from the shared Scheduler.
// Main thread only.
#pragma once

#include "platform/Scheduler.h"
#include "presentation/Screens.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

class IdlePrompt : public QWidget {
public:
    // Replaces any prompt on screen with a new one counting down `seconds`.
    static IdlePrompt* show(double seconds, std::function<void()> keep, std::function<void()> stop);
    // The prompt on screen, or null.
    static IdlePrompt* current();

    // Stops the countdown, stops being current, fades out and goes away.
    void dismiss();

    // "Stopping in 8s": whole seconds left, rounded up, never below 0.
    static QString countdownText(double secondsLeft);
    // Bottom centre of the visible area, 28 points up (y up); nothing without screens.
    static std::optional<QPointF> place(const QSizeF& size, const std::vector<Screens::Area>& screens,
                                        const QPointF& pointer);

    QLabel* countdownLabel() const { return countdown_; }
    QPushButton* keepButton() const { return keep_; }
    QPushButton* stopButton() const { return stop_; }
    bool dismissed() const { return dismissed_; }

    ~IdlePrompt() override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    IdlePrompt(double seconds, std::function<void()> keep, std::function<void()> stop);
    void refresh();
    void fadeIn();

    std::function<void()> onKeep_;
    std::function<void()> onStop_;
    QLabel* countdown_ = nullptr;
    QPushButton* keep_ = nullptr;
    QPushButton* stop_ = nullptr;
    double deadline_ = 0; // scheduler uptime
    platform::TimerPtr timer_;
    bool dismissed_ = false;
};
