// The Help panel's list of common problems: an accordion of rows whose
// header unfolds the fix and, where one helps, a button to the right place.
// At most one row is open; every row starts closed each time the panel is built.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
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

class HelpRow : public QWidget {
public:
    struct Action {
        QString title;
        std::function<void()> run;
    };
    HelpRow(const QString& symptom, const QString& fix, std::optional<Action> action, QWidget* parent = nullptr);

    void setOpen(bool open);
    void runAction();

    bool isOpen = false;
    std::function<void(HelpRow*)> onOpen;
    HelpRowHeader* head = nullptr;
    QLabel* title = nullptr;
    QLabel* glyph = nullptr;
    QWidget* body = nullptr;
    std::optional<Action> action;

private:
    void recolour();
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
