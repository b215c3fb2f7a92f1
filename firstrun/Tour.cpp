#include "firstrun/Tour.h"

#include "firstrun/Onboarding.h"
#include "foundation/DockPresence.h"
#include "presentation/BirdArt.h"
#include "presentation/Brand.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/ColouredView.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/ViewFactories.h"
#include "presentation/kit/WindowRoom.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>
#include <memory>
#include <utility>

namespace {

Tour* g_current = nullptr;

void clear(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QWidget* band(std::function<QColor()> colour, QLayout* inside)
{
    auto* view = new ColouredView(std::move(colour));
    view->setLayout(inside);
    return view;
}

QWidget* separator()
{
    auto* line = new ColouredView(Brand::line);
    line->setFixedHeight(1);
    return line;
}

BrandLabel* paragraph(const QString& text)
{
    auto* label = new BrandLabel(text, Brand::Role::mute, Kit::systemFont(14), BrandLabel::Lines::wrap);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return label;
}

QWidget* bullets(const QList<QPair<QString, QString>>& rows)
{
    QList<QWidget*> lines;
    for (const auto& [phrase, meaning] : rows) {
        auto* line = new QWidget;
        auto* box = new QHBoxLayout(line);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(8);
        auto* said = new BrandLabel(phrase, Brand::Role::ink, Kit::systemFont(14, QFont::DemiBold), BrandLabel::Lines::one);
        said->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        said->setMinimumWidth(said->sizeHint().width());
        auto* means = new BrandLabel(meaning, Brand::Role::mute, Kit::systemFont(14), BrandLabel::Lines::wrap);
        box->addWidget(said, 0, Qt::AlignTop);
        box->addWidget(means, 1, Qt::AlignTop);
        lines << line;
    }
    return Stack::tight(lines, 7);
}

} // namespace

Tour* Tour::current()
{
    return g_current;
}

void Tour::resetForTesting()
{
    delete g_current;
    g_current = nullptr;
}

void Tour::show(const Facts& facts)
{
    if (g_current)
        g_current->facts = facts;
    else
        g_current = new Tour(facts);
    Tour* tour = g_current;
    tour->step = Step::welcome;
    // Opened afresh: centred once the pages are measured (the shortcut's
    // label may have changed their height).
    tour->centreOnFit_ = true;
    tour->tallest_ = 0;
    tour->render();
    tour->QWidget::show();
    DockPresence::follow(tour);
    tour->raise();
    tour->activateWindow();
}

Tour::Tour(Facts given, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                          | Qt::WindowMinimizeButtonHint)
    , facts(std::move(given))
{
    setWindowTitle(QStringLiteral("Get started with Pellix"));
    setFixedWidth(620);

    hero = new QHBoxLayout;
    hero->setContentsMargins(28, 22, 28, 22);
    hero->setSpacing(24);
    body = new KitStack(16);
    body->setInsets(QMargins(28, 22, 28, 22));
    footer = new QHBoxLayout;
    footer->setContentsMargins(28, 14, 28, 14);
    footer->setSpacing(12);
    dots = new QHBoxLayout;
    dots->setSpacing(6);

    auto* bodyBand = new ColouredView(Brand::bg);
    auto* bodyFill = new QVBoxLayout(bodyBand);
    bodyFill->setContentsMargins(0, 0, 0, 0);
    bodyFill->addWidget(body);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->addWidget(band(Brand::panel, hero));
    column->addWidget(separator());
    // A page shorter than the tallest leaves its room under the body.
    column->addWidget(bodyBand, 1);
    column->addWidget(separator());
    column->addWidget(band(Brand::panel, footer));

    resize(620, 300);
    WindowRoom::centre(this);
    WindowRoom::keepOnScreen(this);
}

Tour::~Tour()
{
    if (g_current == this)
        g_current = nullptr;
}

QString Tour::headline(Step step, const QString& session)
{
    switch (step) {
    case Step::welcome: return QStringLiteral("Two minutes, and you’ll know all of it.");
    case Step::dictate: return QStringLiteral("Press ") + session + QStringLiteral(". Talk. Press it again.");
    case Step::commands: return QStringLiteral("Fix it with your voice.");
    case Step::settings: return QStringLiteral("Everything else lives in Settings.");
    case Step::done: return QStringLiteral("That’s it.");
    }
    return {};
}

void Tour::next()
{
    if (step >= Step::done)
        return;
    step = Step(int(step) + 1);
    render();
}

void Tour::back()
{
    if (step <= Step::welcome)
        return;
    step = Step(int(step) - 1);
    render();
}

void Tour::addTryBox(const QString& placeholder, const QString& doneLine, Shows shows)
{
    auto* field = new PaddedField(placeholder);
    field->setFont(Kit::systemFont(15));
    field->setFixedHeight(38);
    BrandLabel* status = Label::help(QStringLiteral(" "));
    status->setRole(Brand::Role::accent);
    Onboarding::add(body, Stack::tight({field, status}, 8));
    tryBox = field;
    tryStatus = status;
    if (measuring_)
        return;

    QPointer<Tour> self(this);
    QPointer<PaddedField> box(field);
    platform::Scheduler::shared().onMain([self, box] {
        if (!self || !box || !self->isVisible() || box->window() != self)
            return;
        if (self->layout())
            self->layout()->activate();
        if (box->width() >= 40)
            box->setFocus(Qt::OtherFocusReason);
    });
    // The line answers what is in the box: words said, or words taken away
    // again ("scratch that") until more are said.
    auto before = std::make_shared<qsizetype>(0);
    connect(field, &QLineEdit::textChanged, status, [status, doneLine, shows, before](const QString& text) {
        const qsizetype words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts).size();
        const qsizetype was = std::exchange(*before, words);
        if (shows == Shows::onceGone && words == was)
            return;
        const bool said = shows == Shows::onceGone ? words < was : words > 0;
        status->setText(said ? doneLine : QStringLiteral(" "));
    });
}

