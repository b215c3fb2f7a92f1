// SettingsWindow: the one settings window. A sidebar of nine panels, a tab
// bar for the Voice Actions panel, one scrolling column the panels are built
// into, and a footer.
//
// The window never writes a file: every control edits the window's copy of
// the settings record and hands the whole copy to `save`; the application
// object applies and saves it, and hands a record changed elsewhere back
// with refresh(). Panels are rebuilt whole on every show(); their view state
// lives in fields of this object. Closing only hides the window.
//
// Main thread only.
#pragma once

#include "foundation/Settings.h"
#include "presentation/Brand.h"
#include "platform/OwnerCheck.h"
#include "platform/SoundPlayer.h"
#include "actions/Polish.h"
#include "firstrun/Agreement.h"
#include "commands/VoiceCommands.h"
#include "settings_window/HistoryPlan.h"
#include "stats/WordStats.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace HistoryCache {
struct Sittings;
}

class QLabel;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class HotkeyRow;
class HelpList;
class SidebarButton;
class ThemePicker;
class ModePicker;
class BadgesSheet;
class ShareSheet;
class BrandLabel;
class Card;
class FlowView;
class KitStack;
class StackLayout;
class ModelDownloads;
class PaddedField;
class MultilineField;
class IconChip;
class TryArea;
class OutlineButton;
class MenuButton;
class QLineEdit;
class LegalViewer;

class SettingsWindow : public QWidget {
public:
    enum class Panel { account, general, commands, polished, correcting, model, history, automations, help };
    enum class VoiceTab { yours, essentials, apps };

    // Sidebar order; a panel's title is its sidebar entry.
    static const QList<Panel>& panels();
    static QString title(Panel panel);
    static const QStringList& voiceTabTitles();

    SettingsWindow(Settings settings, std::function<void(const Settings&)> save, std::function<void()> reference,
                   std::function<void()> selfCheck, std::function<void()> tour);
    ~SettingsWindow() override;

    using QWidget::show;
    // Switches to a panel and builds it anew, scrolled to the top.
    void show(Panel panel);
    // A record changed outside the window: the copy is replaced and a
    // visible window rebuilds its panel.
    void refresh(const Settings& settings);
    // Shows the window, raised and active.
    void showWindow();
    // Whether another program holds the global shortcut too; the General
    // panel's shortcut row says so while it is true.
    void setShortcutShared(bool shared);
    bool shortcutShared() const { return shortcutShared_; }

    // Window actions the panels use.
    void checkUpdates();
    void openPrivacy();
    void openTerms();
    void openLicences();
    // The privacy policy or the terms, shown in a window of ours.
    void showDocument(Agreement::Kind kind);
    // Opens a web address; when nothing on this computer can, says so.
    void openLink(const QString& address);
    QPointer<QWidget> documentWindow;
    QPointer<LegalViewer> documentViewer;
    QPointer<QWidget> licencesWindow;
    QPointer<QWidget> lastLinkNotice;
    void emailSupport();
    void showReference();
    void runCheck();
    void startTour();
    // Account panel actions.
    void openBadges();
    void openShare();
    void showAllowlist();
    void clearStats();
    // The account panel's sheets while they are open.
    QPointer<BadgesSheet> badgesSheet;
    QPointer<ShareSheet> shareSheet;
    // The word summary with the streak, which needs the whole history: read
    // on a queue while the panel shows, and kept for the panel's life.
    std::optional<WordStats::Summary> wordsSummary;
    QPointer<QLabel> streakValue;
    QPointer<QLabel> streakCaption;

    // "—" when the program carries no version.
    static QString appVersion();
    // The maker's website and the support mail address (build settings).
    static QString website();
    static QString supportAddress();
    static void setSupportAddressForTesting(const std::optional<QString>& address);
    // The mail address the support action opens, or an empty URL.
    static QString supportMailUrl(const QString& address);

    // The sidebar's theme and day-or-night buttons: each saves its choice and
    // repaints every window, keeping the panel's scroll position.
    void applyTheme(Brand::Theme theme);
    void flipMode();
    void repaintEverything();

    void setTabs(const QStringList& titles, int selected, std::function<void(int)> onPick);

    // Row builders shared by every panel.
    void add(QWidget* view);
    // The subtitle's label, or none without a subtitle.
    QLabel* section(const QString& title, const QString& subtitle = QString());
    void note(const QString& text);
    // The space after the last block, in place of the column's 18.
    void spaceAfterLast(int points) { nextSpacing_ = points; }
    QWidget* hairline();
    static QString oneLine(const QString& text, int limit);
    static QWidget* explained(const QString& title, const QString& help, const QStringList& points);
    QWidget* trailing(const QList<QWidget*>& views);
    QWidget* listRow(QWidget* left, QWidget* right);
    QWidget* valueBox(const QString& value, const QString& copying);

