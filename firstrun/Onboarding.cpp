#include "firstrun/Onboarding.h"

#include "audio/ModelDownloads.h"
#include "audio/ModelFetch.h"
#include "audio/ModelStore.h"
#include "firstrun/Intro.h"
#include "foundation/Presence.h"
#include "platform/Grants.h"
#include "platform/SettingsLinks.h"
#include "presentation/Brand.h"
#include "presentation/LevelBar.h"
#include "presentation/Motion.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/ColouredView.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/Sidebar.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"
#include "presentation/kit/WindowRoom.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLocale>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// A hairline across a padded card from edge to edge: the row itself is as
// wide as the card's content, the line reaches 15 past it on both sides.
class Divider : public QWidget {
public:
    Divider()
    {
        setFixedHeight(1);
        line_ = new ColouredView(Brand::line);
    }
    ~Divider() override { delete line_; }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ParentChange && parentWidget())
            line_->setParent(parentWidget()), line_->show();
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Show)
            line_->setGeometry(geometry().adjusted(-15, 0, 15, 0));
        return QWidget::event(e);
    }

private:
    QPointer<ColouredView> line_;
};

// A sidebar row with its check mark 20 in from the right edge, centred.
class CheckedRow : public QWidget {
public:
    CheckedRow(QWidget* row, QWidget* check) : check_(check)
    {
        auto* fill = new QHBoxLayout(this);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(row);
        check->setParent(this);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        check_->move(width() - 20 - check_->width(), (height() - check_->height()) / 2);
        check_->raise();
    }

private:
    QWidget* check_;
};

} // namespace

Onboarding::Onboarding(int resumeAt, const QString& shortcut, std::function<void(int)> step,
                       std::function<void(bool)> privacyAnswer, std::function<void(const QString&)> email,
                       std::function<void(const Phrases&)> personalPhrases,
                       bool isAgreed, std::function<void()> agree, std::function<void(bool)> finished, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint)
    , flow(OnboardingFlow::Flow::resume(resumeAt, isAgreed))
    , hotkey(shortcut)
    , onFinish(std::move(finished))
    , onPrivacyAnswer(std::move(privacyAnswer))
    , onEmail(std::move(email))
    , onPersonal(std::move(personalPhrases))
    , onStep(std::move(step))
    , shareCounts(UsageDefault::on(UsageDefault::regionOfLocale(QLocale().name())))
    , onAgree(std::move(agree))
    , quit([] { QApplication::quit(); })
    , relaunch([] { Presence::relaunch(); })
    , openPage([](const QString& address) { return platform::openSettingsPage(address); })
{
    setWindowTitle(QStringLiteral("Set up Pellix"));

    content_ = new ColouredView(Brand::bg, this);
    auto* side = new ColouredView(Brand::panel, content_);
    side_ = side;
    sidebar = new KitStack(2, side);
    sidebar->setInsets(QMargins(0, 14, 0, 14));
    // The page scrolls when it is taller than the window (a long page, larger
    // fonts); what is pinned stays in view under it whatever the scroll.
    auto* column = new QWidget(content_);
    column_ = column;
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new BrandScroller);
    body = new KitStack(18);
    body->setInsets(QMargins(24, 24, 24, 12));
    scroll->setWidget(body);
    scroll->viewport()->setAutoFillBackground(false);
    body->setAutoFillBackground(false);
    columnLayout->addWidget(scroll, 1);
    pinned = new KitStack(8);
    pinned->setInsets(QMargins(24, 0, 24, 12));
    columnLayout->addWidget(pinned, 0);
    // What is pinned lines up with the page above, which gives up the
    // scroll bar's width while the page scrolls.
    QScrollBar* bar = scroll->verticalScrollBar();
    QPointer<KitStack> under(pinned);
    connect(bar, &QScrollBar::rangeChanged, this, [under, bar](int, int maximum) {
        if (under)
            under->setInsets(QMargins(24, 0, 24 + (maximum > 0 ? bar->sizeHint().width() : 0), 12));
    });
    separator_ = new ColouredView(Brand::line, content_);
    auto* footer = new ColouredView(Brand::panel, content_);
    footer_ = footer;
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(18, 0, 18, 0);
    footerRow->setSpacing(16);
    progress = Label::micro(QString());
    progress->setWordWrap(false);
    footerRow->addWidget(progress, 1, Qt::AlignVCenter);
    buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    footerRow->addLayout(buttons, 0);

    // Centred on the screen, and on a screen too small for it shorter (the
    // page scrolls) or narrower, so its title bar and buttons stay on it.
    layOut(WindowRoom::fitted(this, QSize(780, 620)));
    WindowRoom::centre(this);
    WindowRoom::keepOnScreen(this, [this](const QSize& fits) { layOut(fits); });

    QPointer<Onboarding> self(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [self](Qt::ApplicationState state) {
        if (self && state == Qt::ApplicationActive)
            self->appBecameActive();
    });

    startModelDownload();
    render();
    if (flow.step == steps().first())
        playIntro(content_);
}

