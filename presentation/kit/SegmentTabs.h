// SegmentTabs: a rounded bar of equally wide segments, one of them selected;
// picking a segment (press, activation key, accessibility press) selects it
// and reports its index, also when it was already selected. To show other
// tabs or another selection the owner makes a new bar.
#pragma once

#include "presentation/Brand.h"
#include "presentation/kit/Kit.h"

#include <QWidget>

#include <functional>
#include <vector>

class BrandLabel;

class SegmentTabs : public QWidget, public Kit::Pressable {
public:
    // A selection outside the titles selects nothing.
    SegmentTabs(const QStringList& titles, int selected, std::function<void(int)> onPick, QWidget* parent = nullptr);

    class Segment;
    const std::vector<Segment*>& segments() const { return segments_; }
    std::function<void(int)> onPick;

    // Width of each of `count` segments in a bar `barWidth` wide.
    static qreal segmentWidth(qreal barWidth, int count);

    QSize sizeHint() const override;
    QAccessible::Role accessibleRole() const override { return QAccessible::PageTabList; }
    bool accessiblePress() override { return false; }
    bool canPress() const override { return false; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void pick(int index);
    std::vector<Segment*> segments_;
};

// One segment; other rows of choices (the chart's pills) use it with a look
// of their own.
class SegmentTabs::Segment : public QWidget, public Kit::Pressable {
public:
    struct Look {
        qreal fontSize = 14;
        QFont::Weight weight = QFont::Normal; // unselected; selected is DemiBold
        Brand::Role selectedRole = Brand::Role::ink;
        qreal corner = 8;
        // 0: an equal share of the row. Otherwise fixed, and a title that
        // would be cut is set a little tighter.
        qreal width = 0;
    };

    Segment(const QString& title, std::function<void()> action, QWidget* parent, const Look& look);
    Segment(const QString& title, std::function<void()> action, QWidget* parent)
        : Segment(title, std::move(action), parent, Look{})
    {
    }

    const QString& title() const { return title_; }
    BrandLabel* label() const { return label_; }
    bool selected() const { return selected_; }
    void setSelected(bool on);

    QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
    QString accessibleValue() const override { return selected_ ? QStringLiteral("1") : QStringLiteral("0"); }
    bool accessiblePress() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void refresh();
    QString title_;
    Look look_;
    BrandLabel* label_;
    std::function<void()> action_;
    bool selected_ = false;
    bool keyboardFocus_ = false;
};
