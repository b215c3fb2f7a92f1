// The badge views: BadgeArtView (one animated badge picture), BackdropView
// (the sheet's themed ground), BadgeTile (the held badge beside the account
// panel's figures, with a "New" mark and a wiggle while a fresh badge is
// unseen), NewMark, and BadgesSheet (all ten badges in two rows, a
// window-modal sheet over the settings window).
//
// Animations are frames at a time t (pure functions below) painted by the
// view that owns them; each runs only while something moves. With reduced
// motion nothing moves. Main thread only.
#pragma once

#include "platform/Scheduler.h"
#include "presentation/kit/Kit.h"
#include "stats/Badges.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class BrandLabel;

class KitStack;

class BackdropView : public QWidget {
public:
    explicit BackdropView(QWidget* parent = nullptr);

    // Lays a backdrop over the whole of a sheet and returns the stack of its
    // content: 24 points in from every edge, `spacing` between rows.
    static KitStack* fill(QWidget* sheet, int spacing);

protected:
    void paintEvent(QPaintEvent*) override;
};

class BadgeArtView : public QWidget, public Kit::Pressable {
public:
    BadgeArtView(const Badges::Level& level, bool earned, bool held, int order, int side, QWidget* parent = nullptr);
    ~BadgeArtView() override;

    const Badges::Level level;
    const bool earned;
    const bool held;
    const int order;
    double scale = 1;
    double alpha = 1;
    double lift = 0;
    double glowPhase = 0;
    platform::TimerPtr timer;
    double started = 0;
    bool hovering = false;
    bool shown = true;

    // Starts the animation timer unless one runs.
    void run();
    // One step at uptime `now`.
    void tick(double now);
    // The entrance: hidden, then popping in after 45 ms × order.
    void enter();

    // The entrance spring at e seconds after this badge's turn: scale and alpha.
    static std::pair<double, double> spring(double e);

    QAccessible::Role accessibleRole() const override;
    bool accessiblePress() override;
    bool canPress() const override { return earned; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void press();
};

class NewMark : public QWidget {
public:
    explicit NewMark(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

class BadgeTile : public QWidget, public Kit::Pressable {
public:
    BadgeTile(qint64 words, std::function<void()> onPress, QWidget* parent = nullptr);

    std::function<void()> onPress;
    bool fresh = false;
    QPointer<QWidget> artView;
    BrandLabel* name = nullptr;
    BrandLabel* detail = nullptr;

    // The wiggle's angle (radians) at t seconds after it began; 0 from 1.4 s on.
    static double wiggle(double t);

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    bool accessiblePress() override;

protected:
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    platform::TimerPtr wiggleTimer_;
    bool wiggled_ = false;
};

class BadgesSheet : public QDialog {
public:
    explicit BadgesSheet(qint64 words, QWidget* parent = nullptr);

    std::vector<BadgeArtView*> arts;
    BrandLabel* subtitle = nullptr;
    BrandLabel* hint = nullptr;

    // The line under the title.
    static QString subtitleFor(qint64 words);
    void close();

protected:
    void showEvent(QShowEvent*) override;
    void reject() override;
    void keyPressEvent(QKeyEvent*) override;
};
