// The History panel: the sittings of the dictation history with search,
// filters, four figures, month folds, and deleting everything after the
// account's owner confirmed with the password.
#include "commands/History.h"
#include "foundation/LocalFormat.h"
#include "foundation/Meter.h"
#include "platform/OwnerCheck.h"
#include "platform/Scheduler.h"
#include "presentation/Brand.h"
#include "presentation/kit/Dialogs.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/PaddedField.h"
#include "settings_window/HistoryCache.h"
#include "settings_window/HistoryFold.h"
#include "settings_window/HistoryLabels.h"
#include "settings_window/HistoryOwnerPrompt.h"
#include "settings_window/HistoryPlan.h"
#include "settings_window/SettingsKit.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/SittingText.h"

#include <QHBoxLayout>
#include <QMultiHash>
#include <QSet>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>
#include <thread>
#include <utility>

namespace {

Meter::Totals meterTotals()
{
    std::lock_guard guard(Meter::lock());
    return Meter::load();
}

QDateTime now()
{
    return platform::Scheduler::shared().now();
}

const LocalFormat& format()
{
    return LocalFormat::current();
}

const QString kept = QStringLiteral("Kept on this computer only. Never sent anywhere.");

BrandLabel* heading(const QString& text)
{
    return new BrandLabel(text, Brand::Role::ink, Kit::systemFont(14, QFont::DemiBold), BrandLabel::Lines::one);
}

// The list: a stack whose spacing after each view the plan gives.
KitStack* listOf(QWidget* w)
{
    return static_cast<KitStack*>(w);
}

// A button at its own width at the leading edge of a full-width row.
QWidget* leftAligned(QWidget* button)
{
    auto* holder = new QWidget;
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(button);
    line->addStretch(1);
    return holder;
}

// The first four lines the text wraps to in a width, the last one ending
// in an ellipsis.
QString fourLines(QString text, const QFont& font, int width)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (int i = 0; i < 4; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        QString piece = text.mid(line.textStart(), line.textLength());
        if (i == 3 && line.textStart() + line.textLength() < text.size()) {
            QString rest = text.mid(line.textStart()).section(QChar::LineSeparator, 0, 0);
            if (QFontMetrics(font).horizontalAdvance(rest) <= width)
                rest += QStringLiteral(" …");
            piece = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
        }
        while (!piece.isEmpty() && (piece.back().isSpace()))
            piece.chop(1);
        lines.push_back(piece);
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

void SettingsWindow::askHistory()
{
    const quint64 ticket = ++historyAsked;
    QPointer<SettingsWindow> self(this);
    HistoryCache::renew([self, ticket](HistoryCache::Made made) {
        // A later ask is answered later with what is newer still.
        if (self && ticket == self->historyAsked && self->current == Panel::history)
            self->historyArrived(std::move(made));
    });
}

void SettingsWindow::historyArrived(HistoryCache::Made made)
{
    if (!made || made == historyMade)
        return;
    HistoryCache::Made before = std::exchange(historyMade, std::move(made));
    // A full history's sittings take milliseconds to free: not here.
    const bool hadSittings = bool(before);
    HistoryCache::letGo(std::move(before));
    // The filters stay, with what is being typed into the search field, and
    // the list follows; the invitation of an empty history is built with the
    // panel, and the menus take in new apps and months at the next build.
    if (hadSittings && historyList && !historyMade->sittings.isEmpty()) {
        listHistory();
        return;
    }
    historyArriving = true;
    show(Panel::history);
    historyArriving = false;
}

void SettingsWindow::buildHistory()
{
    if (!historyArriving)
        askHistory();
    if (!historyMade)
        historyMade = HistoryCache::latest();
    const HistoryCache::Made made = historyMade;
    if (!made) {
        // Nothing made yet: the panel is built once the sittings are.
        historyList = nullptr;
        return;
    }
    if (made->sittings.isEmpty()) {
        add(Label::row(QStringLiteral("Nothing yet. Press your hotkey anywhere and say something.")));
        note(kept);
        return;
    }
    QPointer<SettingsWindow> self(this);

    auto* search = new PaddedField(QStringLiteral("Search what you said"));
    search->setObjectName(QStringLiteral("historySearch"));
    search->setText(history.query);
    QObject::connect(search, &QLineEdit::textChanged, this, [self](const QString& text) {
        if (!self)
            return;
        self->history.query = text;
        self->history.shown = 20;
        self->refreshHistoryList();
    });

    const Meter::Totals meter = meterTotals();
    const QList<HistoryLabels::Option> spans = HistoryLabels::historySpans(meter.months, made->months, format());
    if (std::none_of(spans.cbegin(), spans.cend(), [&](const auto& o) { return o.value == history.span; }))
        history.span = QStringLiteral("all");
    const QList<HistoryLabels::Option>& apps = made->apps;
    if (std::none_of(apps.cbegin(), apps.cend(), [&](const auto& o) { return o.value == history.app; }))
        history.app = QStringLiteral("all");

    const auto menu = [self](const QList<HistoryLabels::Option>& options, const QString& selected,
                             std::function<void(SettingsWindow&, const QString&)> store, const char* name) {
        std::vector<MenuButton::Option> list;
        for (const auto& o : options)
            list.push_back({o.label, o.value});
        auto* button = new MenuButton(std::move(list), selected, 0, std::nullopt, [self, store](const QString& value) {
            if (!self)
                return;
            store(*self, value);
            self->history.shown = 20;
            self->refreshHistoryList();
        });
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    auto* menus = new QWidget;
    auto* menuRow = new QHBoxLayout(menus);
    menuRow->setContentsMargins(0, 0, 0, 0);
    menuRow->setSpacing(8);
    const QList<HistoryLabels::Option> sorts{{QStringLiteral("Newest first"), QStringLiteral("newest")},
                                             {QStringLiteral("Oldest first"), QStringLiteral("oldest")},
                                             {QStringLiteral("Most words"), QStringLiteral("words")},
                                             {QStringLiteral("Longest"), QStringLiteral("longest")}};
    const QList<HistoryLabels::Option> kinds{{QStringLiteral("Everything"), QStringLiteral("all")},
                                             {QStringLiteral("Sessions"), QStringLiteral("sessions")},
                                             {QStringLiteral("Single takes"), QStringLiteral("takes")},
                                             {QStringLiteral("Automations"), QStringLiteral("automations")}};
    menuRow->addWidget(menu(sorts, HistoryPlan::rawValue(history.sort),
                            [](SettingsWindow& w, const QString& v) { w.history.sort = HistoryPlan::sortFrom(v); },
                            "historySort"),
                       1);
    menuRow->addWidget(
        menu(spans, history.span, [](SettingsWindow& w, const QString& v) { w.history.span = v; }, "historySpan"), 1);
    menuRow->addWidget(
        menu(apps, history.app, [](SettingsWindow& w, const QString& v) { w.history.app = v; }, "historyApp"), 1);
    menuRow->addWidget(menu(kinds, HistoryPlan::rawValue(history.kind),
                            [](SettingsWindow& w, const QString& v) { w.history.kind = HistoryPlan::kindFrom(v); },
                            "historyKind"),
                       1);
    QWidget* filters = Stack::tight({search, menus}, 12);

    auto* title = new BrandLabel(QStringLiteral("History"), Brand::Role::ink, Brand::display(26, QFont::Bold),
                                 BrandLabel::Lines::one);
    TextButton* reset = Buttons::quiet(QStringLiteral("Reset"), [self] {
        if (self)
            self->resetHistoryFilters();
    });
    reset->setObjectName(QStringLiteral("historyReset"));
    reset->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    historyReset = reset;

    auto* figures = new Card(Card::Style::padded, 12);
    auto* tiles = new QWidget;
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(16);
    figures->add(tiles);
    historyTiles = tiles;

    auto* list = new KitStack(HistoryPlan::listSpacing);
    list->setObjectName(QStringLiteral("historyList"));
    historyList = list;
    BrandLabel* empty = Label::help(QString());
    empty->setObjectName(QStringLiteral("historyEmptyNote"));
    historyEmptyNote = empty;

    auto* clearAll = new OutlineButton(QStringLiteral("Clear all"), [self] {
        if (self)
            self->clearHistory();
    });
    clearAll->setObjectName(QStringLiteral("historyClearAll"));

    add(new SideBySide(title, reset, QMargins(), 16));
    spaceAfterLast(16);
    add(figures);
    spaceAfterLast(24);
    add(filters);
    spaceAfterLast(24);
    add(list);
    add(empty);
    add(new SideBySide(Label::micro(kept), clearAll, QMargins(), 16));

    listHistory();
}

void SettingsWindow::refreshHistoryList()
{
    askHistory();
    listHistory();
}

void SettingsWindow::listHistory()
{
    if (!historyList || !historyMade)
        return;
    const quint64 ticket = ++historyListed;
    QPointer<SettingsWindow> self(this);
    HistoryCache::plan(historyMade, history, now(), [self, ticket](const HistoryPlan::Plan& plan) {
        if (self && ticket == self->historyListed && self->current == Panel::history)
            self->showHistoryPlan(plan);
    });
}

QString SettingsWindow::historyRowKey(const HistoryPlan::Row& row, const HistoryPlan::Plan& plan,
                                     const SittingShown& shown) const
{
    const QChar gap(0x1f);
    switch (row.type) {
    case HistoryPlan::Row::Type::sitting:
        return QStringList{QStringLiteral("sitting"), shown.title, shown.summary, shown.text, shown.body,
                           shown.toggle, HistoryPlan::startId(plan.kept[row.sitting].entries.first().at)}
            .join(gap);
    case HistoryPlan::Row::Type::dayHeading:
    case HistoryPlan::Row::Type::yearHeading: return QStringLiteral("heading") + gap + row.title;
    case HistoryPlan::Row::Type::more: return QStringList{QStringLiteral("more"), row.title, row.id}.join(gap);
    case HistoryPlan::Row::Type::fold:
        return QStringList{QStringLiteral("fold"), row.title, row.detail, row.id, row.open ? QStringLiteral("1") : QString(),
                           row.toggles ? QStringLiteral("1") : QString()}
            .join(gap);
    }
    return {};
}

void SettingsWindow::showHistoryPlan(const HistoryPlan::Plan& plan)
{
    if (!historyList)
        return;
    KitStack* list = listOf(historyList.data());
    // The rows shown before, by what they show: a dictation that lands
    // changes the newest sitting, and the rest of the list is kept as it is
    // rather than made again.
    QMultiHash<QString, QWidget*> before;
    QSet<QWidget*> keepable;
    for (const auto& [key, view] : std::as_const(historyRows))
        if (view && view->parentWidget() == list) {
            before.insert(key, view);
            keepable.insert(view);
        }
    historyRows.clear();
    while (QLayoutItem* item = list->stack()->takeAt(0)) {
        QWidget* view = item->widget();
        delete item;
        if (view && !keepable.contains(view)) {
            view->hide();
            view->deleteLater();
        }
    }

    if (historyReset)
        historyReset->setVisible(plan.resetShown);

    if (historyTiles) {
        QLayout* row = historyTiles->layout();
        while (QLayoutItem* item = row->takeAt(0)) {
            if (QWidget* view = item->widget()) {
                view->hide();
                view->deleteLater();
            }
            delete item;
        }
        for (int i = 0; i < 4; ++i) {
            if (i < plan.figures.size()) {
                auto* value = new BrandLabel(plan.figures[i].value, Brand::Role::ink, Brand::figures(22, QFont::Bold),
                                             BrandLabel::Lines::one);
                value->setObjectName(QStringLiteral("figureValue"));
                // A long time ("3 h 54 min") draws smaller rather than cut.
                value->shrinkToFit(13);
                auto* caption = new BrandLabel(plan.figures[i].caption, Brand::Role::mute,
                                               Kit::systemFont(11.5, QFont::Medium), BrandLabel::Lines::one);
                caption->setObjectName(QStringLiteral("figureCaption"));
                auto* tile = Stack::tight({value, caption}, 2);
                static_cast<QHBoxLayout*>(row)->addWidget(tile, 1, Qt::AlignTop);
            } else {
                static_cast<QHBoxLayout*>(row)->addWidget(new QWidget, 1);
            }
        }
    }

    list->setVisible(plan.listShown);
    if (historyEmptyNote) {
        historyEmptyNote->setText(plan.note);
        historyEmptyNote->setVisible(plan.noteShown);
    }

    QPointer<SettingsWindow> self(this);
    for (const HistoryPlan::Row& row : plan.rows) {
        const bool sitting = row.type == HistoryPlan::Row::Type::sitting;
        const SittingShown shown = sitting ? sittingShown(plan.kept[row.sitting], row.withDay) : SittingShown();
        const QString key = historyRowKey(row, plan, shown);
        if (QWidget* view = before.take(key)) {
            list->add(view, row.spaceAfter);
            historyRows.append({key, view});
            continue;
        }
        QWidget* view = nullptr;
        switch (row.type) {
        case HistoryPlan::Row::Type::dayHeading:
        case HistoryPlan::Row::Type::yearHeading: view = heading(row.title); break;
        case HistoryPlan::Row::Type::sitting: view = sittingCard(plan.kept[row.sitting], shown); break;
        case HistoryPlan::Row::Type::more: {
            const QString id = row.id;
            auto* button = new OutlineButton(row.title, [self, id] {
                if (self)
                    self->showOlderHistory(id);
            });
            button->setObjectName(QStringLiteral("historyMore"));
            view = leftAligned(button);
            break;
        }
        case HistoryPlan::Row::Type::fold: {
            std::function<void()> toggle;
            if (row.toggles) {
                const QString month = row.id;
                toggle = [self, month] {
                    if (!self)
                        return;
                    if (!self->history.monthsOpen.remove(month))
                        self->history.monthsOpen.insert(month);
                    self->refreshHistoryList();
                };
            }
            view = new HistoryFold(row.title, row.detail, row.open, toggle);
            break;
        }
        }
        list->add(view, row.spaceAfter);
        historyRows.append({key, view});
    }
    for (QWidget* left : std::as_const(before)) {
        left->hide();
        left->deleteLater();
    }
}

SettingsWindow::SittingShown SettingsWindow::sittingShown(const History::Group& group, bool withDay) const
{
    SittingShown shown;
    const QDateTime start = group.entries.first().at;
    shown.title = HistoryLabels::timeSpan(group, format());
    if (withDay)
        shown.title = HistoryLabels::dayName(HistoryLabels::dayOf(start, format()), now(), format())
                       + QStringLiteral(", ") + shown.title;
    shown.summary = HistoryLabels::sittingSummary(group, format());
    shown.text = group.text();
    if (shown.text.size() < 361) {
        shown.body = shown.text;
        return shown;
    }
    const bool opened = history.opened.contains(start.toMSecsSinceEpoch());
    if (opened) {
        shown.body = shown.text;
    } else {
        // Four lines at the card's text width, the last one cut with an ellipsis.
        const int width = std::max(200, scroll->viewport()->width() - 36 - 30);
        shown.body = fourLines(shown.text, Kit::systemFont(12.5), width);
    }
    shown.toggle = opened ? QStringLiteral("Show less") : QStringLiteral("Show all");
    return shown;
}

QWidget* SettingsWindow::sittingCard(const History::Group& group, const SittingShown& shown)
{
    auto* card = new Card(Card::Style::padded, 12);
    card->setObjectName(QStringLiteral("sittingCard"));
    auto* title = new BrandLabel(shown.title, Brand::Role::ink, Kit::systemFont(14, QFont::Medium), BrandLabel::Lines::one);
    title->setObjectName(QStringLiteral("sittingTitle"));
    auto* summary = new BrandLabel(shown.summary, Brand::Role::mute, Kit::systemFont(11.5), BrandLabel::Lines::one);
    summary->setObjectName(QStringLiteral("sittingSummary"));
    TextButton* copy = Buttons::quiet(QStringLiteral("Copy all"));
    SettingsKit::copyOnClick(copy, shown.text);
    copy->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    card->add(new SideBySide(Stack::tight({title, summary}, 3), copy, QMargins(), 16));

    auto* body = new SittingText;
    body->setObjectName(QStringLiteral("sittingText"));
    body->setFont(Kit::systemFont(12.5));
    Kit::keepColour(body, QPalette::WindowText, Brand::ink());
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    body->setText(shown.body);
    card->add(body);
    if (shown.toggle.isEmpty())
        return card;
    const QString id = HistoryPlan::startId(group.entries.first().at);
    QPointer<SettingsWindow> self(this);
    TextButton* toggle = Buttons::quiet(shown.toggle, [self, id] {
        if (self)
            self->toggleSitting(id);
    });
    toggle->setObjectName(QStringLiteral("sittingToggle"));
    card->add(leftAligned(toggle));
    return card;
}

void SettingsWindow::showOlderHistory(const QString& monthKey)
{
    if (!monthKey.isEmpty())
        history.monthShown[monthKey] = history.monthShown.value(monthKey, 20) + 20;
    else
        history.shown += 20;
    refreshHistoryList();
}

void SettingsWindow::toggleSitting(const QString& id)
{
    const std::optional<qint64> start = HistoryPlan::startFromId(id);
    if (!start)
        return;
    if (!history.opened.remove(*start))
        history.opened.insert(*start);
    refreshHistoryList();
}

void SettingsWindow::resetHistoryFilters()
{
    history.sort = HistorySort::newest;
    history.span = QStringLiteral("all");
    history.app = QStringLiteral("all");
    history.kind = HistoryKind::all;
    history.query.clear();
    history.shown = 20;
    show(Panel::history);
}

void SettingsWindow::clearHistory()
{
    // What the panel shows, named as its figures name it; a dictation that
    // came in a moment ago may not be counted yet.
    const qsizetype sittings = historyMade ? historyMade->sittings.size() : 0;
    if (sittings == 0)
        return;
    const QString count = format().number(qint64(sittings));
    const QString question = sittings == 1 ? QStringLiteral("Delete your 1 sitting?")
                                           : QStringLiteral("Delete all ") + count + QStringLiteral(" sittings?");
    const QString reason = sittings == 1
                               ? QStringLiteral("delete the 1 sitting in your History")
                               : QStringLiteral("delete all ") + count + QStringLiteral(" sittings in your History");
    QPointer<SettingsWindow> self(this);
    activateWindow();
    Kit::Alerts::shared().ask(
        {question, QStringLiteral("This can’t be undone. You’ll be asked for your password first."),
         {QStringLiteral("Delete"), QStringLiteral("Cancel")}},
        this, [self, reason](int button) {
            if (!self || button != 0)
                return;
            // Whether a password can confirm it may take a program's answer: off the main thread.
            std::thread([self, reason] {
                const auto availability = platform::OwnerCheck::shared().availability();
                platform::Scheduler::shared().onMain([self, reason, availability] {
                    if (self)
                        self->askOwner(reason, availability);
                });
            }).detach();
        });
}

void SettingsWindow::askOwner(const QString& reason, platform::OwnerCheck::Availability availability)
{
    using Availability = platform::OwnerCheck::Availability;
    if (availability != Availability::ready) {
        const QString why = availability == Availability::noPassword
                                ? QStringLiteral("Your account’s password is locked or empty, so no password can "
                                                 "confirm it’s you, and Pellix won’t delete your history. Give the "
                                                 "account a password, then try again.")
                                : QStringLiteral("This computer has no password to confirm it’s you, so Pellix won’t "
                                                 "delete your history.");
        Kit::Alerts::shared().ask({QStringLiteral("Nothing was deleted"), why, {QStringLiteral("OK")}}, this, [](int) {});
        return;
    }
    QPointer<SettingsWindow> self(this);
    HistoryOwnerPrompt::request(reason, this, [self] {
        if (!self)
            return;
        History::clear();
        if (self->onHistoryCleared)
            self->onHistoryCleared();
        // The deleted words are never shown again.
        self->historyMade = HistoryCache::cleared();
        self->history.opened.clear();
        self->show(Panel::history);
    });
}
