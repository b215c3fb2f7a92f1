// HistoryFold: one month row of the History panel: the month, a detail line
// (sittings, words, time spoken) and a chevron; a click, Return, Space or the
// accessibility press opens or closes the month. A month whose text is gone
// has no toggle: no chevron, no pointing hand, never focused.
#pragma once

#include "presentation/kit/Kit.h"

#include <QWidget>

#include <functional>

class BrandLabel;
class ChevronGlyph;

class HistoryFold : public QWidget, public Kit::Pressable {
public:
    HistoryFold(const QString& title, const QString& detail, bool open, std::function<void()> onToggle,
                QWidget* parent = nullptr);

    ChevronGlyph* chevron;
    std::function<void()> onToggle;
    bool hovering = false;
    bool isOpen() const { return open_; }
    QString title() const;
    QString detail() const;

    QAccessible::Role accessibleRole() const override;
    QString accessibleValue() const override;
    bool accessiblePress() override;
    bool canPress() const override { return bool(onToggle); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    BrandLabel* title_;
    BrandLabel* detail_;
    bool open_;
};
