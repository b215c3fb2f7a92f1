// SelfTest: checks that dictated words reach another program and can be
// taken back, along the road dictation itself takes (the paste at the
// cursor, the undo ledger, the command runner), inside a plain editor of
// our own ("pellix-test-editor", installed beside the program) that the
// test starts and closes again, so no document of the user's is touched.
// The microphone and the speech model are not exercised; only the
// microphone permission is looked at.
//
// Each check is shown in the window, written to "selftest.txt" in the
// support folder and handed to onFinished. Main thread only.
#pragma once

#include "commands/CommandRunner.h"
#include "commands/Ledger.h"
#include "foundation/Platform.h"
#include "platform/Scheduler.h"
#include "presentation/Feedback.h"

#include <QLabel>
#include <QProcess>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>

class FilledButton;

class SelfTest {
public:
    struct Row {
        bool passed = false;
        QString name;
        QString detail;  // failures only
    };

    explicit SelfTest(platform::Scheduler& scheduler = platform::Scheduler::shared());
    ~SelfTest();
    SelfTest(const SelfTest&) = delete;
    SelfTest& operator=(const SelfTest&) = delete;

    QWidget* window() { return window_.get(); }
    void showWindow();
    // Starts a run; does nothing while one is under way.
    void run();
    // run() 0.6 seconds from now.
    void runAutomatically();
    bool running() const { return running_; }
    int passed() const { return passed_; }
    int failed() const { return failed_; }
    // One line per recorded check: "PASS  name" or "FAIL  name — detail".
    QString report() const;
    // The editor the checks type into (tests point it elsewhere).
    QString editorProgram;

    std::function<void(const QString& report)> onFinished;

private:
    // Runs body `seconds` from now, unless the run that scheduled it has ended.
    void step(double seconds, std::function<void()> body);
    void begin();
    void checkFront(double waited);
    void afterFront();
    using Next = std::function<void()>;
    // One stage of a run: does its part, then calls next.
    using Stage = std::function<void(Next next)>;
    void sequence(QList<Stage> stages);
    // Looks every kPoll seconds until `until` holds, then calls then(true);
    // then(false) once `bound` seconds have gone by without it.
    void await(std::function<bool()> until, double bound, std::function<void(bool)> then, double waited = 0);
    // Pastes the text as dictation does (recorded in the ledger when ours)
    // and waits until the field shows it; arrived_ tells whether it did.
    // A paste the editor was too busy to take is tried again within the bound.
    void pasteAndAwait(const QString& text, bool ours, Next next, double waited = 0);
    // Runs a spoken command and waits until the runner is done and `done` holds.
    void command(const VoiceCommands::Command& command, std::function<bool()> done, std::function<void(bool)> then);
    // Watches the field for a change from remembered_; changed_ tells.
    void watchUnchanged(double seconds, Next next);
    // The editor's field as read now; none while it cannot be asked or did not answer.
    std::optional<QString> fieldText();
    // What the field was last seen to hold, for a failure's detail.
    QString seen(const QString& lead) const;
    void record(const QString& name, bool passed, const QString& detail = {});
    void finish();
    // Shows the window in front, centred when asked.
    void present(bool centre);
    void closeEditor();

    platform::Scheduler& scheduler_;
    std::unique_ptr<QWidget> window_;
    bool placed_ = false;
    QVBoxLayout* results_ = nullptr;
    QLabel* summary_ = nullptr;
    FilledButton* runButton_ = nullptr;
    Platform platform_;
    Ledger ledger_;
    Feedback feedback_;
    CommandRunner runner_;
    std::unique_ptr<QProcess> editor_;
    bool editorReady_ = false;
    QList<Row> rows_;
    int passed_ = 0;
    int failed_ = 0;
    bool running_ = false;
    int runId_ = 0;
    QString remembered_;
    QString lastRead_;
    std::optional<TextContext> lastContext_;
    bool lastAnswered_ = true;
    bool arrived_ = false;
    bool changed_ = false;
    std::shared_ptr<SelfTest*> self_;
};
