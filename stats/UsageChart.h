// UsageChart: the statistics panel's usage chart: a big figure and its
// caption, a 168-point chart area showing bars or a year-long calendar of
// days, the average a day and the best day, and two pill selectors, one for
// the range (7D 30D 90D 6M 1Y All) and one for the view (Bars Calendar
// Rhythm). Hovering a bar or a day puts its figure in the header. The chosen
// range and view are kept in the user defaults, so a new chart starts as the
// last was left.
//
// The chart reads the meter (under its lock, once per recomputation) when
// it is built and when the range or the view changes; a caller that wants
// fresh numbers builds a new one. Main thread only.
#pragma once

#include "presentation/kit/Kit.h"
#include "presentation/kit/SegmentTabs.h"
#include "stats/Usage.h"

#include <QWidget>

#include <functional>
#include <vector>

class BrandLabel;
class UsageBars;
class UsageHeatmap;

// A row of pills, one selected; picking one selects it and reports its
// index, also when it was already selected.
class RangePills : public QWidget, public Kit::Pressable {
public:
    RangePills(const QStringList& titles, int selected, qreal itemWidth, std::function<void(int)> onPick,
               QWidget* parent = nullptr);

    using Item = SegmentTabs::Segment;
    const std::vector<Item*>& items() const { return items_; }

    // The width of n items of the width.
    static qreal widthFor(int count, qreal itemWidth);

    QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
    bool accessiblePress() override { return false; }
    bool canPress() const override { return false; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void pick(int index);
    std::vector<Item*> items_;
    std::function<void(int)> onPick_;
};

class UsageChart : public QWidget {
public:
    enum class Mode { bars = 0, calendar = 1, rhythm = 2 };

    // Where the numbers come from: the meter's totals and the calendar of the
    // present moment. The default reads the meter and the user's calendar.
    struct Source {
        std::function<Meter::Totals()> totals;
        std::function<Usage::Calendar()> calendar;
        static Source user();
    };

    explicit UsageChart(QWidget* parent = nullptr);
    explicit UsageChart(Source source, QWidget* parent = nullptr);

    Mode mode() const { return mode_; }
    Usage::Range range() const { return range_; }
    const Usage::Series& series() const { return series_; }

    // The parts, for the settings window and for tests.
    BrandLabel* figure() const { return figure_; }
    BrandLabel* caption() const { return caption_; }
    BrandLabel* average() const { return average_; }
    BrandLabel* best() const { return best_; }
    BrandLabel* bestLabel() const { return bestLabel_; }
    UsageBars* bars() const { return bars_; }
    UsageHeatmap* heatmap() const { return heatmap_; }
    RangePills* rangePills() const { return pills_; }
    RangePills* modePills() const { return modePills_; }

    // The stored choices and what a stored value reads as.
    static constexpr const char* rangeKey = "pellixUsageRange";
    static constexpr const char* viewKey = "pellixUsageView";
    static Usage::Range storedRange();
    static Mode storedMode();

    // The words of a figure: "1 word", "12,345 words".
    static QString wordsText(qint64 words, const LocalFormat& format);
    // The name of a range's span in captions ("7 days", "year", "lifetime").
    static QString spanName(Usage::Range range);

private:
    void pick(Usage::Range range);
    void pickMode(int index);
    void recompute(Usage::Range range);
    void refresh();
    void showHeader(std::optional<int> hovered);
    void showCell(const std::optional<Usage::Cell>& cell);

    Source source_;
    Usage::Calendar calendar_;  // of the last recomputation
    Mode mode_ = Mode::bars;
    UsageHeatmap* heatmap_ = nullptr;
    RangePills* modePills_ = nullptr;
    Usage::Range range_ = Usage::Range::month;
    Usage::Series series_;
    BrandLabel* figure_ = nullptr;
    BrandLabel* caption_ = nullptr;
    UsageBars* bars_ = nullptr;
    BrandLabel* average_ = nullptr;
    BrandLabel* averageLabel_ = nullptr;
    BrandLabel* best_ = nullptr;
    BrandLabel* bestLabel_ = nullptr;
    RangePills* pills_ = nullptr;
};