Tour* Tour::takingDictation()
{
    Tour* tour = current();
    if (!tour || !tour->isVisible() || !tour->isActiveWindow() || !tour->tryBox || !tour->tryBox->hasFocus())
        return nullptr;
    return tour;
}

void Tour::dictate(const QList<VoiceCommands::Item>& items)
{
    if (!tryBox)
        return;
    const int start = tryBox->hasSelectedText() ? tryBox->selectionStart() : tryBox->cursorPosition();
    const int length = tryBox->hasSelectedText() ? int(tryBox->selectedText().size()) : 0;
    sandbox_.adopt(tryBox->text(), {start, length});
    const CommandSandbox::Outcome outcome = sandbox_.apply(items);
    tryBox->setText(sandbox_.text);
    if (outcome.select)
        tryBox->setSelection(outcome.select->location, outcome.select->length);
    else
        tryBox->setCursorPosition(sandbox_.caret.value_or(int(sandbox_.text.size())));
}

void Tour::render()
{
    build();
    // The new views show on the next turn of the event loop (a layout counts
    // hidden ones as empty): fit once they do.
    QPointer<Tour> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self)
                self->fit();
        },
        Qt::QueuedConnection);
}

void Tour::build()
{
    sandbox_ = CommandSandbox();
    clear(hero);
    clear(body->stack());
    clear(dots);
    // The dots' layout stays; everything else in the footer is made again.
    while (QLayoutItem* item = footer->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        if (item->layout() == dots)
            dots->setParent(nullptr);
        else
            delete item;
    }
    tryBox = nullptr;
    tryStatus = nullptr;

    const QString key = facts.session;
    hero->addWidget(Mascot::view(60));
    auto* title = new BrandLabel(headline(step, key), Brand::Role::ink, Brand::display(21, QFont::DemiBold),
                                 BrandLabel::Lines::wrap);
    title->setFixedWidth(int(std::floor(620 - 129.838)));
    hero->addWidget(title, 1, Qt::AlignVCenter);

    const auto add = [this](QWidget* view) { Onboarding::add(body, view); };
    switch (step) {
    case Step::welcome:
        add(paragraph(QStringLiteral("Pellix types what you say, wherever your cursor is. Four short steps, each one "
                                     "something you can try right here. Leave whenever you like. It’s always in Help, "
                                     "and nothing here changes a setting.")));
        break;
    case Step::dictate:
        add(paragraph(QStringLiteral("That starts a session: Pellix keeps typing at every pause until you stop it. Say "
                                     "“Pellix, stop listening” or press ")
                      + key + QStringLiteral(" again.")));
        addTryBox(QStringLiteral("Press ") + key + QStringLiteral(" and say a sentence…"),
                  QStringLiteral("That’s the whole product. Everything else is detail."), Shows::whileWords);
        add(paragraph(QStringLiteral("The words land in whichever app you were in when you pressed the key, so click "
                                     "where you want them first. The shortcut can be changed under General in Settings.")));
        break;
    case Step::commands:
        add(paragraph(QStringLiteral("While Pellix is listening, these are commands, not words. Say “Pellix” before a "
                                     "command, so an ordinary sentence is never mistaken for one.")));
        add(bullets({{QStringLiteral("Scratch that"), QStringLiteral("removes the last thing Pellix typed")},
                     {QStringLiteral("New paragraph"), QStringLiteral("a blank line, then carry on")},
                     {QStringLiteral("Undo that"), QStringLiteral("puts back what a command just changed")},
                     {QStringLiteral("Delete last sentence"), QStringLiteral("and it only ever deletes what it typed")}}));
        addTryBox(QStringLiteral("Say a sentence, then say “Pellix, scratch that”…"),
                  QStringLiteral("If it vanished, that was you."), Shows::onceGone);
        break;
    case Step::settings: {
        add(paragraph(QStringLiteral("Four things worth knowing about, none of them needed on day one.")));
        add(bullets(
            {{QStringLiteral("Corrections"),
              QStringLiteral("names it should stop guessing at, and how long a pause ends a sentence")},
             {QStringLiteral("Model"), QStringLiteral("Quick, Clear, Sharp or Precise. Accuracy against speed")},
             {QStringLiteral("Polished text"), QStringLiteral("tidies the ums and false starts out of what you say")},
             {QStringLiteral("Help"), QStringLiteral("the faults that actually happen, each with its fix, and Quick Test")}}));
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        QPointer<Tour> self(this);
        line->addWidget(new OutlineButton(QStringLiteral("Open Settings"), [self] {
            if (self)
                self->openSettings();
        }));
        line->addStretch(1);
        add(row);
        break;
    }
    case Step::done:
        add(paragraph(QStringLiteral("Press ") + key
                      + QStringLiteral(" anywhere and talk. If anything ever goes wrong, Help has the answers, and "
                                       "Quick Test finds the fault for you.")));
        break;
    }

    for (int i = 0; i <= int(Step::done); ++i) {
        auto* dot = new ColouredView(i <= int(step) ? Brand::accent : Brand::line);
        dot->setFixedSize(6, 6);
        dot->setCornerRadius(3);
        dot->setObjectName(i <= int(step) ? QStringLiteral("dot-on") : QStringLiteral("dot-off"));
        dots->addWidget(dot);
    }
    footer->addLayout(dots);
    footer->addStretch(1);
    QPointer<Tour> self(this);
    const auto act = [self](void (Tour::*op)()) {
        return [self, op] {
            if (self)
                (self.data()->*op)();
        };
    };
    const auto closeTour = [self] {
        if (self)
            self->close();
    };
    switch (step) {
    case Step::welcome:
        footer->addWidget(new OutlineButton(QStringLiteral("Not now"), closeTour));
        footer->addWidget(new FilledButton(QStringLiteral("Start"), act(&Tour::next)));
        break;
    case Step::dictate:
    case Step::commands:
    case Step::settings: {
        TextButton* skip = Buttons::quiet(QStringLiteral("Skip the tour"), closeTour);
        skip->setTint(Brand::Role::mute);
        footer->addWidget(skip);
        footer->addWidget(new OutlineButton(QStringLiteral("Back"), act(&Tour::back)));
        footer->addWidget(new FilledButton(QStringLiteral("Next"), act(&Tour::next)));
        break;
    }
    case Step::done:
        footer->addWidget(new OutlineButton(QStringLiteral("Quick Test"), act(&Tour::selfCheck)));
        footer->addWidget(new FilledButton(QStringLiteral("Finish"), closeTour));
        break;
    }
}

