#include "stats/UsageChart.h"

#include "foundation/LocalFormat.h"
#include "foundation/UserDefaults.h"
#include "platform/Scheduler.h"
#include "presentation/Brand.h"
#include "presentation/kit/ViewFactories.h"
#include "stats/UsageBars.h"
#include "stats/WordStats.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace {

constexpr qreal pillSpacing = 1.5;
constexpr qreal pillInset = 3;
constexpr const char* dash = "\u2013";

BrandLabel* oneLine(const QFont& font, Brand::Role role, const QString& text = {})
{
    return new BrandLabel(text, role, font, BrandLabel::Lines::one);
}

} // namespace

// The pill selector.

RangePills::RangePills(const QStringList& titles, int selected, qreal itemWidth, std::function<void(int)> onPick,
                       QWidget* parent)
    : QWidget(parent)
    , onPick_(std::move(onPick))
{
    Kit::installAccessibility();
    setAccessibleName(titles.value(0) == QLatin1String("Bars") ? QStringLiteral("Chart view")
                                                               : QStringLiteral("Time range"));
    setFixedSize(qRound(widthFor(int(titles.size()), itemWidth)), 30);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(int(pillInset), int(pillInset), int(pillInset), int(pillInset));
    row->setSpacing(0);
    QPointer<RangePills> self = this;
    const Item::Look look{12.5, QFont::Medium, Brand::Role::accent, 6, itemWidth};
    for (int i = 0; i < titles.size(); ++i) {
        if (i > 0)
            row->addSpacing(int(pillSpacing));  // the half point is lost to whole pixels; the width keeps it
        auto* item = new Item(titles[i], [self, i] { if (self) self->pick(i); }, this, look);
        item->setSelected(i == selected);
        items_.push_back(item);
        row->addWidget(item);
    }
    row->addStretch(1);
}

qreal RangePills::widthFor(int count, qreal itemWidth)
{
    return itemWidth * count + std::max(0, count - 1) * pillSpacing + 2 * pillInset;
}

void RangePills::pick(int index)
{
    for (size_t j = 0; j < items_.size(); ++j)
        items_[j]->setSelected(int(j) == index);
    if (onPick_)
        onPick_(index);
}

void RangePills::paintEvent(QPaintEvent*)
{
    Kit::paintSurface(this, 9, Brand::bg());
}

// The chart.

UsageChart::Source UsageChart::Source::user()
{
    return {
        [] {
            std::lock_guard guard(Meter::lock());
            return Meter::load();
        },
        [] { return Usage::Calendar::current(platform::Scheduler::shared().now()); },
    };
}

Usage::Range UsageChart::storedRange()
{
    bool ok = false;
    const int raw = UserDefaults::string(QString::fromLatin1(rangeKey)).value_or(QString()).toInt(&ok);
    return (ok ? Usage::rangeFrom(raw) : std::nullopt).value_or(Usage::Range::month);
}

UsageChart::Mode UsageChart::storedMode()
{
    const int raw = UserDefaults::string(QString::fromLatin1(viewKey)).value_or(QString()).toInt();
    return raw == 1 ? Mode::calendar : raw == 2 ? Mode::rhythm : Mode::bars;
}

QString UsageChart::wordsText(qint64 words, const LocalFormat& format)
{
    return words == 1 ? QStringLiteral("1 word") : WordStats::number(words, format) + QStringLiteral(" words");
}

QString UsageChart::spanName(Usage::Range range)
{
    switch (range) {
    case Usage::Range::week: return QStringLiteral("7 days");
    case Usage::Range::month: return QStringLiteral("30 days");
    case Usage::Range::quarter: return QStringLiteral("90 days");
    case Usage::Range::half: return QStringLiteral("6 months");
    case Usage::Range::year: return QStringLiteral("year");
    case Usage::Range::all: return QStringLiteral("lifetime");
    }
    return {};
}

