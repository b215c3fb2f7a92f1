// The Account panel: the lifetime words and the usage-sharing choice.
#include "foundation/Analytics.h"
#include "foundation/Meter.h"
#include "platform/Scheduler.h"
#include "presentation/Brand.h"
#include "settings_window/AccountPanel.h"
#include "settings_window/SettingsKit.h"
#include "settings_window/SettingsTexts.h"
#include "settings_window/SettingsWindow.h"

#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QAbstractButton>
#include <QVBoxLayout>

#include <mutex>

namespace {

Meter::Totals meterTotals()
{
    std::lock_guard guard(Meter::lock());
    return Meter::load();
}

} // namespace

void SettingsWindow::buildWordsHero()
{
    const AccountPanel::Facts facts = AccountPanel::factsFrom(meterTotals(), platform::Scheduler::shared().now());
    auto* card = new Card(Card::Style::padded, 16);

    QLabel* figure = new QLabel(AccountPanel::number(facts.words));
    figure->setFont(Brand::display(48, QFont::Bold));
    QPalette accent = figure->palette();
    accent.setColor(QPalette::WindowText, Brand::accent());
    figure->setPalette(accent);
    figure->setObjectName(QStringLiteral("words"));
    QLabel* caption = Label::row(AccountPanel::caption(facts.words));
    caption->setObjectName(QStringLiteral("caption"));
    card->add(Stack::tight({figure, caption}, 0));

    if (facts.words >= 1) {
        card->add(hairline());
        auto* row = new QWidget;
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(16);
        int column = 0;
        for (const AccountPanel::Figure& item : AccountPanel::figures(facts)) {
            grid->addWidget(Stack::tight({SettingsKit::figures(item.value, 20, QFont::DemiBold),
                                                Label::micro(item.caption)},
                                               2),
                            0, column);
            grid->setColumnStretch(column++, 1);
        }
        card->add(row);
    }
    card->add(Label::micro(AccountPanel::footer(facts.since)));
    add(card);
}

void SettingsWindow::buildAccount()
{
    buildWordsHero();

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
    // The badges sheet comes with the statistics; until then the Account
    // panel is where the user's figures are.
    show(Panel::account);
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
