// The six pages of the first-run setup and their actions.
#include "firstrun/Onboarding.h"

#include "firstrun/AgreementPane.h"
#include "firstrun/Keycaps.h"
#include "firstrun/OnboardingTexts.h"
#include "foundation/Permissions.h"
#include "platform/Grants.h"
#include "presentation/Brand.h"
#include "presentation/FloatingBird.h"
#include "presentation/LevelBar.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"

#include <QScrollArea>
#include <QHBoxLayout>
#include <QPainter>

namespace {

// The "Required" / "Recommended" tag of a personal field.
class TagPill : public QWidget {
public:
    TagPill(const QString& text, bool required) : required_(required)
    {
        auto* label = Label::micro(text);
        label->setWordWrap(false);
        label->setAlignment(Qt::AlignCenter);
        label->setRole(required ? Brand::Role::accent : Brand::Role::mute);
        auto* box = new QHBoxLayout(this);
        box->setContentsMargins(8, 2, 8, 2);
        box->addWidget(label);
        setFixedWidth(104);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor border = required_ ? Brand::accent() : Brand::line();
        if (required_)
            border.setAlphaF(0.5);
        painter.setPen(QPen(border, 1));
        painter.drawPath(Kit::roundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9));
    }

private:
    bool required_;
};

FilledButton* primary(const QString& title, std::function<void()> action)
{
    return new FilledButton(title, std::move(action));
}

} // namespace

QWidget* Onboarding::header(const QString& title, const QString& help)
{
    return Stack::tight({Label::title(title), Label::help(help)}, 6);
}

QWidget* Onboarding::titled(const QString& title, const QString& help)
{
    return Stack::tight({Label::row(title), Label::help(help)}, 3);
}

QWidget* Onboarding::beside(QWidget* left, QWidget* right)
{
    return new SideBySide(left, right, QMargins(), 16);
}

// ---- Welcome -----------------------------------------------------------------

void Onboarding::buildWelcome()
{
    // The bird at 1.5 times its size, its art 2 from the container's left and bottom.
    const QRectF art = BirdView::artRect();
    auto* holder = new QWidget;
    const int high = int(1.5 * (art.bottom() + 2) - 1.5 * art.top() + 4);
    holder->setFixedHeight(high);
    auto* bird = new BirdView(holder);
    bird->setFixedSize(156, 126);
    const double x = 2 - 1.5 * art.left(), yUp = 2 - 1.5 * art.top();
    bird->move(int(x), int(high - yUp - 126));
    bird->setToolTip(QString());
    bird->scheduleGesture();
    add(holder);

    add(header(QStringLiteral("Welcome to Pellix"), OnboardingTexts::welcomeHelp()));
    auto* keys = new Keycaps(hotkey);
    add(card({beside(titled(QStringLiteral("Press ") + hotkey + QStringLiteral(" and talk"),
                            QStringLiteral("Press it again, and your words are typed for you.")),
                     keys),
              titled(QStringLiteral("Private by design"), OnboardingTexts::privateHelp()),
              titled(QStringLiteral("Ready in about a minute"),
                     QStringLiteral("The terms and two permissions, then you’re dictating."))}));
    QPointer<Onboarding> self(this);
    footerButtons(nullptr, primary(QStringLiteral("Set up"), [self] {
                      if (self)
                          self->next();
                  }));
}

// ---- Terms -------------------------------------------------------------------

void Onboarding::buildTerms()
{
    auto* pane = new AgreementPane(QStringLiteral("Before you start"),
                                   QStringLiteral("Please read Pellix’s Terms of Use. Scroll to the end, then tick the "
                                                  "box to agree."),
                                   flow.agreed, 380);
    add(pane);
    agreementPane = pane;
    QPointer<Onboarding> self(this);
    TextButton* quitButton = Buttons::quiet(QStringLiteral("Quit"), [self] {
        if (self)
            self->quitApp();
    });
    quitButton->setTint(Brand::Role::mute);
    quitButton->setAccessibleName(QStringLiteral("Quit Pellix without agreeing"));
    FilledButton* agree = primary(QStringLiteral("I agree"), [self] {
        if (self)
            self->agreeToTerms();
    });
    agree->setAccessibleName(QStringLiteral("I agree to the Terms of Use"));
    agreeButton = agree;
    footerButtons(quitButton, agree);
    buttons->insertSpacing(buttons->indexOf(quitButton) + 1, 8);
    agree->setEnabled(pane->mayAgree());
    pane->onChange = [self](bool may) {
        if (self && self->agreeButton)
            self->agreeButton->setEnabled(may);
    };
}

void Onboarding::agreeToTerms()
{
    if (!agreementPane || !agreementPane->mayAgree())
        return;
    if (!flow.agreed) {
        flow.agreed = true;
        onAgree();
    }
    next();
}

// ---- Microphone ---------------------------------------------------------------