    // What tests and the application object read.
    Settings settings;
    Panel current = Panel::commands;
    VoiceTab voiceTab = VoiceTab::essentials;
    std::map<Panel, SidebarButton*> sidebarButtons;
    QWidget* tabBar = nullptr;
    int tabBarHeight = 0;
    QVBoxLayout* content = nullptr;
    QScrollArea* scroll = nullptr;
    QPointer<QWidget> spokenVoiceRow;
    QPointer<QWidget> spokenVoiceRule;
    QPointer<HotkeyRow> hotkeyRow;
    QPointer<HelpList> helpList;
    QPointer<BrandLabel> footerLabel;
    QPointer<ThemePicker> themePicker;
    QPointer<ModePicker> modePicker;
    platform::SoundPtr voicePreview;
    platform::SoundPtr soundPreview;
    // Set where the desktop shows no tray item: General offers Quit then.
    std::function<void()> quitApp;
    // Opened by the footer and help links; replaced in tests.
    std::function<bool(const QString&)> openAddress;
    // Opens a file of ours with the desktop's program for it; replaced in tests.
    std::function<bool(const QString&)> openFile;
    // The licences text among the resources.
    static QString licencesFile();

    // ---- Apps tab and Automations panel (apps) ----
    void buildActions();
    void buildAppsCard();
    void refreshAppsList();
    void allAppsOn();
    QWidget* actionRow(const QString& title, const QString& detail, const QStringList& examples, const QString& key);
    // The try box of the action rows and the app-control card: a request is
    // read, previewed, and carried out only when it opens something.
    TryArea* makeActionsTry(const QString& placeholder);
    void addDestination();
    void removeDestination(const QString& name);
    void revealActionsFolder();
    void chooseActionsFolder();
    // The short spoken name the app list suggests, among the installed apps.
    static std::optional<QString> shortName(const QString& name);
    void buildAutomations();
    void commitPort(QLineEdit* field);
    void regenerateToken();
    void openAPIGuide();
    QPointer<PaddedField> destinationName;
    QPointer<PaddedField> destinationTarget;
    QPointer<MenuButton> destinationKind;
    QPointer<MenuButton> destinationShortcut;
    QPointer<QLabel> destinationStatus;
    QPointer<KitStack> appsList;
    QPointer<QLabel> appsCount;
    QString appsQuery;
    // Seams the tests replace: the folder chooser (none when cancelled) and
    // the permission request of an action switched on.
    std::function<std::optional<QString>(const QString& startIn)> pickFolder;
    std::function<void(const QString& key, const QString& folder,
                       std::function<void(bool granted, const QString& what, const QString& anchor)> done)>
        requestAccess;

    // What the window hands out.
    std::function<void(const Settings&)> save;
    std::function<void()> reference;
    std::function<void()> selfCheck;
    std::function<void()> tour;

    // ---- History panel and try boxes (history) ----
    using HistorySort = HistoryPlan::Sort;
    using HistoryKind = HistoryPlan::Kind;
    // The panel's filters, folds and counts, kept for the life of the window.
    HistoryPlan::State history;
    QPointer<QWidget> historyList;
    QPointer<QWidget> historyTiles;
    QPointer<QAbstractButton> historyReset;
    QPointer<BrandLabel> historyEmptyNote;
    // Lists what the filters keep of the sittings shown, and asks for them
    // anew in case the history changed.
    void refreshHistoryList();
    // The sittings the History panel shows. They are made off the main
    // thread: each ask gets a number, and only the answer to the latest ask
    // is taken, on the main thread.
    std::shared_ptr<const HistoryCache::Sittings> historyMade;
    quint64 historyAsked = 0;
    bool historyArriving = false;  // the panel is being rebuilt for sittings just made
    void askHistory();
    void historyArrived(std::shared_ptr<const HistoryCache::Sittings> made);
    void listHistory();
    // What the filters keep, worked out off the main thread; only the latest
    // is shown.
    quint64 historyListed = 0;
    void showHistoryPlan(const HistoryPlan::Plan& plan);
    void resetHistoryFilters();
    // "Show older", "Show more from this week" (empty key) and a month's "Show more from" (its key).
    void showOlderHistory(const QString& monthKey);
    // "Show all" / "Show less" of a sitting; the id is its start time as text.
    void toggleSitting(const QString& id);
    void clearHistory();
    // After "Delete": the password prompt, or why no password can confirm it.
    void askOwner(const QString& reason, platform::OwnerCheck::Availability availability);
    // What a sitting's card shows: its title, summary, whole text, the text
    // shown (cut to four lines while folded) and its toggle (none for a
    // short text).
    struct SittingShown {
        QString title, summary, text, body, toggle;
    };
    SittingShown sittingShown(const History::Group& group, bool withDay) const;
    QWidget* sittingCard(const History::Group& group, const SittingShown& shown);
    // The rows of the list shown now, each with what it shows, so the next
    // plan keeps the ones that stay the same.
    QList<QPair<QString, QPointer<QWidget>>> historyRows;
    QString historyRowKey(const HistoryPlan::Row& row, const HistoryPlan::Plan& plan, const SittingShown& shown) const;

