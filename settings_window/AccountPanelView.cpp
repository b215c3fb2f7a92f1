// The Account panel: the words card with the badge and the share button,
// and the usage-sharing choice.
#include "foundation/Analytics.h"
#include "foundation/LocalFormat.h"
#include "foundation/Meter.h"
#include "platform/Scheduler.h"
#include "presentation/Brand.h"
#include "settings_window/AccountPanel.h"
#include "settings_window/SettingsKit.h"
#include "settings_window/SettingsTexts.h"
#include "settings_window/SettingsWindow.h"
#include "presentation/BirdStage.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/Sidebar.h"
#include "presentation/kit/ViewFactories.h"
#include "stats/BadgesSheet.h"
#include "stats/ShareSheet.h"
#include "stats/UsageChart.h"
#include "stats/WordStats.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QAbstractButton>
#include <QCoreApplication>
#include <QAbstractScrollArea>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <mutex>

namespace {

// Keeps a view over the whole of its parent.
class FillParent : public QObject {
public:
    FillParent(QWidget* view, QObject* parent)
        : QObject(parent)
        , view_(view)
    {
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && view_)
            view_->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QPointer<QWidget> view_;
};

// The words card's top row: the mascot with the figure, then the badge tile
// and Share, spread with equal space between them. Where the three do not
// fit side by side (a narrow window, the long line a new user reads), the
// figure's line wraps and the tile and Share move to a line of their own.
class HeroRow : public QWidget {
public:
    HeroRow(QWidget* mascot, QWidget* tile, QWidget* share) : mascot_(mascot), tile_(tile), share_(share)
    {
        for (QWidget* view : {mascot, tile, share})
            view->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    // Heights for the width the row has now: the layouts around it do not
    // all ask heightForWidth, so a change of arrangement updates them.
    QSize sizeHint() const override { return {wide(), heightForWidth(shownWidth())}; }
    QSize minimumSizeHint() const override
    {
        const int width = std::max(kMascotLeast, tile_->sizeHint().width() + kGap + share_->sizeHint().width());
        return {width, heightForWidth(shownWidth())};
    }
    // Whether the tile and Share stand beside the mascot at this width.
    bool sideBySide(int width) const { return width >= wide(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        // Told after the layout pass that resized it, up to the scroller
        // that sizes the page: a change of height reported inside that pass
        // is lost, and the layouts between cache the heights they asked for.
        const bool flipped = sideBySide(width()) != sideBySide(event->oldSize().width());
        if (arrange(width(), true) != height() || flipped)
            QMetaObject::invokeMethod(this, [this] { relayOut(); }, Qt::QueuedConnection);
    }

private:
    void relayOut()
    {
        for (QWidget* view = this; view; view = view->parentWidget()) {
            view->updateGeometry();
            if (view->layout())
                view->layout()->invalidate();
            if (auto* area = qobject_cast<QAbstractScrollArea*>(view)) {
                QCoreApplication::postEvent(area, new QEvent(QEvent::LayoutRequest));
                break;
            }
        }
    }

    // The mascot and a figure line of two comfortable lines at most.
    static constexpr int kMascotLeast = 122 + 200;
    static constexpr int kGap = 16;

    // The mascot's own width, or less where its figure line may wrap.
    int shownWidth() const { return testAttribute(Qt::WA_Resized) || isVisible() ? width() : wide(); }
    int wide() const
    {
        return std::min(mascot_->sizeHint().width(), kMascotLeast) + 2 * kGap + tile_->sizeHint().width()
               + share_->sizeHint().width();
    }

    int arrange(int width, bool place) const
    {
        const QSize tile = tile_->sizeHint();
        const QSize share = share_->sizeHint();
        if (sideBySide(width)) {
            const int rest = width - tile.width() - share.width();
            const int mascotWidth = std::min(mascot_->sizeHint().width(), rest - 2 * kGap);
            const int mascotHeight = mascot_->heightForWidth(mascotWidth) > 0 ? mascot_->heightForWidth(mascotWidth)
                                                                               : mascot_->sizeHint().height();
            const int height = std::max({mascotHeight, tile.height(), share.height()});
            if (place) {
                const int gap = (rest - mascotWidth) / 2;
                const auto centred = [height](int h) { return (height - h) / 2; };
                mascot_->setGeometry(0, centred(mascotHeight), mascotWidth, mascotHeight);
                tile_->setGeometry(mascotWidth + gap, centred(tile.height()), tile.width(), tile.height());
                share_->setGeometry(width - share.width(), centred(share.height()), share.width(), share.height());
            }
            return height;
        }
        const int mascotHeight = mascot_->heightForWidth(width) > 0 ? mascot_->heightForWidth(width)
                                                                     : mascot_->sizeHint().height();
        const int line = std::max(tile.height(), share.height());
        if (place) {
            mascot_->setGeometry(0, 0, width, mascotHeight);
            const int top = mascotHeight + 12;
            tile_->setGeometry(0, top + (line - tile.height()) / 2, tile.width(), tile.height());
            share_->setGeometry(tile.width() + kGap, top + (line - share.height()) / 2, share.width(), share.height());
        }
        return mascotHeight + 12 + line;
    }

    QWidget* mascot_;
    QWidget* tile_;
    QWidget* share_;
};

Meter::Totals meterTotals()
{
    std::lock_guard guard(Meter::lock());
    return Meter::load();
}

} // namespace

void SettingsWindow::buildWordsHero()
{
    // Everything but the streak comes from the meter; the streak needs every
    // dictation's day from the history, which is read off the main thread
    // (a long history takes a while, and a rewrite of it holds it) and filled
    // in when it comes.
    const WordStats::Summary summary =
        WordStats::summarize(meterTotals(), {}, platform::Scheduler::shared().now(), LocalFormat::current().zone());
    wordsSummary.reset();
    askWordsSummary();
    auto* card = new Card(Card::Style::padded, 16);
    // The glow lies behind the card's rows and fills the card.
    auto* glow = new GlowView(card);
    glow->lower();
    glow->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->installEventFilter(new FillParent(glow, card));

    auto* figure = new BrandLabel(WordStats::number(summary.words), Brand::Role::accent,
                                  Brand::display(48, QFont::Bold), BrandLabel::Lines::one);
    figure->setObjectName(QStringLiteral("words"));
    figure->shrinkToFit(28);
    // The first line a new user reads is long: it wraps rather than pushes
    // the controls beside it out of the window.
    auto* caption = new BrandLabel(AccountPanel::caption(summary.words), Brand::Role::ink,
                                   Kit::systemFont(14, QFont::Medium), BrandLabel::Lines::wrap);
    caption->setObjectName(QStringLiteral("caption"));
    auto* figures = Stack::tight({figure, caption}, 0);

    auto* mascot = new QWidget;
    auto* mascotRow = new QHBoxLayout(mascot);
    mascotRow->setContentsMargins(0, 0, 0, 0);
    mascotRow->setSpacing(4);
    mascotRow->addWidget(new BirdStage(118, 112, 86), 0, Qt::AlignVCenter);
    mascotRow->addWidget(figures, 1, Qt::AlignVCenter);
    QPointer<SettingsWindow> self(this);
    auto* tile = new BadgeTile(summary.words, [self] {
        if (self)
            self->openBadges();
    });
    tile->setObjectName(QStringLiteral("badgeTile"));
    auto* share = new FilledButton(QStringLiteral("Share"), [self] {
        if (self)
            self->openShare();
    });
    share->setObjectName(QStringLiteral("share"));
    share->setEnabled(summary.words > 0);
    share->setToolTip(AccountPanel::shareTooltip(summary.words));
    auto* top = new HeroRow(mascot, tile, share);
    top->setObjectName(QStringLiteral("heroRow"));
    card->add(top);

    if (summary.words >= 1) {
        card->add(hairline());
        auto* four = new QWidget;
        auto* grid = new QGridLayout(four);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(16);
        int column = 0;
        const QList<AccountPanel::Figure> shown = AccountPanel::figures(summary);
        for (const AccountPanel::Figure& item : shown) {
            const bool streak = column == shown.size() - 1;
            QLabel* value = SettingsKit::figures(streak ? QStringLiteral("–") : item.value, 20, QFont::DemiBold);
            QLabel* caption = Label::micro(streak ? QStringLiteral("Streak") : item.caption);
            if (streak) {
                streakValue = value;
                streakCaption = caption;
            }
            grid->addWidget(Stack::tight({value, caption}, 2), 0, column, Qt::AlignTop);
            grid->setColumnStretch(column++, 1);
        }
        four->setObjectName(QStringLiteral("figures"));
        card->add(four);
    }

    card->add(hairline());
    const AccountPanel::NextBadge next = AccountPanel::nextBadge(summary.words);
    auto* toGo = new BrandLabel(next.toGo, Brand::Role::mute, Brand::figures(12.5, QFont::Normal),
                                BrandLabel::Lines::one);
    auto* nextLabel = Label::row(next.label);
    nextLabel->setObjectName(QStringLiteral("nextBadge"));
    auto* progress = new ProgressLine(next.fraction);
    progress->setFixedHeight(6);
    progress->setObjectName(QStringLiteral("nextProgress"));
    card->add(Stack::tight({new SideBySide(nextLabel, toGo, {}, 16), progress}, 8));

    card->add(Label::micro(AccountPanel::footer(summary.since)));
    add(card);
}

void SettingsWindow::askWordsSummary()
{
    const quint64 asked = ++wordsAsked_;
    wordsPending_ = true;
    platform::Scheduler& scheduler = platform::Scheduler::shared();
    const QDateTime now = scheduler.now();
    QPointer<SettingsWindow> self(this);
    // The job holds the last reference to its queue, which then ends with it.
    platform::QueuePtr queue = scheduler.makeQueue(QStringLiteral("pellix.wordstats"));
    queue->async([queue, now, self, asked, scheduler = &scheduler] {
        const WordStats::Summary summary = WordStats::current(now);
        scheduler->onMain([self, asked, summary] {
            if (!self || asked != self->wordsAsked_)
                return; // the panel was built again since
            self->wordsPending_ = false;
            self->wordsSummary = summary;
            const AccountPanel::Figure streak = AccountPanel::figures(summary).last();
            if (self->streakValue)
                self->streakValue->setText(streak.value);
            if (self->streakCaption)
                self->streakCaption->setText(streak.caption);
            if (std::exchange(self->shareWaiting_, false))
                self->openShare();
        });
    });
}

void SettingsWindow::buildAccount()
{
    buildWordsHero();
    if (meterTotals().words > 0) {
        auto* chart = new Card(Card::Style::padded, 16);
        chart->add(new UsageChart);
        add(chart);
    }

    section(QStringLiteral("Usage statistics"),
            QStringLiteral("Anonymous numbers that help us improve Pellix. Never your recordings or your words."));

    QPointer<SettingsWindow> self(this);
    auto* card = new Card(Card::Style::padded, 12);
    card->add(SettingsKit::switchRow(QStringLiteral("Share usage statistics"), SettingsTexts::notLinked(),
                                     settings.privacy.shareUsage, QString(), [self](bool on) {
                                         if (!self)
                                             return;
                                         AccountPanel::setShareUsage(self->settings, on);
                                         self->commit();
                                     }));
    card->add(hairline());
    card->add(Stack::tight(
        {Label::row(QStringLiteral("What is never sent")),
         Label::help(QStringLiteral("Your recordings. Your words. Anything you type, copy or have on screen. "
                                          "Window titles, file names and web addresses."))},
        3));
    card->add(hairline());
    QAbstractButton* list = new OutlineButton(QStringLiteral("Show the list"));
    QObject::connect(list, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->showAllowlist();
    });
    card->add(new SideBySide(Stack::tight({Label::row(QStringLiteral("Apps Pellix can name")),
                                                          Label::help(AccountPanel::allowCount())},
                                                         3),
                                      list, {}, 16));
    if (AccountPanel::offerClear(Analytics::counts().dictations)) {
        card->add(hairline());
        QAbstractButton* clear = new OutlineButton(QStringLiteral("Clear"));
        clear->setObjectName(QStringLiteral("clearStats"));
        QObject::connect(clear, &QAbstractButton::clicked, this, [self] {
            if (self)
                self->clearStats();
        });
        card->add(new SideBySide(
            Stack::tight({Label::row(QStringLiteral("Clear the shared numbers")),
                                Label::help(AccountPanel::clearHelp())},
                               3),
            clear, {}, 16));
    }
    add(card);
    note(QStringLiteral("Switching this off takes effect at once. Pellix works exactly the same either way."));
}

void SettingsWindow::openBadges()
{
    if (badgesSheet || shareSheet)
        return;
    const qint64 words = meterTotals().words;
    badgesSheet = new BadgesSheet(words, this);
    badgesSheet->setAttribute(Qt::WA_DeleteOnClose);
    badgesSheet->open();
}

void SettingsWindow::openShare()
{
    if (shareSheet)
        return;
    if (!wordsSummary) {
        // The card shows the streak: the sheet opens once it is known.
        shareWaiting_ = true;
        if (!wordsPending_)
            askWordsSummary();
        return;
    }
    shareSheet = new ShareSheet(*wordsSummary, this);
    shareSheet->setAttribute(Qt::WA_DeleteOnClose);
    shareSheet->open();
}

void SettingsWindow::showAllowlist()
{
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Pellix"),
                                QStringLiteral("Apps Pellix can name"), QMessageBox::Ok, this);
    box->setInformativeText(SettingsTexts::allowlistText());
    auto* text = new QPlainTextEdit(AccountPanel::allowList().join(QLatin1Char('\n')));
    text->setReadOnly(true);
    text->setFixedSize(380, 260);
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addWidget(text, grid->rowCount(), 0, 1, grid->columnCount());
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void SettingsWindow::clearStats()
{
    Analytics::clear();
    show(panels().first());
}
