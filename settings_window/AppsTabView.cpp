// The Voice Actions panel's Apps tab: app control and the installed apps on
// top, then the three voice actions, loose wording, the journal folder, the
// user's own destinations (while sending is offered) and a closing note.
#include "actions/ActionRunner.h"
#include "actions/Polish.h"
#include "foundation/AppCatalog.h"
#include "platform/DesktopEntries.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/Dialogs.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/Switches.h"
#include "settings_window/AppCommands.h"
#include "settings_window/AppsTab.h"
#include "settings_window/SettingsKit.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/TryArea.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace {

// The app's icon from the icon theme, as its .desktop entry names it. Drawn
// by a plain view, so accessibility tools see no image to announce.
class AppIcon : public QWidget {
public:
    explicit AppIcon(const AppCatalog::App& app)
    {
        setFixedSize(22, 22);
        icon_ = lookUp(app);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        icon_.paint(&painter, rect());
    }

private:
    static QIcon lookUp(const AppCatalog::App& app)
    {
        static QHash<QString, QIcon> known;
        if (const auto found = known.constFind(app.url); found != known.constEnd())
            return *found;
        QIcon icon;
        const auto entry =
            platform::readDesktopEntry(app.url, app.bundleID.value_or(QString()), platform::messageLocale(), true);
        if (entry && !entry->icon.isEmpty())
            icon = QFileInfo(entry->icon).isAbsolute() ? QIcon(entry->icon) : QIcon::fromTheme(entry->icon);
        if (icon.isNull())
            icon = QIcon::fromTheme(QStringLiteral("application-x-executable"));
        known.insert(app.url, icon);
        return icon;
    }

    QIcon icon_;
};

BrandLabel* oneLineLabel(const QString& text, qreal size, QFont::Weight weight, Brand::Role role)
{
    return new BrandLabel(text, role, Kit::systemFont(size, weight), BrandLabel::Lines::one);
}

QWidget* titleWithBadge(const QString& title)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(Label::row(title), 0, Qt::AlignVCenter);
    layout->addWidget(new Badge(QStringLiteral("Recommended")), 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return row;
}

