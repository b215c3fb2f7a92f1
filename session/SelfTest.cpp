#include "session/SelfTest.h"

#include "foundation/Paste.h"
#include "foundation/Paths.h"
#include "platform/Files.h"
#include "platform/Grants.h"
#include "presentation/Brand.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/WindowRoom.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QScrollArea>

namespace {

const QString text1 = QStringLiteral("Let's push the release to Thursday. ");
const QString text2 = QStringLiteral("Words Pellix must never delete.");
const QString editorName = QStringLiteral("Test Editor");
// How long the editor may take to come up in front before the run gives up
// on it: long, for a computer with every core busy.
constexpr double editorPatience = 20;
// How long the editor may take to quit before it is killed.
constexpr double editorGrace = 2;
// How often a check looks again for what it waits for.
constexpr double kPoll = 0.1;
// How long typed words or an edit may take to show in the field: long, for
// a computer with every core busy. A run that works never waits it out.
constexpr double kArrival = 20;
// How long the field is watched for a change after a refused "scratch that".
constexpr double kRefusalWatch = 1;
// How long a paste the editor was too busy to take waits before it is tried again.
constexpr double kRetry = 0.3;

QLabel* label(const QString& text, int pixels, QFont::Weight weight, const QColor& colour)
{
    auto* l = new QLabel(text);
    QFont font = l->font();
    font.setPixelSize(pixels);
    font.setWeight(weight);
    l->setFont(font);
    l->setWordWrap(true);
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

void paint(QLabel* l, const QColor& colour)
{
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
}

} // namespace

SelfTest::SelfTest(platform::Scheduler& scheduler)
    : editorProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/pellix-test-editor")),
      scheduler_(scheduler),
      window_(std::make_unique<QWidget>()),
      platform_(Platform::make()),
      ledger_(platform_.context),
      runner_(ledger_, feedback_, platform_, scheduler),
      self_(std::make_shared<SelfTest*>(this))
{
    window_->setWindowTitle(QStringLiteral("Pellix Self-Test"));
    window_->setAutoFillBackground(true);
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, Brand::bg());
    window_->setPalette(palette);

    auto* stack = new QVBoxLayout(window_.get());
    stack->setContentsMargins(26, 26, 26, 26);
    stack->setSpacing(16);
    stack->addWidget(label(QStringLiteral("Does it actually type, and actually take it back?"), 20, QFont::DemiBold,
                           Brand::ink()));
    // The checks type into an editor of their own, never into this window.
    stack->addWidget(label(QStringLiteral("This opens a Test Editor window and types into it using the same path "
                                          "your dictation takes, then deletes it the same way “scratch that” does. "
                                          "Don’t touch anything while it runs."),
                           12, QFont::Normal, Brand::mute()));
    runButton_ = new FilledButton(QStringLiteral("Run the test"), [this] { run(); });
    stack->addWidget(runButton_, 0, Qt::AlignLeft);
    summary_ = label(QString(), 15, QFont::DemiBold, Brand::ink());
    stack->addWidget(summary_);
    // The rows scroll inside the window, so however many fail and however
    // long their details, none is drawn over another or off the screen.
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* pageStack = new QVBoxLayout(page);
    pageStack->setContentsMargins(0, 0, 0, 0);
    pageStack->setSpacing(0);
    results_ = new QVBoxLayout;
    results_->setSpacing(6);
    pageStack->addLayout(results_);
    pageStack->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBar(new BrandScroller);
    scroll->setWidget(page);
    scroll->viewport()->setAutoFillBackground(false);
    stack->addWidget(scroll, 1);

    window_->setFixedSize(WindowRoom::fitted(window_.get(), QSize(560, 520)));
    WindowRoom::keepOnScreen(window_.get(), [this](const QSize& fits) { window_->setFixedSize(fits); });
}

SelfTest::~SelfTest()
{
    *self_ = nullptr;
    closeEditor();
}

void SelfTest::showWindow()
{
    present(!placed_);
}

