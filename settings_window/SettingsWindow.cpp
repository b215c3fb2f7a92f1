#include "settings_window/SettingsWindow.h"

#include "firstrun/LegalViewer.h"
#include "foundation/MakerSite.h"
#include "foundation/Paths.h"
#include "foundation/Updater.h"

#include "foundation/Permissions.h"
#include "platform/SettingsLinks.h"
#include "platform/Scheduler.h"
#include "platform/SystemLog.h"
#include "presentation/Brand.h"
#include "audio/ModelDownloads.h"
#include "settings_window/HistoryCache.h"
#include "settings_window/HotkeyRow.h"
#include "settings_window/SettingsKit.h"
#include "settings_window/SettingsPickers.h"
#include "presentation/kit/SegmentTabs.h"
#include "presentation/kit/Sidebar.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/WindowRoom.h"
#include "settings_window/SettingsTexts.h"

#include <QApplication>
#include <QGuiApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTextBrowser>
#include <QHBoxLayout>
#include <QLabel>
#include <QAbstractButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#ifndef PELLIX_SUPPORT_EMAIL
#define PELLIX_SUPPORT_EMAIL ""
#endif



const QList<SettingsWindow::Panel>& SettingsWindow::panels()
{
    static const QList<Panel> order{Panel::account, Panel::general,  Panel::commands,    Panel::polished, Panel::correcting,
                                    Panel::model,   Panel::history,  Panel::automations, Panel::help};
    return order;
}

QString SettingsWindow::title(Panel panel)
{
    switch (panel) {
    case Panel::account: return QStringLiteral("Account");
    case Panel::general: return QStringLiteral("General");
    case Panel::commands: return QStringLiteral("Voice Actions");
    case Panel::polished: return QStringLiteral("Polished text");
    case Panel::correcting: return QStringLiteral("Corrections");
    case Panel::model: return QStringLiteral("Model");
    case Panel::history: return QStringLiteral("History");
    case Panel::automations: return QStringLiteral("Automations");
    case Panel::help: return QStringLiteral("Help");
    }
    return {};
}

const QStringList& SettingsWindow::voiceTabTitles()
{
    static const QStringList titles{QStringLiteral("Personal"), QStringLiteral("Essential"), QStringLiteral("Apps")};
    return titles;
}

SettingsWindow::SettingsWindow(Settings copy, std::function<void(const Settings&)> saveCallback,
                               std::function<void()> referenceCallback, std::function<void()> selfCheckCallback,
                               std::function<void()> tourCallback)
    : settings(std::move(copy))
    , openAddress([](const QString& address) { return platform::openSettingsPage(address); })
    , openFile([](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); })
    , save(std::move(saveCallback))
    , reference(std::move(referenceCallback))
    , selfCheck(std::move(selfCheckCallback))
    , tour(std::move(tourCallback))
{
    setWindowTitle(QStringLiteral("Pellix"));
    setMinimumSize(660, 480);
    build();
    show(Panel::commands);
    // On the screen the pointer is on, where the user is looking, and
    // smaller where that screen is small: the panels scroll.
    WindowRoom::openCentred(this, QSize(780, 680));
    WindowRoom::keepOnScreen(this);
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::build()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Brand::bg());
    setPalette(palette);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    root->addLayout(middle, 1);

    auto* sidebarBand = new ColouredView([] { return Brand::panel(); });
    sidebarBand->setFixedWidth(176);
    sidebar_ = new QVBoxLayout(sidebarBand);
    sidebar_->setContentsMargins(0, 14, 0, 14);
    sidebar_->setSpacing(2);
    for (Panel panel : panels()) {
        QPointer<SettingsWindow> self(this);
        SidebarButton* button = new SidebarButton(title(panel), [self, panel] {
            if (self)
                self->show(panel);
        });
        sidebarButtons[panel] = button;
        sidebar_->addWidget(button);
    }
    sidebar_->addStretch(1);
    auto* pickers = new QHBoxLayout;
    pickers->setContentsMargins(18, 0, 0, 0);
    pickers->setSpacing(8);
    QPointer<SettingsWindow> self(this);
    themePicker = new ThemePicker(Brand::theme, [self](Brand::Theme theme) {
        if (self)
            self->applyTheme(theme);
    });
    modePicker = new ModePicker([self] {
        if (self)
            self->flipMode();
    });
    pickers->addWidget(themePicker);
    pickers->addWidget(modePicker);
    pickers->addStretch(1);
    sidebar_->addLayout(pickers);
    middle->addWidget(sidebarBand);
    auto* edge = new ColouredView([] { return Brand::line(); });
    edge->setFixedWidth(1);
    middle->addWidget(edge);

    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    middle->addLayout(column, 1);

    tabBar = new ColouredView([] { return Brand::bg(); });
    tabLayout_ = new QVBoxLayout(tabBar);
    tabLayout_->setContentsMargins(18, 18, 18, 0);
    tabLayout_->setSpacing(0);
    tabBar->setFixedHeight(0);
    tabBar->hide();
    column->addWidget(tabBar);

    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new BrandScroller);
    auto* document = new QWidget;
    document->setAutoFillBackground(false);
    content = new QVBoxLayout(document);
    content->setContentsMargins(18, 18, 18, 12);
    content->setSpacing(0);
    content->setAlignment(Qt::AlignTop);
    scroll->setWidget(document);
    scroll->viewport()->setAutoFillBackground(false);
    column->addWidget(scroll, 1);

    root->addWidget(SettingsKit::rule());
    auto* footer = new ColouredView([] { return Brand::panel(); });
    footer->setFixedHeight(34);
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 0, 18, 0);
    footerRow->setSpacing(16);
    // One line that gives way first, ending in "…", so the link keeps its width.
    footerLabel = new BrandLabel(QStringLiteral("Pellix ") + appVersion() + SettingsTexts::footerTail(),
                                 Brand::Role::mute, Kit::systemFont(11.5), BrandLabel::Lines::one);
    footerLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    footerRow->addWidget(footerLabel, 1);
    QAbstractButton* what = Buttons::link(QStringLiteral("What can I say?"));
    QObject::connect(what, &QAbstractButton::clicked, this, [this] { showReference(); });
    footerRow->addWidget(what, 0);
    root->addWidget(footer);
}

