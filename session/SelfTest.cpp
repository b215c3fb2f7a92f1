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
// How long the editor may take to come up before the run gives up on it.
constexpr double editorPatience = 10;
// How long the editor may take to quit before it is killed.
constexpr double editorGrace = 2;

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
    step(1.8, [this] { checkFront(1.8); });
}

void SelfTest::checkFront(double waited)
{
    // A slow start of the editor is waited for, within bounds; the rest of
    // the run keeps its spacing from this moment.
    if (!editorReady_ && editor_ && editor_->state() != QProcess::NotRunning && waited < editorPatience) {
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
    // Each step waits its gap after the one before has run, so a paste that
    // keeps the main thread busy can never let a later step overtake it.
    const auto fieldNow = [this] { return QStringLiteral("Field now reads: “") + documentText() + QStringLiteral("”"); };
    chain({
        {0.6, [this] {
             Paste::atCursor(text1);
             ledger_.record(text1);
         }},
        {0.6, [this] {
             record(QStringLiteral("Types into another app"), documentText().contains(u"push the release to Thursday"),
                    QStringLiteral("Nothing arrived in ") + editorName
                        + QStringLiteral(" — the paste isn’t reaching the app."));
         }},
        {0.4, [this] {
             const Ledger::Answer answer = ledger_.resolve();
             if (const auto* refusal = std::get_if<Ledger::Refusal>(&answer)) {
                 record(QStringLiteral("Reads its own text back through Accessibility"), false,
                        QStringLiteral("Refused: ") + refusal->brief());
                 return;
             }
             record(QStringLiteral("Reads its own text back through Accessibility"), true);
             record(QStringLiteral("Locates it exactly"), std::get<Ledger::Target>(answer).text == text1,
                    QStringLiteral("Found text, but not the text it typed."));
         }},
        {0.7, [this] { runner_.run({CommandRunner::Step::run(VoiceCommands::Command::deleteWords(1))}); }},
        {0.3, [this, fieldNow] {
             const QString text = documentText();
             record(QStringLiteral("“Delete last word” removes exactly one word"),
                    !text.contains(u"Thursday.") && text.contains(u"release"), fieldNow());
         }},
        {0.6, [this] {
             runner_.run({CommandRunner::Step::run(
                 VoiceCommands::Command::correct(QStringLiteral("release"), QStringLiteral("launch")))});
         }},
        {0.3, [this, fieldNow] {
             const QString text = documentText();
             record(QStringLiteral("“Correct release to launch” edits text already on screen"),
                    text.contains(u"launch") && !text.contains(u"release"), fieldNow());
         }},
        {0.6, [this] { runner_.run({CommandRunner::Step::run(VoiceCommands::Command::scratchThat())}); }},
        {0.3, [this] {
             const QString text = documentText();
             record(QStringLiteral("“Scratch that” removes everything it typed, and nothing else"),
                    text.trimmed().isEmpty(), QStringLiteral("Document still holds: “") + text + QStringLiteral("”"));
         }},
        {0.6, [this] {
             Paste::atCursor(text2);
             ledger_.entry.reset();
         }},
        {0.5, [this] {
             remembered_ = documentText();
             runner_.run({CommandRunner::Step::run(VoiceCommands::Command::scratchThat())});
         }},
        {0.4, [this] {
             record(QStringLiteral("Refuses to delete text it didn’t type"), documentText() == remembered_,
                    QStringLiteral("It touched text that wasn’t its own. This is the one that must never fail."));
         }},
        {0.1, [this] { closeEditor(); }},
        {0.6, [this] { finish(); }},
    });
}

void SelfTest::chain(QList<std::pair<double, std::function<void()>>> steps)
{
    if (steps.isEmpty())
        return;
    // Named copies, not a structured binding: clang 14 cannot capture one.
    const auto first = steps.takeFirst();
    const std::function<void()> body = first.second;
    step(first.first, [this, body, steps] {
        body();
        chain(steps);
    });
}

QString SelfTest::documentText()
{
    const std::optional<TextContext> context = platform_.context->focusedContext();
    return context ? context->value : QString();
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