void SelfTest::present(bool centre)
{
    if (centre) {
        // Centred on the screen, not at its corner, whenever it comes back
        // after a run.
        placed_ = true;
        WindowRoom::centre(window_.get());
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SelfTest::runAutomatically()
{
    const std::weak_ptr<SelfTest*> weak = self_;
    scheduler_.after(0.6, [weak] {
        if (const auto self = weak.lock(); self && *self)
            (*self)->run();
    });
}

void SelfTest::step(double seconds, std::function<void()> body)
{
    const std::weak_ptr<SelfTest*> weak = self_;
    const int id = runId_;
    scheduler_.after(seconds, [weak, id, body = std::move(body)] {
        const auto self = weak.lock();
        if (self && *self && (*self)->running_ && (*self)->runId_ == id)
            body();
    });
}

void SelfTest::run()
{
    if (running_)
        return;
    running_ = true;
    ++runId_;
    rows_.clear();
    while (QLayoutItem* item = results_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    passed_ = failed_ = 0;
    summary_->setText(QStringLiteral("Running…"));
    paint(summary_, Brand::mute());
    ledger_.entry.reset();
    ledger_.freshness = 90;
    // Out of the way, so the editor holds the focus.
    window_->hide();
    begin();
}

void SelfTest::begin()
{
    step(0.5, [this] {
        closeEditor();
        editorReady_ = false;
        editor_ = std::make_unique<QProcess>();
        editor_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(editor_.get(), &QProcess::readyReadStandardOutput, window_.get(), [this] {
            if (editor_ && editor_->readAllStandardOutput().contains("ready"))
                editorReady_ = true;
        });
        editor_->start(editorProgram, {});
    });
    step(0.8, [this] { checkFront(0.8); });
}

void SelfTest::checkFront(double waited)
{
    // A slow start of the editor, and a window manager slow to bring it to
    // the front, are waited for within bounds.
    const bool started = editor_ && editor_->state() != QProcess::NotRunning;
    const auto inFront = [this] {
        const std::optional<AppRef> front = platform_.context->frontmostApp();
        return front && editor_->state() == QProcess::Running && front->id == editor_->processId();
    };
    if (started && !(editorReady_ && inFront()) && waited < editorPatience) {
        step(0.2, [this, waited] { checkFront(waited + 0.2); });
        return;
    }
    if (!editor_ || editor_->state() == QProcess::NotRunning) {
        // Blaming the app in front would send the user after the wrong fault.
        record(editorName + QStringLiteral(" is in front and ready"), false,
               editorName + QStringLiteral(" could not be started (") + editorProgram
                   + QStringLiteral("). Reinstall Pellix to bring it back. Stopped the run."));
        finish();
        return;
    }
    const std::optional<AppRef> front = platform_.context->frontmostApp();
    const bool ours = front && editor_ && editor_->state() == QProcess::Running && front->id == editor_->processId();
    if (!ours) {
        record(editorName + QStringLiteral(" is in front and ready"), false,
               QStringLiteral("The app in front is ") + (front ? front->name : QStringLiteral("nothing"))
                   + QStringLiteral(", so a paste would land there instead. Stopped the run."));
        finish();
        return;
    }
    record(editorName + QStringLiteral(" is in front and ready"), true);
    record(QStringLiteral("Microphone permission granted"), platform::Grants::shared().microphoneAuthorised(),
           QStringLiteral("Pellix is recording silence. Without this it will never transcribe a word, and it won't "
                          "look broken while it fails."));
    record(QStringLiteral("Accessibility granted"), platform::Grants::shared().accessibilityTrusted(),
           QStringLiteral("Pellix can’t type. Everything below will fail."));
    afterFront();
}

void SelfTest::afterFront()
{
    // Each check waits for what it looks for (the words in the field, the
    // command carried out) rather than for a fixed time, so a busy computer
    // slows the run down but never fails it; a check fails only when what
    // it looks for has not come within a generous bound.
    sequence({
        [this](Next next) { pasteAndAwait(text1, true, std::move(next)); },
        [this](Next next) {
            record(QStringLiteral("Types into another app"), arrived_,
                   QStringLiteral("Nothing arrived in ") + editorName
                       + QStringLiteral(" — the paste isn’t reaching the app."));
            next();
        },
        // The field as the editor last told it, once it has answered: a
        // busy editor may not answer the first time it is asked.
        [this](Next next) {
            await([this] { return fieldText().has_value(); }, kArrival, [this, next](bool) {
                const Ledger::Answer answer = ledger_.resolve(lastContext_);
                if (const auto* refusal = std::get_if<Ledger::Refusal>(&answer)) {
                    record(QStringLiteral("Reads its own text back through Accessibility"), false,
                           QStringLiteral("Refused: ") + refusal->brief());
                } else {
                    record(QStringLiteral("Reads its own text back through Accessibility"), true);
                    record(QStringLiteral("Locates it exactly"), std::get<Ledger::Target>(answer).text == text1,
                           QStringLiteral("Found text, but not the text it typed."));
                }
                next();
            });
        },
        [this](Next next) {
            command(VoiceCommands::Command::deleteWords(1),
                    [this] {
                        const std::optional<QString> text = fieldText();
                        return text && !text->contains(u"Thursday.") && text->contains(u"release");
                    },
                    [this, next](bool done) {
                        record(QStringLiteral("“Delete last word” removes exactly one word"), done, seen(QStringLiteral("Field now reads")));
                        next();
                    });
        },
        [this](Next next) {
            command(VoiceCommands::Command::correct(QStringLiteral("release"), QStringLiteral("launch")),
                    [this] {
                        const std::optional<QString> text = fieldText();
                        return text && text->contains(u"launch") && !text->contains(u"release");
                    },
                    [this, next](bool done) {
                        record(QStringLiteral("“Correct release to launch” edits text already on screen"), done,
                               seen(QStringLiteral("Field now reads")));
                        next();
                    });
        },
        [this](Next next) {
            command(VoiceCommands::Command::scratchThat(),
                    [this] {
                        const std::optional<QString> text = fieldText();
                        return text && text->trimmed().isEmpty();
                    },
                    [this, next](bool done) {
                        record(QStringLiteral("“Scratch that” removes everything it typed, and nothing else"), done,
                               seen(QStringLiteral("Document still holds")));
                        next();
                    });
        },
        // Words the program did not type (the ledger forgets them) must
        // survive "scratch that"; they are in the field before it is read.
        [this](Next next) { pasteAndAwait(text2, false, std::move(next)); },
        [this](Next next) {
            remembered_ = lastRead_;
            runner_.run({CommandRunner::Step::run(VoiceCommands::Command::scratchThat())});
            await([this] { return !runner_.busy(); }, kArrival, [next](bool) { next(); });
        },
        [this](Next next) { watchUnchanged(kRefusalWatch, std::move(next)); },
        [this](Next next) {
            // Without the words to keep in the field there is nothing the
            // refusal could have kept: said so, never passed or blamed.
            if (!arrived_)
                record(QStringLiteral("Refuses to delete text it didn’t type"), false,
                       QStringLiteral("Nothing arrived in ") + editorName
                           + QStringLiteral(" to test it with — the paste isn’t reaching the app."));
            else
                record(QStringLiteral("Refuses to delete text it didn’t type"), !changed_,
                       QStringLiteral("It touched text that wasn’t its own. This is the one that must never fail."));
            closeEditor();
            next();
        },
        [this](Next) { step(0.6, [this] { finish(); }); },
    });
}

void SelfTest::sequence(QList<Stage> stages)
{
    if (stages.isEmpty())
        return;
    const Stage first = stages.takeFirst();
    first([this, stages] { sequence(stages); });
}

void SelfTest::await(std::function<bool()> until, double bound, std::function<void(bool)> then, double waited)
{
    if (until()) {
        then(true);
        return;
    }
    if (waited >= bound) {
        then(false);
        return;
    }
    step(kPoll, [this, until = std::move(until), bound, then = std::move(then), waited] {
        await(until, bound, then, waited + kPoll);
    });
}


void SelfTest::pasteAndAwait(const QString& text, bool ours, Next next, double waited)
{
    const PasteOutcome outcome = Paste::atCursor(text);
    // A busy editor may not say in time what its field is: nothing was typed
    // then, so asking again types the words once.
    const bool retry = outcome == PasteOutcome::unanswered;
    if (retry && waited < kArrival) {
        step(kRetry, [this, text, ours, next, waited] { pasteAndAwait(text, ours, next, waited + kRetry); });
        return;
    }
    if (ours)
        ledger_.record(text);
    else
        ledger_.entry.reset();
    // Nothing went to the editor: there is nothing to wait for.
    const double bound = outcome == PasteOutcome::pasted ? kArrival : 0;
    await(
        [this, text] {
            const std::optional<QString> now = fieldText();
            return now && now->contains(text.trimmed());
        },
        bound, [this, next](bool seen) {
            arrived_ = seen;
            next();
        });
}

void SelfTest::command(const VoiceCommands::Command& command, std::function<bool()> done,
                       std::function<void(bool)> then)
{
    runner_.run({CommandRunner::Step::run(command)});
    // The runner tells when it has carried the command out; what it did
    // may reach the field a moment later.
    await([this, done] { return !runner_.busy() && done(); }, kArrival, std::move(then));
}

void SelfTest::watchUnchanged(double seconds, Next next)
{
    changed_ = false;
    // Any change seen while watching fails the check.
    await(
        [this] {
            const std::optional<QString> now = fieldText();
            if (now && *now != remembered_)
                changed_ = true;
            return changed_;
        },
        seconds, [next](bool) { next(); });
}

std::optional<QString> SelfTest::fieldText()
{
    // Until the editor has fetched pasted text it answers no accessibility
    // call: asking it then would hold both programs.
    if (!editor_ || Paste::owedBy(editor_->processId()) || Paste::awaitingTarget())
        return std::nullopt;
    const std::optional<TextContext> context = platform_.context->focusedContext();
    // Only an answer from the editor itself tells what its field holds.
    if (!context || !context->answered || context->app.id != editor_->processId()) {
        lastAnswered_ = false;
        lastContext_.reset();
        return std::nullopt;
    }
    lastAnswered_ = true;
    lastRead_ = context->value;
    lastContext_ = context;
    return context->value;
}

QString SelfTest::seen(const QString& lead) const
{
    if (!lastAnswered_)
        return editorName + QStringLiteral(" did not answer when its field was read.");
    return lead + QStringLiteral(": “") + lastRead_ + QStringLiteral("”");
}

void SelfTest::record(const QString& name, bool passed, const QString& detail)
{
    (passed ? passed_ : failed_) += 1;
    rows_.append({passed, name, passed ? QString() : detail});

    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel* tag = label(passed ? QStringLiteral("PASS") : QStringLiteral("FAIL"), 11, QFont::DemiBold,
                        passed ? Brand::accent() : Brand::ink());
    tag->setWordWrap(false);
    tag->setFixedWidth(40);
    line->addWidget(tag, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(label(name, 13, QFont::Normal, Brand::ink()));
    if (!passed && !detail.isEmpty())
        texts->addWidget(label(detail, 12, QFont::Normal, Brand::mute()));
    line->addLayout(texts, 1);
    results_->addWidget(row);
}

QString SelfTest::report() const
{
    QStringList lines;
    for (const Row& row : rows_) {
        QString line = (row.passed ? QStringLiteral("PASS") : QStringLiteral("FAIL")).leftJustified(6, u' ') + row.name;
        if (!row.detail.isEmpty())
            line += QStringLiteral(" — ") + row.detail;
        lines << line;
    }
    return lines.join(u'\n');
}

void SelfTest::finish()
{
    running_ = false;
    closeEditor();
    QString summary;
    if (failed_ != 0) {
        summary = QString::number(failed_) + QStringLiteral(" of ") + QString::number(passed_ + failed_)
                  + QStringLiteral(" failed.");
        paint(summary_, Brand::ink());
    } else {
        summary = QStringLiteral("All ") + QString::number(passed_)
                  + QStringLiteral(" passed. Typing, reading back and deleting all work here.");
        paint(summary_, Brand::accent());
    }
    summary_->setText(summary);
    results_->addWidget(label(QStringLiteral("This covers everything after the words exist. The microphone and the "
                                             "speech model still need a real voice — say something and check the "
                                             "History panel."),
                              11, QFont::Normal, Brand::mute()));
    // However the run ended, its result is shown: the window was hidden
    // for the editor.
    present(true);

    const QString text = summary + u'\n' + report();
    platform::files::writeAtomically(QDir(Paths::support()).filePath(QStringLiteral("selftest.txt")), text.toUtf8());
    if (onFinished)
        onFinished(text);
}

void SelfTest::closeEditor()
{
    if (!editor_)
        return;
    QObject::disconnect(editor_.get(), nullptr, window_.get(), nullptr);
    // Asked to quit, the editor goes in its own time: nothing here waits for
    // it. One still running after two seconds is killed.
    QProcess* editor = editor_.release();
    // Whatever is left of it goes with the program at the latest.
    editor->setParent(QCoreApplication::instance());
    if (editor->state() == QProcess::NotRunning) {
        editor->deleteLater();
        return;
    }
    QObject::connect(editor, &QProcess::finished, editor, &QObject::deleteLater);
    editor->terminate();
    QPointer<QProcess> closing(editor);
    scheduler_.after(editorGrace, [closing] {
        if (closing && closing->state() != QProcess::NotRunning)
            closing->kill();
    });
}
