// KitStack: a vertical stack of views, each spanning the stack's width, with
// a spacing of its own after any view. Hidden views take no room and no
// spacing, so a panel hides a row and the rows below close up. Wrapping
// labels get their height for the width (height-for-width layout).
#pragma once

#include <QLayout>
#include <QMargins>
#include <QWidget>

#include <vector>

class StackLayout : public QLayout {
public:
    explicit StackLayout(QWidget* parent = nullptr);
    ~StackLayout() override;

    // Appends a view; `spacingAfter` below it, or the stack's spacing when negative.
    void addWidget(QWidget* view, int spacingAfter = -1);
    void setSpacingAfter(QWidget* view, int spacing);
    // Puts a view at a position (clamped to the stack).
    void insertWidget(int index, QWidget* view, int spacingAfter = -1);
    // The spacing after a view as set (-1: the stack's own).
    int spacingAfter(QWidget* view) const;
    void setStackSpacing(int spacing);
    int stackSpacing() const { return spacing_; }

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(items_.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void invalidate() override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    struct Entry {
        QLayoutItem* item;
        int after; // < 0: the stack's spacing
    };
    int layOut(const QRect& rect, bool apply) const;
    int itemHeight(QLayoutItem* item, int width) const;

    std::vector<Entry> items_;
    int spacing_ = 0;
    mutable std::vector<std::pair<int, int>> heights_; // width, height since the last change
};

class KitStack : public QWidget {
public:
    explicit KitStack(int spacing = 0, QWidget* parent = nullptr);

    // Appends a view (reparented to the stack) and returns it.
    QWidget* add(QWidget* view, int spacingAfter = -1);
    void setSpacingAfter(QWidget* view, int spacing);
    void setInsets(const QMargins& insets);
    StackLayout* stack() const { return layout_; }

private:
    StackLayout* layout_;
};