UsageChart::UsageChart(QWidget* parent)
    : UsageChart(Source::user(), parent)
{
}

UsageChart::UsageChart(Source source, QWidget* parent)
    : QWidget(parent)
    , source_(std::move(source))
{
    figure_ = oneLine(Brand::figures(22, QFont::DemiBold), Brand::Role::ink);
    caption_ = oneLine(Kit::systemFont(12.5), Brand::Role::mute);
    average_ = oneLine(Brand::figures(17, QFont::DemiBold), Brand::Role::ink);
    best_ = oneLine(Brand::figures(17, QFont::DemiBold), Brand::Role::ink);
    averageLabel_ = oneLine(Kit::systemFont(11.5), Brand::Role::mute, QStringLiteral("Average a day"));
    bestLabel_ = oneLine(Kit::systemFont(11.5), Brand::Role::mute, QStringLiteral("Best day"));

    range_ = storedRange();
    mode_ = storedMode();
    recompute(range_);

    QPointer<UsageChart> self = this;
    const QStringList rangeTitles = {"7D", "30D", "90D", "6M", "1Y", "All"};
    const int rangeIndex = int(std::find(Usage::ranges.begin(), Usage::ranges.end(), range_) - Usage::ranges.begin());
    pills_ = new RangePills(rangeTitles, rangeIndex, 42.5, [self](int i) {
        if (self && i >= 0 && i < int(Usage::ranges.size()))
            self->pick(Usage::ranges[size_t(i)]);
    });

    auto* header = Stack::tight({figure_, caption_}, 2);
    auto* spacer = new QWidget;
    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->addWidget(header, 1, Qt::AlignTop);
    topRow->addWidget(spacer, 0);
    topRow->addWidget(pills_, 0, Qt::AlignTop);

    auto* statsRow = new QHBoxLayout;
    statsRow->setContentsMargins(0, 0, 0, 0);
    statsRow->setSpacing(32);
    statsRow->addWidget(Stack::tight({average_, averageLabel_}, 2), 0, Qt::AlignTop);
    statsRow->addWidget(Stack::tight({best_, bestLabel_}, 2), 0, Qt::AlignTop);

    modePills_ = new RangePills({"Bars", "Calendar", "Rhythm"}, int(mode_), 64, [self](int i) {
        if (self)
            self->pickMode(i);
    });
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(0, 0, 0, 0);
    bottomRow->addLayout(statsRow);
    bottomRow->addStretch(1);
    bottomRow->addWidget(modePills_, 0, Qt::AlignTop);

    bars_ = new UsageBars;
    heatmap_ = new UsageHeatmap;
    bars_->setFormat(calendar_.format);
    heatmap_->setFormat(calendar_.format);
    bars_->onHover = [self](std::optional<int> index) {
        if (self)
            self->showHeader(index);
    };
    heatmap_->onHover = [self](const std::optional<Usage::Cell>& cell) {
        if (self)
            self->showCell(cell);
    };
    auto* area = new QWidget;
    area->setFixedHeight(168);
    auto* areaLayout = new QGridLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->addWidget(bars_, 0, 0);
    areaLayout->addWidget(heatmap_, 0, 0);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addLayout(topRow);
    main->addSpacing(16);
    main->addWidget(area);
    main->addSpacing(12);
    main->addLayout(bottomRow);

    refresh();
}

void UsageChart::recompute(Usage::Range range)
{
    calendar_ = source_.calendar();
    series_ = Usage::series(range, source_.totals(), calendar_);
}

void UsageChart::pick(Usage::Range range)
{
    if (range == range_)
        return;
    range_ = range;
    UserDefaults::set(QString::fromLatin1(rangeKey), QString::number(int(range)));
    recompute(range_);
    refresh();
}

