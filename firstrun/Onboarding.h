// Onboarding: the first-run setup window. Six steps (welcome, terms,
// microphone, typing, personal details, ready) with a sidebar of the steps, a
// page column and a footer of the progress line and the page's buttons. The
// window never writes the settings itself: every result goes back through
// the closures it was made with, and the application object stores it.
//
// The moves between steps and their gates are OnboardingFlow's; this class
// draws a step's page (OnboardingPages.cpp), polls the two grants while
// their page is shown, plays the intro over the welcome page (Intro.h) and
// fetches the speech models in the background, Quick first so the first
// dictation works soon, then Clear; the last two pages say in one line how
// far that has come.
//
// On this desktop "microphone authorised" means the audio server answers and
// has an input, and "trusted for accessibility" means the accessibility bus
// is switched on (platform::Grants). There is no microphone prompt: until the
// user presses "Turn on microphone" a missing input reads as not yet asked,
// afterwards as turned off. Main thread only; timers come from
// platform::Scheduler::shared(), each holding the window weakly.
#pragma once

#include "firstrun/OnboardingFlow.h"
#include "foundation/Settings.h"
#include "platform/AudioInput.h"
#include "platform/Scheduler.h"

#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AgreementPane;
class BrandLabel;
class Card;
class IntroVeil;
class KitStack;
class LevelBar;
class ModelDownloads;
class ModelFetch;
class PaddedField;
class QAbstractButton;
class QHBoxLayout;
class QScrollArea;

class Onboarding : public QWidget {
public:
    using Step = OnboardingFlow::Step;
    using Phrases = QList<Settings::CustomPhrase>;

    Onboarding(int resumeAt, const QString& hotkey, std::function<void(int)> onStep,
               std::function<void(bool)> onPrivacyAnswer, std::function<void(const QString&)> onEmail,
               std::function<void(const Phrases&)> onPersonal, bool agreed, std::function<void()> onAgree,
               std::function<void(bool)> onFinish, QWidget* parent = nullptr);
    ~Onboarding() override;

    static const QList<Step>& steps() { return OnboardingFlow::steps(); }

    // ---- state ----
    OnboardingFlow::Flow flow;
    Step step() const { return flow.step; }
    const QSet<Step>& passed() const { return flow.passed; }
    bool agreed() const { return flow.agreed; }

    KitStack* sidebar;
    KitStack* body;
    // Below the scrolling page, always in view: what decides what is sent.
    KitStack* pinned;
    QScrollArea* scroll;
    QHBoxLayout* buttons;
    BrandLabel* progress;
    QString hotkey;
    platform::TimerPtr trustPoll, micPoll;
    QPointer<LevelBar> levelMeter;
    std::function<void(bool)> onFinish;
    std::function<void(bool)> onPrivacyAnswer;
    // The e-mail address of the personal step, with its phrases.
    std::function<void(const QString&)> onEmail;
    std::function<void(const Phrases&)> onPersonal;
    std::function<void(int)> onStep;
    bool visitedSettings = false;
    std::optional<double> checkingUntil; // scheduler uptime
    platform::TimerPtr checkTimer;
    bool shareCounts;
    QMap<QString, QString> personal;
    QList<QPair<QString, PaddedField*>> personalFields;
    Phrases savedPersonal;
    QPointer<IntroVeil> introView;
    QPointer<BrandLabel> personalError;
    std::function<void()> onAgree;
    QPointer<QAbstractButton> agreeButton;
    QPointer<AgreementPane> agreementPane;
    // "Turn on microphone" was pressed in this window.
    bool askedMicrophone = false;
    // "Open System Settings" found no settings program for the typing step.
    bool noSettingsProgram = false;

    // Seams, the real thing unless a test replaces them.
    std::function<void()> quit;
    std::function<void()> relaunch;
    std::function<bool(const QString& address)> openPage;
    std::function<std::unique_ptr<platform::AudioInput>()> levelInput;

    // ---- operations ----
    void render();
    void go(Step target);
    void next();
    void back();
    void finish();
    void appBecameActive();
    void footerButtons(QAbstractButton* quiet, QAbstractButton* primary);
    Card* card(const QList<QWidget*>& views);
    static QWidget* state(bool on);
    void add(QWidget* view);
    // Keeps a view under the page, in view however far the page scrolls.
    void pin(QWidget* view);
    // Appends a view to a stack at its full width (the tour uses it too).
    static void add(KitStack* stack, QWidget* view);
    void startModelDownload();
    static ModelDownloads& backgroundModel();
    // Quick, then Clear, over backgroundModel().
    static ModelFetch& backgroundFetch();
    // The line about the models on the personal and ready pages, kept up to
    // date while the page shows.
    QPointer<BrandLabel> modelLine;

    // The shortcut's label and the step's number as shown ("Step 4 of 6 · ...").
    QString progressText() const;
    // Done marks of the sidebar: passed, or the grant given for the two permissions.
    bool doneInSidebar(Step s) const;

    // ---- page actions ----
    void agreeToTerms();
    void quitApp() { quit(); }
    void askMicrophone();
    void openMicrophoneSettings();
    void openAccessibilitySettings();
    void restart() { relaunch(); }
    void savePersonal();
    void collectPersonal();
    bool personalComplete() const { return OnboardingFlow::personalComplete(personal); }
    void showPersonalError();
    void backToTyping() { go(Step::typing); }

    enum class Microphone { authorised, denied, notAsked };
    Microphone microphoneStatus() const;
    static bool trusted();

    // ---- intro ----
    void playIntro(QWidget* over);
    void endIntro(bool fast);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildWelcome();
    void buildTerms();
    void buildMicrophone();
    void buildTyping();
    void buildPersonal();
    void buildReady();
    // A title over a help line, a row's title with its help, and such a row
    // beside a view.
    QWidget* header(const QString& title, const QString& help);
    static QWidget* titled(const QString& title, const QString& help);
    static QWidget* beside(QWidget* left, QWidget* right);
    void renderLater();
    // Reports the personal step's answers: the e-mail address, then the phrases.
    void handOverPersonal();
    void addModelLine();
    std::shared_ptr<void> modelWatch_;

    // Sizes the window and places its parts for a content size: 780 × 620,
    // or less on a screen too small for it.
    void layOut(const QSize& size);

    QWidget* content_;
    QWidget* side_ = nullptr;
    QWidget* column_ = nullptr;
    QWidget* separator_ = nullptr;
    QWidget* footer_ = nullptr;
    bool closing_ = false;
};
