// The views of the choice panel: the content (header, numbered rows, the
// type-it row with its field), a numbered row, the close button and the
// number disc. Colours are fixed per theme and read when a view is built or,
// for hover and disc, when it paints. Main thread only.
#pragma once

#include "actions/Suggest.h"
#include "presentation/kit/Kit.h"

#include <QColor>
#include <QLineEdit>
#include <QList>
#include <QWidget>

#include <functional>

namespace ChoiceColours {
QColor border();
QColor strip(); // header strip and number disc
QColor darkInk();
QColor lightText();
QColor detail();
QColor hover(); // hovered row and the field's background
} // namespace ChoiceColours

// The type-it field: Escape cancels; a click lets the panel take the keyboard.
class ChoiceField final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onEscape;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class NumberBadge final : public QWidget {
public:
    explicit NumberBadge(int number, QWidget* parent = nullptr);
    int number;

protected:
    void paintEvent(QPaintEvent*) override;
};

// A clickable view that redraws as the pointer enters and leaves it; it takes
// the press so that the release comes back to it. To assistive technology it
// is a button whose press action runs what a click runs.
class Hoverable : public QWidget, public Kit::Pressable {
public:
    Hoverable(std::function<void()> action, QWidget* parent);
    std::function<void()> action;
    bool hovering = false;

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    bool accessiblePress() override;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class HoverButton final : public Hoverable {
public:
    HoverButton(QColor tint, std::function<void()> action, QWidget* parent = nullptr);
    QString symbol = QStringLiteral("xmark");
    QColor tint;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class ChoiceRow final : public Hoverable {
public:
    ChoiceRow(int number, const QString& title, const QString& detail, QWidget* accessory,
              std::function<void()> action, QWidget* parent = nullptr);
    QString title() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString title_;
};

class ChoiceView final : public QWidget {
public:
    ChoiceView(const QList<Suggest::Choice>& choices, const QString& words, QWidget* parent = nullptr);
    std::function<void(int)> onPick;
    std::function<void()> onCancel;
    // The type-it row: the field's action.
    std::function<void()> onTypeIt;
    ChoiceField* field = nullptr;
    QList<ChoiceRow*> rows; // in display order, the type-it row last
    HoverButton* closeButton = nullptr;

protected:
    void paintEvent(QPaintEvent*) override;
};