void Onboarding::layOut(const QSize& size)
{
    const int w = size.width(), h = size.height();
    setFixedSize(w, h);
    content_->setGeometry(0, 0, w, h);
    side_->setGeometry(0, 0, 176, h - 57);
    sidebar->setGeometry(0, 0, 176, h - 57);
    column_->setGeometry(177, 0, w - 177, h - 57);
    separator_->setGeometry(0, h - 57, w, 1);
    footer_->setGeometry(0, h - 56, w, 56);
}

Onboarding::~Onboarding()
{
    for (const platform::TimerPtr& timer : {trustPoll, micPoll, checkTimer})
        if (timer)
            timer->cancel();
}

ModelDownloads& Onboarding::backgroundModel()
{
    // The process's own, made on first use and kept: nothing watches it. It
    // runs on the real event loop whatever clock the windows are given.
    static platform::QtScheduler loop;
    static ModelDownloads* downloads = new ModelDownloads(loop);
    return *downloads;
}

ModelFetch& Onboarding::backgroundFetch()
{
    static ModelFetch* fetch = new ModelFetch(backgroundModel(), {QStringLiteral("quick"), QStringLiteral("clear")});
    return *fetch;
}

void Onboarding::startModelDownload() { backgroundFetch().start(); }

void Onboarding::addModelLine()
{
    // It can say why a download failed and where a copy goes: it wraps.
    BrandLabel* line = Label::micro(backgroundFetch().line());
    line->setWordWrap(true);
    line->setAccessibleName(QStringLiteral("Speech model"));
    modelLine = line;
    pin(line);
    QPointer<Onboarding> self(this);
    modelWatch_ = ModelDownloads::watchAll([self] {
        if (self && self->modelLine)
            self->modelLine->setText(backgroundFetch().line());
    });
}

bool Onboarding::trusted()
{
    return platform::Grants::shared().accessibilityTrusted();
}

Onboarding::Microphone Onboarding::microphoneStatus() const
{
    if (platform::Grants::shared().microphoneAuthorised())
        return Microphone::authorised;
    return askedMicrophone ? Microphone::denied : Microphone::notAsked;
}

bool Onboarding::doneInSidebar(Step s) const
{
    switch (s) {
    case Step::microphone: return platform::Grants::shared().microphoneAuthorised();
    case Step::typing: return trusted();
    default: return flow.passed.contains(s);
    }
}

QString Onboarding::progressText() const
{
    const int n = std::max(OnboardingFlow::position(flow.step), 0) + 1;
    return QStringLiteral("Step %1 of %2 · Everything runs on this computer").arg(n).arg(steps().size());
}

