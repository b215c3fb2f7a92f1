// The Help panel's list of common problems: an accordion of rows whose
// header unfolds the fix and, where one helps, a button to the right place.
// At most one row is open; every row starts closed each time the panel is built.
#pragma once

#include "presentation/kit/Kit.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ChevronGlyph;
class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;
class QVBoxLayout;
class HelpRow;

// The clickable header of a row: a click released inside it, or Return,
// Space or keypad Enter without Ctrl, Alt or Super.
class HelpRowHeader : public QWidget {
public:
    explicit HelpRowHeader(QWidget* parent = nullptr);
    std::function<void()> onClick;
    std::function<void(bool)> onHover;
    bool hovering = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovering(bool on);
};

// One problem: its header unfolds the fix. To accessibility tools it is a
// disclosure control named by the symptom, valued 1 when open and 0 when
// closed, whose press opens or closes it.
class HelpRow : public QWidget, public Kit::Pressable {
public:
    struct Action {
        QString title;
        std::function<void()> run;
    };
    HelpRow(const QString& symptom, const QString& fix, std::optional<Action> action, QWidget* parent = nullptr);

    // Opening fades the fix in over 0.18 s (at once when motion is reduced).
    void setOpen(bool open, bool animated = true);
    void runAction();
    // The fade of an opening fix while it runs.
    bool fading() const;
    static constexpr int fadeMs = 180;

    bool isOpen = false;
    std::function<void(HelpRow*)> onOpen;
    HelpRowHeader* head = nullptr;
    QLabel* title = nullptr;
    ChevronGlyph* glyph = nullptr;
    QWidget* body = nullptr;
    std::optional<Action> action;

    QAccessible::Role accessibleRole() const override { return QAccessible::ButtonDropDown; }
    QString accessibleValue() const override { return isOpen ? QStringLiteral("1") : QStringLiteral("0"); }
    bool accessiblePress() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolour();
    QGraphicsOpacityEffect* fade_ = nullptr;
    QPointer<QPropertyAnimation> fadeIn_;
};

class HelpList : public QWidget {
public:
    explicit HelpList(QWidget* parent = nullptr);
    void add(HelpRow* row);
    void toggle(HelpRow* clicked);
    QList<HelpRow*> rows;

private:
    QVBoxLayout* stack_;
};