void SettingsWindow::setTabs(const QStringList& titles, int selected, std::function<void(int)> onPick)
{
    while (QLayoutItem* item = tabLayout_->takeAt(0)) {
        if (QWidget* view = item->widget()) {
            view->hide();
            view->deleteLater();
        }
        delete item;
    }
    if (titles.isEmpty()) {
        tabBarHeight = 0;
        tabBar->setFixedHeight(0);
        tabBar->hide();
        return;
    }
    tabBar->show();
    tabLayout_->addWidget(new SegmentTabs(titles, selected, std::move(onPick)));
    tabLayout_->addStretch(1);
    tabLayout_->addWidget(SettingsKit::rule());
    tabBarHeight = 76;
    tabBar->setFixedHeight(76);
}

void SettingsWindow::show(Panel panel)
{
    current = panel;
    for (auto& [entry, button] : sidebarButtons) {
        button->setSelected(entry == panel);
    }
    // A recorder on the old panel lets the keyboard go before it goes.
    if (hotkeyRow && hotkeyRow->recording)
        hotkeyRow->stopRecording();
    while (QLayoutItem* item = content->takeAt(0)) {
        if (QWidget* view = item->widget()) {
            view->hide();
            view->deleteLater();
        }
        delete item;
    }
    nextSpacing_ = 18;
    tryHooks.clear();
    openTry.reset();
    historyList = nullptr;
    historyTiles = nullptr;
    historyReset = nullptr;
    historyEmptyNote = nullptr;
    spokenVoiceRow = nullptr;
    spokenVoiceRule = nullptr;
    hotkeyRow = nullptr;

    if (panel == Panel::commands) {
        const int selected = voiceTab == VoiceTab::yours ? 0 : voiceTab == VoiceTab::apps ? 2 : 1;
        QPointer<SettingsWindow> self(this);
        setTabs(voiceTabTitles(), selected, [self](int index) {
            if (!self)
                return;
            self->voiceTab = index == 0 ? VoiceTab::yours : index == 2 ? VoiceTab::apps : VoiceTab::essentials;
            self->show(Panel::commands);
        });
        switch (voiceTab) {
        case VoiceTab::yours: buildCustomCommands(); break;
        case VoiceTab::essentials: buildCommands(); break;
        case VoiceTab::apps: buildActions(); break;
        }
    } else {
        setTabs({}, 0, nullptr);
        switch (panel) {
        case Panel::account: buildAccount(); break;
        case Panel::general: buildGeneral(); break;
        case Panel::help: buildHelp(); break;
        case Panel::polished: buildPolished(); break;
        case Panel::correcting: buildCorrecting(); break;
        case Panel::model: buildModel(); break;
        case Panel::history: buildHistory(); break;
        case Panel::automations: buildAutomations(); break;
        default: buildComingLater(panel); break;
        }
    }

    content->parentWidget()->adjustSize();
    scroll->verticalScrollBar()->setValue(0);
    if (QWidget* focused = focusWidget())
        focused->clearFocus();
}