QWidget* horizontal(const QList<QWidget*>& views, int spacing)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addStretch(1);
    for (QWidget* view : views)
        layout->addWidget(view, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

std::optional<QString> SettingsWindow::shortName(const QString& name)
{
    QStringList installed;
    for (const AppCatalog::App& app : AppCatalog::apps())
        installed.push_back(app.name);
    return AppCommands::shortName(name, installed);
}

void SettingsWindow::buildActions()
{
    buildAppsCard();

    section(QStringLiteral("Reminders, notes and your journal"),
            QStringLiteral("Each starts off. Switch one on and Pellix asks for that app’s permission first, then "
                           "it’s ready."));
    auto* actions = new Card(Card::Style::list, 12);
    for (const AppsTab::Shown& row : AppsTab::shown())
        if (!VoiceActions::held().contains(row.key))
            actions->add(actionRow(row.title, row.detail, row.examples, row.key));
    add(actions);

    // Natural phrasing: the on-device language model reads what no phrase matched.
    add(Label::heading(QStringLiteral("Natural phrasing")));
    spaceAfterLast(12);
    auto* loose = new Card(Card::Style::padded, 12);
    const QString looseTitle = QStringLiteral("Understand requests in your own words");
    QPointer<SettingsWindow> self(this);
    if (!Polish::lockedReason()) {
        auto* toggle = new BrandSwitch(settings.looseWording, nullptr);
        toggle->setAccessibleName(looseTitle);
        QPointer<BrandSwitch> toggleRef(toggle);
        toggle->onChange = [self, toggleRef](bool on) {
            if (!self)
                return;
            const Kit::Question question =
                on ? Kit::Question{QStringLiteral("Understand requests in your own words?"),
                                   QStringLiteral("When a request doesn’t match a listed phrase, Pellix asks the "
                                                  "on-device language model what you meant, then carries it out. "
                                                  "It runs on this computer."),
                                   {QStringLiteral("Turn On"), QStringLiteral("Cancel")}}
                   : Kit::Question{QStringLiteral("Turn off requests in your own words?"),
                                   QStringLiteral("Pellix will respond only to the phrases listed here. A request "
                                                  "worded differently will be typed as text. You can turn this "
                                                  "back on at any time."),
                                   {QStringLiteral("Turn Off"), QStringLiteral("Cancel")}};
            Kit::Alerts::shared().ask(question, self, [self, toggleRef, on](int answer) {
                if (!self)
                    return;
                if (answer == 0) {
                    self->settings.looseWording = on;
                    self->commit();
                } else if (toggleRef) {
                    toggleRef->setOn(!on);
                    toggleRef->describe();
                }
            });
        };
        loose->add(new SideBySide(
            Stack::tight({titleWithBadge(looseTitle),
                          Label::help(QStringLiteral("When a request doesn’t match a phrase above, the on-device "
                                                     "language model works out what you meant. It runs on this "
                                                     "computer."))},
                         3),
            toggle, {}, 16));
    } else if (Polish::lockedReason() == Polish::Lock::switchOn) {
        // The model is a download away: the row that fetches it.
        loose->add(Stack::tight({Label::row(looseTitle),
                                 Label::help(QStringLiteral("Needs the language model. Download it below and this "
                                                            "switches on. It runs on this computer."))},
                                3));
        loose->add(hairline());
        loose->add(languageModelRow());
    } else {
        loose->add(Stack::tight({Label::row(looseTitle),
                                 Label::help(Polish::lockedReason() == Polish::Lock::gettingReady
                                                 ? QStringLiteral("Pellix is checking its language model. This "
                                                                  "switches on when it finishes.")
                                                 : QStringLiteral("Available when an on-device language model is "
                                                                  "set up on this computer."))},
                                3));
    }
    add(loose);

    // The journal folder.
    auto* folder = new Card(Card::Style::padded, 12);
    folder->add(new SideBySide(
        Stack::tight({Label::row(QStringLiteral("Where your journal is kept")),
                      Label::help(QStringLiteral("One file, Journal.md, that opens in any text app."))},
                     3),
        valueBox(AppsTab::shortPath(settings.actions.folderURL(), QDir::homePath()), settings.actions.folderURL()),
        {}, 16));
    auto* reveal = new OutlineButton(QStringLiteral("Show in Files"), [self] {
        if (self)
            self->revealActionsFolder();
    });
    auto* change = new OutlineButton(QStringLiteral("Change…"), [self] {
        if (self)
            self->chooseActionsFolder();
    });
    folder->add(new SideBySide(new QWidget, horizontal({reveal, change}, 8), {}, 16));
    add(folder);

    if (AppsTab::sendOffered()) {
        section(QStringLiteral("Your Shortcuts and flows"),
                QStringLiteral("Name a Shortcut or an n8n or Make webhook, then say “Pellix, send to [name] …”."));
        auto* sendCard = new Card(Card::Style::list, 12);
        const AppsTab::Shown& send = AppsTab::sendRow();
        sendCard->add(actionRow(send.title, send.detail, send.examples, send.key));
        add(sendCard);

        auto* form = new Card(Card::Style::padded, 12);
        destinationName = new PaddedField(QStringLiteral("What you'll say, like Notion"));
        destinationKind = new MenuButton({{QStringLiteral("A Shortcut"), QStringLiteral("shortcut")},
                                          {QStringLiteral("A webhook"), QStringLiteral("webhook")}},
                                         QStringLiteral("shortcut"), 188, std::nullopt, nullptr);
        destinationKind->onPick = [self](const QString& value) {
            if (!self || !self->destinationTarget || !self->destinationShortcut)
                return;
            const bool webhook = value == QLatin1String("webhook");
            self->destinationTarget->setVisible(webhook);
            self->destinationShortcut->setVisible(!webhook);
        };
        form->add(new SideBySide(destinationName, destinationKind, {}, 16));
        std::vector<MenuButton::Option> shortcuts;
        for (const QString& name : AppsTab::installedShortcuts(settings.actions.folderURL() + QStringLiteral("/Shortcuts")))
            shortcuts.push_back({name, name});
        if (shortcuts.empty())
            shortcuts.push_back({QStringLiteral("No Shortcuts yet"), QString()});
        const QString first = shortcuts.front().value;
        destinationShortcut = new MenuButton(std::move(shortcuts), first, 188, std::nullopt, nullptr);
        form->add(new SideBySide(Label::help(QStringLiteral("Runs")), destinationShortcut, {}, 16));
        destinationTarget = new PaddedField(QStringLiteral("https://… your webhook address"));
        destinationTarget->hide();
        form->add(destinationTarget);
        auto* addButton = new FilledButton(QStringLiteral("Add"), [self] {
            if (self)
                self->addDestination();
        });
        form->add(new SideBySide(new QWidget, addButton, {}, 16));
        destinationStatus = Label::help(QString());
        destinationStatus->hide();
        form->add(destinationStatus);
        add(form);

        if (!settings.actions.destinations.isEmpty()) {
            auto* list = new Card(Card::Style::list, 12);
            for (const VoiceActions::Destination& destination : settings.actions.destinations) {
                const QString name = destination.name;
                auto* remove = Buttons::quiet(QStringLiteral("Remove"), [self, name] {
                    if (self)
                        self->removeDestination(name);
                });
                list->add(listRow(Stack::tight({oneLineLabel(QStringLiteral("Pellix, send to ") + name
                                                                 + QStringLiteral(" …"),
                                                             14, QFont::DemiBold, Brand::Role::ink),
                                                Label::help(AppsTab::destinationHelp(destination))},
                                               2),
                                  remove));
            }
            add(list);
        }
    }

    note(QStringLiteral("Reminders go into your desktop’s task list and notes into files on this computer. Pellix "
                        "never sends them anywhere itself."));
}

QWidget* SettingsWindow::actionRow(const QString& title, const QString& detail, const QStringList& examples,
                                   const QString& key)
{
    BrandLabel* message = Label::help(QString());
    message->hide();
    QPointer<BrandLabel> messageRef(message);
    QPointer<SettingsWindow> self(this);

    auto* toggle = new BrandSwitch(AppsTab::isEnabled(key, settings), nullptr);
    toggle->setAccessibleName(title);
    QPointer<BrandSwitch> toggleRef(toggle);
    toggle->onChange = [self, toggleRef, messageRef, key](bool on) {
        if (!self)
            return;
        if (messageRef)
            messageRef->hide();
        if (!on) {
            self->settings.actions.on.removeAll(key);
            self->commit();
            return;
        }
        auto ask = self->requestAccess;
        if (!ask)
            ask = [](const QString& k, const QString& f, ActionRunner::AccessAnswer done) {
                ActionRunner::requestAccess(k, f, std::move(done));
            };
        ask(key, self->settings.actions.folderURL(),
            [self, toggleRef, messageRef, key](bool granted, const QString& what, const QString& anchor) {
                if (!self)
                    return;
                if (granted) {
                    if (!self->settings.actions.on.contains(key))
                        self->settings.actions.on.push_back(key);
                    self->commit();
                    return;
                }
                if (toggleRef) {
                    toggleRef->setOn(false);
                    toggleRef->describe();
                }
                if (messageRef) {
                    messageRef->setText(AppsTab::accessRefused(what));
                    messageRef->show();
                }
                ActionRunner::openPrivacy(anchor);
            });
    };

    QStringList quoted;
    for (const QString& example : examples)
        quoted.push_back(QStringLiteral("“") + example + QStringLiteral("”"));
    QWidget* left = Stack::tight({explained(title, detail, quoted), message}, 4);
    IconChip* tryIt = tryButton();
    QWidget* row = listRow(left, trailing({tryIt, toggle}));
    const QString phrase = AppsTab::tryPhrase({key, title, detail, examples});
    tryHooks.push_back({tryIt, row, [this, phrase] { return makeActionsTry(phrase); }});
    return row;
}

TryArea* SettingsWindow::makeActionsTry(const QString& placeholder)
{
    QPointer<SettingsWindow> self(this);
    return new TryArea(placeholder, 64, false, [self](const QString& text, TryArea* box) {
        if (!self || !box)
            return;
        QPointer<TryArea> area(box);
        area->apply(text, std::nullopt);
        const AppsTab::Verdict verdict = AppsTab::tryRequest(text, self->settings);
        // Only opening is carried out; everything else is previewed.
        if (verdict.run && TryArea::runAction)
            TryArea::runAction(*verdict.run);
        if (area)
            area->say(verdict.said);
    });
}

void SettingsWindow::addDestination()
{
    if (!destinationName || !destinationKind || !destinationShortcut || !destinationTarget || !destinationStatus)
        return;
    const QString name = destinationName->text().trimmed();
    const bool webhook = destinationKind->current() == QLatin1String("webhook");
    const auto kind = webhook ? VoiceActions::Destination::Kind::webhook : VoiceActions::Destination::Kind::shortcut;
    const QString target = webhook ? destinationTarget->text().trimmed() : destinationShortcut->current();
    if (const auto problem = AppsTab::destinationProblem(name, kind, target, settings.actions.destinations)) {
        destinationStatus->setText(*problem);
        destinationStatus->show();
        return;
    }
    settings.actions.destinations.push_back({name, kind, target});
    commit();
    voiceTab = VoiceTab::apps;
    show(Panel::commands);
}

void SettingsWindow::removeDestination(const QString& name)
{
    auto& list = settings.actions.destinations;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const VoiceActions::Destination& d) { return d.name == name; }),
               list.end());
    commit();
    voiceTab = VoiceTab::apps;
    show(Panel::commands);
}