void Onboarding::buildMicrophone()
{
    add(header(QStringLiteral("Microphone"), OnboardingTexts::microphoneHelp()));
    QPointer<Onboarding> self(this);
    const QString access = QStringLiteral("Microphone access");
    switch (microphoneStatus()) {
    case Microphone::authorised: {
        auto* bar = new LevelBar(levelInput ? levelInput() : nullptr);
        bar->setFixedHeight(48);
        levelMeter = bar;
        add(card({beside(titled(access, QStringLiteral("Allowed.")), state(true)),
                  Stack::tight({titled(QStringLiteral("Test it"), QStringLiteral("Say anything. The bars should move.")), bar},
                               12)}));
        bar->listen();
        footerButtons(nullptr, primary(QStringLiteral("Continue"), [self] {
                          if (self)
                              self->next();
                      }));
        return;
    }
    case Microphone::denied:
        add(card({beside(titled(access, OnboardingTexts::microphoneOff()), state(false))}));
        micPoll = platform::Scheduler::shared().every(1, [self] {
            if (self && self->flow.step == Step::microphone && self->microphoneStatus() == Microphone::authorised)
                self->render();
        });
        footerButtons(nullptr, primary(OnboardingTexts::openSettings(), [self] {
                          if (self)
                              self->openMicrophoneSettings();
                      }));
        return;
    case Microphone::notAsked:
        add(card({beside(titled(access, OnboardingTexts::microphoneNotAsked()), state(false))}));
        footerButtons(nullptr, primary(QStringLiteral("Turn on microphone"), [self] {
                          if (self)
                              self->askMicrophone();
                      }));
        return;
    }
}

void Onboarding::askMicrophone()
{
    askedMicrophone = true;
    QPointer<Onboarding> self(this);
    platform::Grants::shared().requestMicrophone([self](bool) {
        platform::Scheduler::shared().onMain([self] {
            if (self)
                self->render();
        });
    });
}

void Onboarding::openMicrophoneSettings()
{
    openPage(Permissions::microphonePane);
}

// ---- Typing -------------------------------------------------------------------

void Onboarding::buildTyping()
{
    add(header(QStringLiteral("Typing"), OnboardingTexts::typingHelp()));
    QPointer<Onboarding> self(this);
    const QString title = QStringLiteral("Accessibility");
    if (trusted()) {
        add(card({beside(titled(title, QStringLiteral("Allowed. Your words land right at your cursor.")), state(true))}));
        footerButtons(nullptr, primary(QStringLiteral("Continue"), [self] {
                          if (self)
                              self->next();
                      }));
        return;
    }
    const auto openSettings = [self] {
        if (self)
            self->openAccessibilitySettings();
    };
    FilledButton* main = nullptr;
    platform::Scheduler& clock = platform::Scheduler::shared();
    const QString find = noSettingsProgram ? OnboardingTexts::typingCommand() : OnboardingTexts::typingFind();
    if (checkingUntil && clock.uptime() < *checkingUntil) {
        add(card({beside(titled(title, find), new Waiting(QStringLiteral("Checking…")))}));
        if (checkTimer)
            checkTimer->cancel();
        checkTimer = clock.after(*checkingUntil - clock.uptime() + 0.1, [self] {
            if (self && self->flow.step == Step::typing)
                self->render();
        });
        main = primary(OnboardingTexts::switchOnTyping(), openSettings);
    } else if (visitedSettings) {
        add(card({beside(titled(title, find), new Waiting(QStringLiteral("Waiting"))),
                  titled(QStringLiteral("Switched it on already?"), OnboardingTexts::restartHelp())}));
        main = primary(QStringLiteral("Restart Pellix"), [self] {
            if (self)
                self->restart();
        });
    } else {
        add(card({beside(titled(title, OnboardingTexts::typingOff()), state(false))}));
        main = primary(OnboardingTexts::switchOnTyping(), openSettings);
    }
    TextButton* later = Buttons::quiet(QStringLiteral("Later"), [self] {
        if (self)
            self->next();
    });
    later->setTint(Brand::Role::mute);
    footerButtons(later, main);
    trustPoll = clock.every(0.7, [self] {
        if (!self || self->flow.step != Step::typing || !trusted())
            return;
        if (self->trustPoll)
            self->trustPoll->cancel();
        self->render();
        self->show();
        self->raise();
        self->activateWindow();
    });
}

void Onboarding::openAccessibilitySettings()
{
    visitedSettings = true;
    checkingUntil.reset();
    // Switching the accessibility bus on is this desktop's form of the
    // system's own prompt; the settings page is where the user sees it.
    platform::Grants::shared().requestAccessibility();
    noSettingsProgram = !openPage(Permissions::accessibilityPane);
    render();
}

// ---- Make it yours --------------------------------------------------------------