void UsageChart::pickMode(int index)
{
    const Mode mode = index == 2 ? Mode::rhythm : index == 1 ? Mode::calendar : Mode::bars;
    if (mode == mode_)
        return;
    mode_ = mode;
    UserDefaults::set(QString::fromLatin1(viewKey), QString::number(int(mode)));
    refresh();
}

void UsageChart::refresh()
{
    if (mode_ != Mode::calendar)
        recompute(range_);
    else if (range_ != Usage::Range::year)
        recompute(Usage::Range::year);

    pills_->setVisible(mode_ != Mode::calendar);
    bars_->setVisible(mode_ != Mode::calendar);
    heatmap_->setVisible(mode_ == Mode::calendar);

    switch (mode_) {
    case Mode::bars:
        bars_->setBars(series_.bars);
        break;
    case Mode::calendar:
        heatmap_->setCells(Usage::calendarDays(source_.totals(), calendar_));
        heatmap_->clearHover();
        heatmap_->update();
        break;
    case Mode::rhythm:
        bars_->setBars(Usage::rhythm(range_, source_.totals(), calendar_));
        break;
    }

    showHeader(std::nullopt);
    const LocalFormat& format = *calendar_.format;
    average_->setText(series_.total < 1 ? QString::fromUtf8(dash) : WordStats::number(series_.averagePerDay, format));
    if (series_.best) {
        best_->setText(WordStats::number(series_.best->words, format));
        bestLabel_->setText(QStringLiteral("Best day, ") + series_.best->day);
    } else {
        best_->setText(QString::fromUtf8(dash));
        bestLabel_->setText(QStringLiteral("Best day"));
    }
    setAccessibleName(mode_ == Mode::calendar
                          ? QStringLiteral("Words each day over the last year: ") + WordStats::number(series_.total, format)
                          : QStringLiteral("Words over the last ") + spanName(range_) + QStringLiteral(": ") +
                                WordStats::number(series_.total, format));
}

void UsageChart::showHeader(std::optional<int> hovered)
{
    const LocalFormat& format = *calendar_.format;
    const QList<Usage::Bar>& shown = bars_->bars();
    if (hovered && *hovered >= 0 && *hovered < shown.size()) {
        figure_->setText(wordsText(shown[*hovered].words, format));
        caption_->setText(shown[*hovered].detail);
        return;
    }
    figure_->setText(wordsText(series_.total, format));
    const QString span = spanName(range_);
    QString caption;
    if (mode_ == Mode::calendar)
        caption = series_.total != 0 ? QStringLiteral("In the last year") : QStringLiteral("Nothing said this year yet");
    else if (mode_ == Mode::rhythm && !hovered)
        caption = range_ == Usage::Range::all ? QStringLiteral("Your week, across your lifetime")
                                              : QStringLiteral("Your week, over the last ") + span;
    else if (series_.change) {
        const qint64 c = *series_.change;
        if (c == 0)
            caption = QStringLiteral("Same as the ") + span + QStringLiteral(" before");
        else if (c < 0)
            caption = QString::number(-c) + QStringLiteral("% fewer than the ") + span + QStringLiteral(" before");
        else
            caption = WordStats::number(c, format) + QStringLiteral("% more than the ") + span + QStringLiteral(" before");
    } else if (series_.countingSince)
        caption = *series_.countingSince;
    else if (series_.total == 0)
        caption = QStringLiteral("Nothing said in this time yet");
    else if (range_ == Usage::Range::all)
        caption = QStringLiteral("Since your first word");
    else
        caption = QStringLiteral("In the last ") + span;
    caption_->setText(caption);
}

void UsageChart::showCell(const std::optional<Usage::Cell>& cell)
{
    if (!cell) {
        showHeader(std::nullopt);
        return;
    }
    figure_->setText(wordsText(cell->words, *calendar_.format));
    caption_->setText(cell->date == calendar_.today
                          ? QStringLiteral("Today")
                          : calendar_.format->day(cell->date, QStringLiteral("EEE d MMM yyyy")));
}