void SettingsWindow::revealActionsFolder()
{
    const QString folder = settings.actions.folderURL();
    QDir().mkpath(folder); // a failure is ignored: the file manager is asked anyway
    Kit::Opener::shared().openFolder(folder);
}

void SettingsWindow::chooseActionsFolder()
{
    const QString startIn = QFileInfo(settings.actions.folderURL()).absolutePath();
    std::optional<QString> chosen;
    if (pickFolder) {
        chosen = pickFolder(startIn);
    } else {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Use this folder"));
        dialog.setDirectory(startIn);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    if (!chosen || chosen->isEmpty())
        return;
    settings.actions.folder = QFileInfo(*chosen).absoluteFilePath();
    commit();
    voiceTab = VoiceTab::apps;
    show(Panel::commands);
}

// ---- App control and the installed apps -------------------------------------

void SettingsWindow::buildAppsCard()
{
    // The list always shows what is installed at the moment the tab opens.
    const QList<AppCatalog::App> apps = AppCatalog::rescan();

    section(QStringLiteral("Open any app"), QStringLiteral("Every app on this computer, by its name. Nothing to set up."));
    auto* card = new Card(Card::Style::padded, 12);
    QPointer<SettingsWindow> self(this);
    auto* toggle = new BrandSwitch(!settings.actions.appsOff, nullptr);
    toggle->setAccessibleName(QStringLiteral("Apps by voice"));
    QPointer<BrandSwitch> toggleRef(toggle);
    IconChip* tryIt = tryButton();
    toggle->onChange = [self, toggleRef](bool on) {
        if (!self)
            return;
        if (on) {
            self->settings.actions.appsOff = false;
            self->commit();
            return;
        }
        RecommendedOff::confirm(QStringLiteral("Apps by voice"),
                                QStringLiteral("“Pellix, open Mail” and the other app commands will be typed as "
                                               "words instead."),
                                toggleRef, [self, toggleRef](bool keepOn) {
                                    if (!self)
                                        return;
                                    if (keepOn) {
                                        if (toggleRef) {
                                            toggleRef->setOn(true);
                                            toggleRef->describe();
                                        }
                                        return;
                                    }
                                    self->settings.actions.appsOff = true;
                                    self->commit();
                                });
    };
    card->add(new SideBySide(
        Stack::tight({titleWithBadge(QStringLiteral("Apps by voice")),
                      Label::help(QStringLiteral("Quitting asks to save first, the same as Ctrl+Q."))},
                     3),
        trailing({tryIt, toggle}), {}, 16));
    card->add(hairline());

    auto* grid = new QWidget;
    auto* cells = new QGridLayout(grid);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setVerticalSpacing(12);
    cells->setHorizontalSpacing(24);
    cells->setColumnMinimumWidth(0, 280);
    cells->setColumnStretch(1, 1);
    const auto& table = AppCommands::grid();
    for (int i = 0; i < table.size(); ++i) {
        QWidget* cell = Stack::tight({oneLineLabel(table[i].title, 12.5, QFont::DemiBold, Brand::Role::ink),
                                      oneLineLabel(table[i].sample, 12.5, QFont::Normal, Brand::Role::mute)},
                                     2);
        if (i % 2 == 0)
            cell->setFixedWidth(280);
        cells->addWidget(cell, i / 2, i % 2);
    }
    card->add(grid);
    add(card);
    tryHooks.push_back({tryIt, card, [this] { return makeActionsTry(QStringLiteral("Pellix, open Calculator.")); }});

    const int blocked = int(settings.actions.blockedApps.size());
    section(QStringLiteral("Your apps"), AppCommands::countLine(int(apps.size()), blocked));
    if (blocked != 0) {
        auto* allOn = Buttons::quiet(QStringLiteral("Turn all on"), [self] {
            if (self)
                self->allAppsOn();
        });
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(allOn, 0);
        layout->addStretch(1);
        add(row);
    }

    auto* search = new PaddedField(QStringLiteral("Find an app"));
    search->setText(appsQuery);
    QPointer<PaddedField> searchRef(search);
    QObject::connect(search, &QLineEdit::textChanged, this, [self, searchRef] {
        if (!self)
            return;
        self->appsQuery = searchRef ? searchRef->text() : QString();
        self->refreshAppsList();
    });
    add(search);

    auto* listCard = new Card(Card::Style::list, 12);
    auto* scrollView = new QScrollArea;
    scrollView->setFixedHeight(420);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setWidgetResizable(true);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setVerticalScrollBar(new BrandScroller);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* document = new ColouredView([] { return Brand::panel(); });
    auto* documentLayout = new QVBoxLayout(document);
    documentLayout->setContentsMargins(0, 0, 0, 0);
    documentLayout->setSpacing(0);
    appsList = new KitStack(1);
    documentLayout->addWidget(appsList);
    documentLayout->addStretch(1);
    scrollView->setWidget(document);
    listCard->add(scrollView);
    add(listCard);

    refreshAppsList();
}

void SettingsWindow::refreshAppsList()
{
    if (!appsList)
        return;
    for (QWidget* row : appsList->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        row->hide();
        row->deleteLater();
    }
    while (QLayoutItem* item = appsList->stack()->takeAt(0))
        delete item;

    const QList<AppCatalog::App> all = AppCatalog::apps();
    QStringList installed;
    for (const AppCatalog::App& app : all)
        installed.push_back(app.name);
    const QList<AppCatalog::App> shownApps = AppCommands::matching(all, appsQuery);
    if (shownApps.isEmpty()) {
        appsList->add(Label::help(AppCommands::nothingFound(appsQuery)));
        return;
    }
    QPointer<SettingsWindow> self(this);
    for (int i = 0; i < shownApps.size(); ++i) {
        const AppCatalog::App& app = shownApps[i];
        const bool off = settings.actions.blockedApps.contains(app.name);
        const QString name = app.name;
        auto* toggle = new BrandSwitch(!off, [self, name](bool on) {
            if (!self)
                return;
            self->settings.actions.blockedApps = AppCommands::switched(self->settings.actions.blockedApps, name, on);
            self->commit();
            self->refreshAppsList();
        });
        toggle->setAccessibleName(name);
        auto* words = Stack::tight(
            {oneLineLabel(name, 14, QFont::Normal, off ? Brand::Role::mute : Brand::Role::ink),
             oneLineLabel(AppCommands::detail(off, off ? std::nullopt : AppCommands::shortName(name, installed)), 11.5,
                          QFont::Normal, Brand::Role::mute)},
            2);
        auto* left = new QWidget;
        auto* leftLayout = new QHBoxLayout(left);
        leftLayout->setContentsMargins(0, 0, 0, 0);
        leftLayout->setSpacing(12);
        leftLayout->addWidget(new AppIcon(app), 0, Qt::AlignVCenter);
        leftLayout->addWidget(words, 1, Qt::AlignVCenter);
        appsList->add(new SideBySide(left, toggle, QMargins(15, 8, 15, 8), 16));
        if (i + 1 < shownApps.size())
            appsList->add(hairline());
    }
}

void SettingsWindow::allAppsOn()
{
    settings.actions.blockedApps.clear();
    commit();
    const int at = scroll->verticalScrollBar()->value();
    show(current);
    scroll->verticalScrollBar()->setValue(at);
}