void SettingsWindow::buildComingLater(Panel panel)
{
    QString what = title(panel);
    if (panel == Panel::commands)
        what = voiceTabTitles().at(voiceTab == VoiceTab::yours ? 0 : voiceTab == VoiceTab::apps ? 2 : 1);
    section(what, QStringLiteral("This part of Settings isn’t in this version of Pellix yet."));
}

void SettingsWindow::refresh(const Settings& changed)
{
    settings = changed;
    if (isVisible())
        show(current);
}

void SettingsWindow::setShortcutShared(bool shared)
{
    shortcutShared_ = shared;
    if (hotkeyRow)
        hotkeyRow->setShared(shared);
}

void SettingsWindow::hideEvent(QHideEvent* event)
{
    // The history and its sittings are only worth their memory while shown.
    History::setChangeListener({});
    historyMade.reset();
    HistoryCache::follow(false);
    QWidget::hideEvent(event);
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    // The history panel's sittings take a while over a long history: made
    // now, off the main thread, they are ready when the panel is opened.
    // Also after the window was minimised, which hides it.
    HistoryCache::follow(true);
    // A dictation while the History panel shows is listed once its
    // sittings are made.
    QPointer<SettingsWindow> self(this);
    History::setChangeListener([self] {
        platform::Scheduler::shared().onMain([self] {
            if (self && self->isVisible() && self->current == Panel::history)
                self->askHistory();
        });
    });
    if (current == Panel::history)
        askHistory();
    QWidget::showEvent(event);
}

void SettingsWindow::showWindow()
{
    QWidget::show();
    raise();
    activateWindow();
}

void SettingsWindow::commit()
{
    if (save)
        save(settings);
}

// ---- Window actions ---------------------------------------------------------

void SettingsWindow::checkUpdates()
{
    Updater::checkNow();
}

QString SettingsWindow::website()
{
    return MakerSite::address();
}

namespace {
std::optional<QString> g_supportAddress;
}

QString SettingsWindow::supportAddress()
{
    return g_supportAddress.value_or(QString::fromUtf8(PELLIX_SUPPORT_EMAIL));
}

void SettingsWindow::setSupportAddressForTesting(const std::optional<QString>& address)
{
    g_supportAddress = address;
}

void SettingsWindow::openPrivacy()
{
    showDocument(Agreement::Kind::privacy);
}

void SettingsWindow::openTerms()
{
    showDocument(Agreement::Kind::terms);
}

void SettingsWindow::showDocument(Agreement::Kind kind)
{
    // The texts ship with the program: shown here, whatever can open a link.
    if (!documentWindow) {
        documentWindow = new QWidget(nullptr, Qt::Window);
        documentWindow->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(documentWindow);
        layout->setContentsMargins(16, 16, 16, 16);
        documentViewer = new LegalViewer;
        QPointer<SettingsWindow> self(this);
        // The settings' own notice says when nothing opens the link.
        documentViewer->openExternally = [self](const QUrl& url) {
            if (self)
                self->openLink(url.toString());
            return true;
        };
        documentViewer->onShow = [window = QPointer<QWidget>(documentWindow)](Agreement::Kind shown) {
            if (window)
                window->setWindowTitle(shown == Agreement::Kind::privacy ? QStringLiteral("Pellix Privacy Policy")
                                                                         : QStringLiteral("Pellix Terms of Use"));
        };
        layout->addWidget(documentViewer);
        placeOver(documentWindow, QSize(640, 600));
    }
    documentViewer->show(kind);
    documentWindow->setWindowTitle(kind == Agreement::Kind::privacy ? QStringLiteral("Pellix Privacy Policy")
                                                                    : QStringLiteral("Pellix Terms of Use"));
    documentWindow->show();
    documentWindow->raise();
    documentWindow->activateWindow();
}

void SettingsWindow::openLink(const QString& address)
{
    if (openAddress(address))
        return;
    // Nothing here opens links: say so, and give the address to copy.
    auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("Pellix"),
                                QStringLiteral("Nothing on this computer can open this link."), QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setInformativeText(QStringLiteral("Copy it into a web browser: ") + address);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->show();
    lastLinkNotice = box;
}

void SettingsWindow::placeOver(QWidget* window, const QSize& wanted)
{
    // Over the settings, and smaller on a screen too small for it.
    QRect place(QPoint(0, 0), WindowRoom::fitted(this, wanted));
    place.moveCenter(geometry().center());
    window->setGeometry(place);
    WindowRoom::keepOnScreen(window);
}

QString SettingsWindow::licencesFile()
{
    return Paths::resources() + QStringLiteral("/Licences.txt");
}

