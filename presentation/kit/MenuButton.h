// MenuButton: the kit's pick-one button, a rounded field that shows the label
// of the chosen option and a small chevron, and that opens a DropdownList of
// every option right under itself.
//
// DropdownList: a frameless list window that floats over the window it drops
// from and never takes the keyboard: while it is open an application-wide
// event filter steers its highlight (Up, Down), picks (Return, Space, keypad
// Enter) and closes it (Escape, any other key, a click or a scroll elsewhere,
// the parent window moving, resizing, closing or losing activation, or the
// program losing the desktop's focus). At most one list is open in the
// process. Placement is the pure place() in y-up screen coordinates.
//
// Main thread only.
#pragma once

#include "presentation/Brand.h"
#include "presentation/kit/Kit.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class BrandLabel;

class MenuButton : public QWidget, public Kit::Pressable {
public:
    struct Option {
        QString label; // what the list and the button show
        QString value; // what is stored and reported
    };

    // `width` > 0 fixes the button's width; otherwise the layout gives it.
    MenuButton(std::vector<Option> options, const QString& selected, int width,
               const std::optional<QString>& placeholder, std::function<void(const QString&)> onPick,
               QWidget* parent = nullptr);

    const std::vector<Option>& options() const { return options_; }
    const QString& current() const { return current_; }
    // What the button shows now, and in which colour.
    QString shownText() const;
    Brand::Role shownRole() const;
    std::function<void(const QString&)> onPick;

    // Opens the list, or closes it when it is this button's own.
    void toggleList();
    bool listOpen() const;

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::ButtonMenu; }
    QString accessibleValue() const override;
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void showCurrent();
    void open();
    void picked(int index);

    BrandLabel* title_;
    QWidget* chevron_;
    std::vector<Option> options_;
    QString current_;
    std::optional<QString> placeholder_;
    int fixedWidth_;
};

class DropdownList : public QWidget {
public:
    // Closes the open list, then shows one below `anchor` (its owner) with
    // these labels, the chosen row (drawn with a check and highlighted
    // first), a width (the anchor's own when none), and the pick callback.
    // Without a window for the anchor only the closing happens (null).
    static DropdownList* show(QWidget* anchor, const QStringList& labels, std::optional<int> selected,
                              std::optional<int> width, std::function<void(int)> onPick);
    // The list that is open now, or null.
    static DropdownList* current();

    // The list's y-up origin (lower-left corner) for an anchor's y-up frame:
    // right edges aligned, 4 below the anchor, or 4 above it when it would
    // leave the bottom of the visible frame of the anchor's screen.
    static QPointF place(const QRectF& anchor, const QSizeF& list, const std::optional<QRectF>& visible);
    static int heightFor(int rows) { return rows * 30 + 10; }

    QWidget* owner() const { return owner_; }
    int rowCount() const { return int(rows_.size()); }
    QWidget* row(int index) const { return rows_.at(size_t(index)); }
    std::optional<int> highlighted() const { return highlighted_; }
    bool closed() const { return closed_; }

    void highlight(int index);
    void pick(int index);
    void dismiss();

    ~DropdownList() override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DropdownList(QWidget* owner, const QStringList& labels, std::optional<int> selected, int width,
                 std::function<void(int)> onPick);
    bool handleKey(QKeyEvent* event);

    QPointer<QWidget> owner_;
    QPointer<QWidget> parentWindow_;
    std::vector<QWidget*> rows_;
    std::optional<int> highlighted_;
    std::function<void(int)> onPick_;
    bool closed_ = false;
};