int Tour::tallestPage() const
{
    // Every page made in turn on a tour of its own that is never on screen,
    // so this one's page and buttons stay as they are. Its views are shown
    // at once so the layout counts them.
    Tour probe(facts);
    probe.measuring_ = true;
    probe.setAttribute(Qt::WA_DontShowOnScreen);
    probe.QWidget::show();
    int tallest = 0;
    for (int s = int(Step::welcome); s <= int(Step::done); ++s) {
        probe.step = Step(s);
        probe.build();
        for (QWidget* view : probe.findChildren<QWidget*>())
            if (!view->isWindow() && view->isHidden() && !view->testAttribute(Qt::WA_WState_ExplicitShowHide))
                view->setVisible(true);
        probe.layout()->invalidate();
        probe.layout()->activate();
        tallest = std::max(tallest, probe.layout()->hasHeightForWidth() ? probe.layout()->totalHeightForWidth(620)
                                                                         : probe.layout()->totalSizeHint().height());
    }
    return tallest;
}

void Tour::fit()
{
    if (tallest_ <= 0)
        tallest_ = tallestPage();
    const int high = tallest_;
    const bool centre = std::exchange(centreOnFit_, false);
    if (high <= 0 || (high == height() && !centre))
        return;
    // One height for every page, so the buttons never move under the
    // pointer; the window never reaches past the bottom of the screen, and a
    // tour just opened is centred.
    QRect frame(geometry().topLeft(), QSize(620, high));
    if (const QScreen* screen = QGuiApplication::screenAt(frame.center()) ? QGuiApplication::screenAt(frame.center())
                                                                          : QGuiApplication::primaryScreen()) {
        // Title bar included: the whole window stays on the screen.
        const QRect room = WindowRoom::room(screen->availableGeometry(), WindowRoom::frameOf(this));
        frame = centre ? WindowRoom::centred(frame.size(), room) : WindowRoom::inside(frame, room);
    }
    setFixedHeight(high);
    setGeometry(frame);
}