    // A commands try box: spoken commands played on its own text.
    TryArea* makeCommandsTry(const QString& placeholder);
    // A "Try it" chip for a list row; enter it in tryHooks with the row and a maker.
    IconChip* tryButton();
    void toggleTry(IconChip* button);
    QWidget* tryDrawer(TryArea* box);
    struct TryHook {
        QPointer<IconChip> button;
        QPointer<QWidget> row;
        std::function<TryArea*()> make;
    };
    std::vector<TryHook> tryHooks;
    struct OpenTry {
        QPointer<IconChip> button;
        QPointer<QWidget> drawer;
        QPointer<QWidget> row;
    };
    std::optional<OpenTry> openTry;
    // ---- end history ----

    // ---- words: personal phrases, essential commands, polished text,
    // corrections and the model panel --------------------------------------
    void buildCustomCommands();
    void refreshCustomCommands();
    void addCustomCommand();
    void editCustomCommand(const QString& phrase);
    void saveCustomEdit();
    void cancelCustomEdit();
    void removeCustomCommand(const QString& phrase);
    void deleteCustomCommand(const QString& phrase);
    void buildCommands();
    void refreshBuiltins();
    QWidget* commandRow(const VoiceCommands::Reference& reference);
    void refreshRuleExamples();
    void pickSecondPhrase(QWidget* button, const QString& key);
    void buildPolished();
    void addPolished(Card* card);
    void openPolishFix();
    void openIntelligenceSettings();
    void buildCorrecting();
    QStringList vocabularyWords() const;
    void setVocabulary(const QStringList& words);
    void addVocabularyWord();
    void refreshVocabulary();
    void buildModel();
    // Takes every view out of a stack and lets it go, all but `keep`.
    static void clearRows(StackLayout* stack, QWidget* keep = nullptr);
    // Enters a row's "Try it" chip in tryHooks, forgetting rows rebuilt since.
    void hookTry(IconChip* button, QWidget* row, std::function<TryArea*()> make);
    // The polished-text try box's run action: polishes on the polish queue.
    void addPolishTry(const QString& text, TryArea* area);

    QPointer<PaddedField> customPhraseField;
    QPointer<MultilineField> customValueField;
    QPointer<BrandLabel> customStatus;
    QPointer<QWidget> customForm;
    QPointer<Card> customList;
    std::optional<QString> customEditing;
    QPointer<PaddedField> customEditPhrase;
    QPointer<MultilineField> customEditValue;
    QPointer<BrandLabel> customEditStatus;
    QPointer<KitStack> builtinList;
    QPointer<KitStack> ruleExample;
    std::optional<Polish::Lock> shownPolishLock;
    QPointer<BrandLabel> polishLevelHelp;
    QPointer<BrandLabel> polishBefore;
    QPointer<BrandLabel> polishAfter;
    // Without the model: what it would make of the level's example.
    QPointer<BrandLabel> polishWithModel;
    QPointer<TryArea> polishTry;
    // The queue polishing runs on, shared with dictation; Polish::queue() when unset.
    platform::QueuePtr polishQueue;
    // Told when the language model's file arrived or went, so the model
    // looks at it again.
    std::function<void()> onLanguageModelFile;
    // Told after "Clear all" deleted the history, so the recordings kept
    // beside it go as well.
    std::function<void()> onHistoryCleared;
    // The row that downloads the language model, for the panels that need it.
    QWidget* languageModelRow();
    bool watchingLanguageModel = false;
    // Whether this desktop has a settings page for an address; replaced in tests.
    std::function<bool(const QString&)> hasSettingsPage;
    QPointer<PaddedField> vocabularyField;
    QPointer<FlowView> vocabularyFlow;
    QPointer<BrandLabel> vocabularyCountLabel;
    // The window's one download store: downloads outlive a rebuilt panel.
    std::unique_ptr<ModelDownloads> modelStore;

protected:
    // Back from the system settings, the polish panel follows a changed lock.
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    // Sizes a window of the settings' own to wanted (less on a small screen)
    // and centres it over the settings.
    void placeOver(QWidget* window, const QSize& wanted);
    void buildHistory();
    void buildAccount();
    void buildWordsHero();
    // Reads the summary off the main thread, then fills in the streak and
    // opens a share sheet that waited for it.
    void askWordsSummary();
    void buildGeneral();
    void buildHelp();
    void buildComingLater(Panel panel);
    void commit();

    QVBoxLayout* sidebar_ = nullptr;
    QVBoxLayout* tabLayout_ = nullptr;
    int nextSpacing_ = 18;
    quint64 wordsAsked_ = 0;   // the latest request for the summary
    bool wordsPending_ = false;
    bool shareWaiting_ = false;
    quint64 appsAsked_ = 0;    // the latest read of the application folders
    bool shortcutShared_ = false;
};