void Onboarding::buildPersonal()
{
    add(header(QStringLiteral("Make it yours"),
               QStringLiteral("Say “Pellix, my name” anywhere and it’s typed for you. Only your first name is needed; "
                              "the rest are recommended.")));
    personalFields.clear();
    QList<QWidget*> rows;
    for (const OnboardingFlow::Field& field : OnboardingFlow::fields()) {
        BrandLabel* label = Label::row(field.label);
        label->setFixedWidth(92);
        auto* input = new PaddedField(field.placeholder);
        input->setText(personal.value(field.key));
        input->setAccessibleName(field.label + QStringLiteral(". Say Pellix, ") + field.phrase);
        input->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(12);
        line->addWidget(label, 0, Qt::AlignVCenter);
        line->addWidget(input, 1, Qt::AlignVCenter);
        line->addWidget(new TagPill(field.required ? QStringLiteral("Required") : QStringLiteral("Recommended"),
                                    field.required),
                        0, Qt::AlignVCenter);
        rows << row;
        personalFields.append({field.key, input});
    }
    Card* fields = card(rows);
    fields->stack()->stack()->setStackSpacing(8);
    add(fields);
    BrandLabel* error = Label::help(OnboardingFlow::personalError({}));
    error->setRole(Brand::Role::accent);
    error->hide();
    personalError = error;
    add(Label::micro(QStringLiteral("They stay on this computer. Change them any time in Settings.")));
    // Under the page, in view however small the screen and however far the
    // page scrolls: the fields can fill the window's height.
    pin(error);
    addModelLine();

    QPointer<Onboarding> self(this);
    platform::Scheduler::shared().onMain([self] {
        if (!self || self->flow.step != Step::personal || !self->isVisible() || self->personalFields.isEmpty())
            return;
        PaddedField* first = self->personalFields.first().second;
        if (first->window() != self)
            return;
        if (first->width() > 40 && first->height() > 10)
            first->setFocus(Qt::OtherFocusReason);
    });
    footerButtons(nullptr, primary(QStringLiteral("Continue"), [self] {
                      if (self)
                          self->savePersonal();
                  }));
}

void Onboarding::collectPersonal()
{
    if (personalFields.isEmpty())
        return;
    for (const auto& [key, field] : personalFields)
        personal[key] = field->text().trimmed();
    savedPersonal = OnboardingFlow::phrases(personal);
}

void Onboarding::showPersonalError()
{
    if (personalError) {
        personalError->setText(OnboardingFlow::personalError(personal));
        personalError->show();
    }
    for (const auto& [key, field] : personalFields) {
        const QString text = field->text().trimmed();
        const bool fault = (key == QLatin1String("first") && text.isEmpty())
                           || (key == QLatin1String("email") && !text.isEmpty() && !OnboardingFlow::looksLikeEmail(text));
        if (fault) {
            scroll->ensureWidgetVisible(field);
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void Onboarding::savePersonal()
{
    collectPersonal();
    if (!personalComplete()) {
        showPersonalError();
        return;
    }
    next();
}

// ---- Ready ----------------------------------------------------------------------

void Onboarding::buildReady()
{
    add(header(QStringLiteral("You’re set"),
               QStringLiteral("Press your key anywhere and talk. Press it again, and your words appear.")));
    QPointer<Onboarding> self(this);
    QList<QWidget*> rows = {beside(titled(QStringLiteral("Your key"), QStringLiteral("Change it any time in Settings.")),
                                   new Keycaps(hotkey))};
    if (!trusted()) {
        TextButton* turnOn = Buttons::link(QStringLiteral("Turn on"), [self] {
            if (self)
                self->backToTyping();
        });
        turnOn->setTint(Brand::Role::accent);
        rows << beside(titled(QStringLiteral("Typing is off"), QStringLiteral("Your words go to the clipboard for now.")),
                       turnOn);
    }
    add(card(rows));

    QList<QPair<QString, QString>> tries = {
        {QStringLiteral("“Pellix, new paragraph”"), QStringLiteral("Starts a new paragraph.")},
        {QStringLiteral("“Pellix, scratch that”"), QStringLiteral("Removes what it just typed.")},
        {QStringLiteral("“Pellix, what can I say”"), QStringLiteral("Shows every command.")},
    };
    if (!savedPersonal.isEmpty()) {
        QString phrase = savedPersonal.first().phrase;
        QString what = phrase.startsWith(QLatin1String("my ")) ? phrase.mid(3) : phrase;
        tries.prepend({QStringLiteral("“Pellix, ") + phrase + QStringLiteral("”"),
                       QStringLiteral("Types your ") + what + QStringLiteral(".")});
    }
    QList<QWidget*> tryRows;
    for (const auto& [phrase, meaning] : tries)
        tryRows << Stack::tight({Label::row(phrase), new BrandLabel(meaning, Brand::Role::mute, Kit::systemFont(12.5),
                                                                    BrandLabel::Lines::one)},
                                3);
    add(Stack::tight({Label::heading(QStringLiteral("Things to try")), card(tryRows)}, 12));

    auto* usage = new SwitchRow(QStringLiteral("Share anonymous usage counts"),
                                QStringLiteral("Counts that help us improve Pellix. Never your voice or your words."),
                                shareCounts, std::nullopt, false, [self](bool on) {
                                    if (self)
                                        self->shareCounts = on;
                                });
    pin(card({usage}));
    addModelLine();
    footerButtons(nullptr, primary(QStringLiteral("Start dictating"), [self] {
                      if (self)
                          self->next();
                  }));
}