void SettingsWindow::openLicences()
{
    const QFileInfo file(licencesFile());
    if (!file.isFile() || openFile(file.canonicalFilePath()))
        return;
    // No program opens text files here: the licences show in a window of ours.
    QFile text(file.canonicalFilePath());
    if (!text.open(QIODevice::ReadOnly))
        return;
    auto* window = new QTextBrowser;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Pellix Licences"));
    window->setPlainText(QString::fromUtf8(text.readAll()));
    // Read as a page, not as a bare text box: a margin round the text.
    window->setFrameShape(QFrame::NoFrame);
    window->document()->setDocumentMargin(18);
    placeOver(window, QSize(640, 600));
    window->show();
    licencesWindow = window;
}

QString SettingsWindow::supportMailUrl(const QString& address)
{
    // Only a plain address: anything that could add headers or recipients is refused.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$"));
    if (!plain.match(address).hasMatch())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(address);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Pellix ") + appVersion() + QStringLiteral(" — "));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

void SettingsWindow::emailSupport()
{
    const QString url = supportMailUrl(supportAddress());
    if (!url.isEmpty())
        QDesktopServices::openUrl(QUrl(url));
}

void SettingsWindow::showReference()
{
    if (reference)
        reference();
}

void SettingsWindow::runCheck()
{
    if (selfCheck)
        selfCheck();
}

void SettingsWindow::startTour()
{
    if (tour)
        tour();
}

QString SettingsWindow::appVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("—") : version;
}

// ---- Row builders -----------------------------------------------------------

void SettingsWindow::add(QWidget* view)
{
    if (content->count() > 0)
        content->addSpacing(nextSpacing_);
    nextSpacing_ = 18;
    content->addWidget(view);
}

QLabel* SettingsWindow::section(const QString& heading, const QString& subtitle)
{
    QList<QWidget*> views{Label::heading(heading)};
    QLabel* help = subtitle.isEmpty() ? nullptr : Label::help(subtitle);
    if (help)
        views.push_back(help);
    add(Stack::tight(views, 5));
    nextSpacing_ = 12;
    return help;
}

void SettingsWindow::note(const QString& text)
{
    if (content->count() > 0)
        nextSpacing_ = 12;
    add(Label::micro(text));
}

QWidget* SettingsWindow::hairline()
{
    return SettingsKit::rule();
}

QString SettingsWindow::oneLine(const QString& text, int limit)
{
    QStringList pieces;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        int start = 0;
        int end = int(line.size());
        while (start < end && (line[start] == QLatin1Char(' ') || line[start] == QLatin1Char('\t')
                               || (line[start].isSpace() && line[start] != QLatin1Char('\n'))))
            ++start;
        while (end > start && line[end - 1].isSpace())
            --end;
        if (end > start)
            pieces.push_back(line.mid(start, end - start));
    }
    QString joined = pieces.join(QLatin1Char(' '));
    if (joined.size() <= limit)
        return joined;
    QString cut = joined.left(limit);
    const int space = int(cut.lastIndexOf(QLatin1Char(' ')));
    if (space >= 0)
        cut = cut.left(space);
    return cut + QStringLiteral("…");
}

QWidget* SettingsWindow::explained(const QString& heading, const QString& help, const QStringList& points)
{
    QList<QWidget*> head{Label::row(heading)};
    if (!help.isEmpty())
        head.push_back(Label::help(help));
    if (points.isEmpty())
        return Stack::tight(head, 3);
    QList<QWidget*> bullets;
    for (const QString& point : points)
        bullets.push_back(Label::rich(QStringLiteral("**•  **") + point, 12.5));
    return Stack::tight({Stack::tight(head, 3), Stack::tight(bullets, 3)}, 9);
}

QWidget* SettingsWindow::trailing(const QList<QWidget*>& views)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (int i = 0; i < views.size(); ++i) {
        if (i > 0 && i == views.size() - 1 && views.size() >= 2)
            layout->addSpacing(6);
        layout->addWidget(views[i], 0, Qt::AlignVCenter);
    }
    row->setFixedWidth(row->sizeHint().width());
    return row;
}

QWidget* SettingsWindow::listRow(QWidget* left, QWidget* right)
{
    auto* band = new ColouredView([] { return Brand::panel(); });
    auto* layout = new QVBoxLayout(band);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new SideBySide(left, right, QMargins(16, 13, 16, 14), 16));
    return band;
}

QWidget* SettingsWindow::valueBox(const QString& value, const QString& copying)
{
    BorderedBox* box = SettingsKit::borderedBox(188, 32);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(11, 0, 9, 0);
    layout->setSpacing(6);
    QLabel* shown = SettingsKit::figures(value, 12.5, QFont::Medium);
    layout->addWidget(shown, 1);
    QAbstractButton* copy = Buttons::link(QStringLiteral("Copy"));
    SettingsKit::copyOnClick(copy, copying);
    layout->addWidget(copy, 0);
    return box;
}