void Onboarding::render()
{
    modelWatch_.reset();
    for (KitStack* column : {body, pinned})
        while (QLayoutItem* item = column->stack()->takeAt(0)) {
            if (QWidget* w = item->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
    pinned->hide();
    scroll->verticalScrollBar()->setValue(0);
    while (QLayoutItem* item = buttons->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (platform::TimerPtr* timer : {&trustPoll, &micPoll})
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    if (levelMeter)
        levelMeter->deleteLater();
    levelMeter = nullptr;

    while (QLayoutItem* item = sidebar->stack()->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    QPointer<Onboarding> self(this);
    for (Step s : steps()) {
        QWidget* row = new QWidget;
        auto* button = new SidebarButton(OnboardingFlow::title(s), [self, s] {
            if (self && self->flow.step != s)
                self->go(s);
        });
        button->setSelected(s == flow.step);
        auto* fill = new QHBoxLayout(row);
        fill->setContentsMargins(0, 0, 0, 0);
        fill->addWidget(button);
        if (s != flow.step && doneInSidebar(s)) {
            auto* check = new BrandLabel(QStringLiteral("✓"), Brand::Role::accent, Kit::systemFont(12.5, QFont::DemiBold),
                                         BrandLabel::Lines::one, row);
            check->setAccessibleName(QString());
            check->adjustSize();
            check->setAttribute(Qt::WA_TransparentForMouseEvents);
            button->setAccessibleDescription(QStringLiteral("done"));
            check->setObjectName(QStringLiteral("done"));
            row = new CheckedRow(row, check);
        }
        sidebar->add(row);
    }
    const int n = std::max(OnboardingFlow::position(flow.step), 0) + 1;
    progress->setText(progressText());
    sidebar->setAccessibleName(QStringLiteral("Step %1 of %2: ").arg(n).arg(steps().size()) + OnboardingFlow::title(flow.step));

    switch (flow.step) {
    case Step::welcome: buildWelcome(); break;
    case Step::terms: buildTerms(); break;
    case Step::microphone: buildMicrophone(); break;
    case Step::typing: buildTyping(); break;
    case Step::personal: buildPersonal(); break;
    case Step::ready: buildReady(); break;
    }
}

void Onboarding::renderLater()
{
    QPointer<Onboarding> self(this);
    platform::Scheduler::shared().onMain([self] {
        if (self)
            self->render();
    });
}

void Onboarding::go(Step target)
{
    const Step from = flow.step;
    const OnboardingFlow::Flow::Moved moved = flow.go(
        target, [this] { collectPersonal(); }, [this] { return personalComplete(); });
    // The phrases are handed over as soon as the personal step is left
    // forward with complete details, so a quit later on loses none of them.
    if (from == Step::personal && OnboardingFlow::position(flow.step) > OnboardingFlow::position(Step::personal))
        handOverPersonal();
    for (int reported : moved.reported)
        onStep(reported);
    if (moved.render)
        render();
    if (moved.personalError)
        showPersonalError();
}

void Onboarding::handOverPersonal()
{
    // Only an answer the personal step collected: a setup resumed past it
    // leaves an address given earlier as it is. An emptied field is an answer.
    if (const auto email = personal.constFind(QStringLiteral("email")); email != personal.cend() && onEmail
        && (email->isEmpty() || OnboardingFlow::looksLikeEmail(*email)))
        onEmail(*email);
    onPersonal(savedPersonal);
}

void Onboarding::next()
{
    const int at = OnboardingFlow::position(flow.step);
    if (at < 0)
        return;
    if (at == steps().size() - 1)
        finish();
    else
        go(steps()[at + 1]);
}

void Onboarding::back()
{
    const int at = OnboardingFlow::position(flow.step);
    if (at > 0)
        go(steps()[at - 1]);
}

void Onboarding::finish()
{
    for (platform::TimerPtr* timer : {&trustPoll, &micPoll})
        if (*timer) {
            (*timer)->cancel();
            timer->reset();
        }
    onStep(-1);
    onPrivacyAnswer(shareCounts);
    handOverPersonal();
    onFinish(false);
    close();
}

void Onboarding::appBecameActive()
{
    if (flow.step != Step::typing)
        return;
    if (visitedSettings && !trusted() && !checkingUntil)
        checkingUntil = platform::Scheduler::shared().uptime() + 5;
    render();
}

void Onboarding::footerButtons(QAbstractButton* quiet, QAbstractButton* primary)
{
    QPointer<Onboarding> self(this);
    if (flow.step != steps().first()) {
        TextButton* backButton = Buttons::quiet(QStringLiteral("Back"), [self] {
            if (self)
                self->back();
        });
        backButton->setTint(Brand::Role::mute);
        buttons->addWidget(backButton, 0, Qt::AlignVCenter);
    }
    if (quiet)
        buttons->addWidget(quiet, 0, Qt::AlignVCenter);
    if (primary) {
        buttons->addWidget(primary, 0, Qt::AlignVCenter);
        primary->setShortcut(QKeySequence(Qt::Key_Return));
    }
}

Card* Onboarding::card(const QList<QWidget*>& views)
{
    auto* made = new Card(Card::Style::padded, 12);
    for (int i = 0; i < views.size(); ++i) {
        if (i > 0)
            made->add(new Divider);
        made->add(views[i]);
    }
    return made;
}

QWidget* Onboarding::state(bool on)
{
    return new BrandLabel(on ? QStringLiteral("✓  On") : QStringLiteral("Off"), on ? Brand::Role::accent : Brand::Role::mute,
                          Kit::systemFont(14, QFont::DemiBold), BrandLabel::Lines::one);
}

void Onboarding::add(KitStack* stack, QWidget* view)
{
    stack->add(view);
}

void Onboarding::add(QWidget* view)
{
    add(body, view);
}

void Onboarding::pin(QWidget* view)
{
    add(pinned, view);
    pinned->show();
}

void Onboarding::closeEvent(QCloseEvent* event)
{
    // The close button only hides the window: the step stays saved.
    event->accept();
}

// ---- Intro -------------------------------------------------------------------

void Onboarding::playIntro(QWidget* over)
{
    if (Motion::reduced() || Kit::reduceMotion())
        return;
    auto* veil = new IntroVeil(over);
    veil->setGeometry(over->rect());
    veil->raise();
    veil->show();
    QPointer<Onboarding> self(this);
    veil->onSkip = [self] {
        if (self)
            self->endIntro(true);
    };
    veil->onTimeUp = [self] {
        if (self)
            self->endIntro(false);
    };
    introView = veil;
}

void Onboarding::endIntro(bool fast)
{
    if (!introView)
        return;
    IntroVeil* veil = introView;
    introView = nullptr;
    veil->end(fast);
}
