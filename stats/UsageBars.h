// UsageBars and UsageHeatmap: the two drawing views of the usage chart's
// area, shown one at a time in the same place. UsageBars is a bar chart with
// a three-line value axis on the right and a label under each bar;
// UsageHeatmap is a calendar of 53 weeks of days coloured by how much was
// said. Both report what is under the mouse through onHover and dim all but
// the hovered element. Their geometry is UsagePlot's; they know nothing of
// the meter. Main thread only.
#pragma once

#include "stats/Usage.h"

#include <QWidget>

#include <functional>
#include <optional>

class LocalFormat;

class UsageBars : public QWidget {
public:
    explicit UsageBars(QWidget* parent = nullptr);

    // Replaces the bars (oldest at the left), ending any hover.
    void setBars(const QList<Usage::Bar>& bars);
    const QList<Usage::Bar>& bars() const { return bars_; }
    std::optional<int> hovered() const { return hovered_; }
    // Called with the hovered bar's index, or none when the hover ends.
    std::function<void(std::optional<int>)> onHover;
    // The formatter of the axis labels (the user's by default).
    void setFormat(const LocalFormat* format) { format_ = format; }

    static qint64 niceTop(qint64 largest);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void setHovered(std::optional<int> index);
    QList<Usage::Bar> bars_;
    std::optional<int> hovered_;
    const LocalFormat* format_ = nullptr;
};

class UsageHeatmap : public QWidget {
public:
    explicit UsageHeatmap(QWidget* parent = nullptr);

    // Replaces the cells; the owner clears the hover and redraws.
    void setCells(const QList<std::optional<Usage::Cell>>& cells);
    const QList<std::optional<Usage::Cell>>& cells() const { return cells_; }
    std::optional<int> hovered() const { return hovered_; }
    void clearHover() { setHovered(std::nullopt); }
    // Called with the hovered cell, or none when the hover ends.
    std::function<void(std::optional<Usage::Cell>)> onHover;
    void setFormat(const LocalFormat* format) { format_ = format; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void setHovered(std::optional<int> index);
    QList<std::optional<Usage::Cell>> cells_;
    std::optional<int> hovered_;
    const LocalFormat* format_ = nullptr;
};
