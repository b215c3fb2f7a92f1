// mousepad, Debian's GTK 3 editor, on a document of its own: a GTK program
// beside ours on the accessibility bus, as on every real desktop. What it
// holds is read over that bus.
#pragma once

#include "Eventually.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>
#include <optional>

namespace testing_desktop {

class GtkEditor {
public:
    // Opens a document holding text (empty by default).
    explicit GtkEditor(const QString& text = {})
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("mousepad"));
        if (program.isEmpty() || !dir_.isValid())
            return;
        path_ = dir_.filePath(QStringLiteral("letter.txt"));
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) != text.toUtf8().size())
            return;
        file.close();
        auto env = QProcessEnvironment::systemEnvironment();
        // No settings daemon on a test desktop.
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start(program, {path_});
        if (!process_.waitForStarted(30000))
            return;
        pid = process_.processId();
        eventually([this] {
            window_ = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                               QString::number(pid)})
                          .value_or(QString())
                          .section(QLatin1Char('\n'), 0, 0);
            return !window_.isEmpty();
        });
    }
    ~GtkEditor()
    {
        resume();
        process_.kill();
        process_.waitForFinished(3000);
    }
    GtkEditor(const GtkEditor&) = delete;
    GtkEditor& operator=(const GtkEditor&) = delete;

    bool ready() const { return !window_.isEmpty(); }
    QString window() const { return window_; }

    // Brings its window to the front with the keyboard focus in the document
    // (through the window manager where one runs).
    bool activate()
    {
        return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window_}).has_value()
            || xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window_}).has_value();
    }
    bool type(const QString& text)
    {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), text}).has_value();
    }
    bool key(const QString& chord) { return xdotool({QStringLiteral("key"), chord}).has_value(); }
    // What the document holds, read over the accessibility bus as a screen
    // reader reads it: no key is pressed, so nothing the program is sent
    // meanwhile (our paste among them) meets a chord of the test's. Empty
    // while the editor does not answer.
    QString text()
    {
        const QDeadlineTimer patience(3000);
        do {
            QProcess reader;
            reader.start(QStringLiteral(PELLIX_ACCESSIBLE_FIND), {QString::number(pid), QStringLiteral("--document")});
            if (!reader.waitForFinished(10000)) {
                reader.kill();
                reader.waitForFinished();
                return {};
            }
            if (reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0)
                return QString::fromUtf8(reader.readAllStandardOutput());
            QTest::qWait(50);
        } while (!patience.hasExpired());
        return {};
    }
    // A program that stops answering, and again.
    void hang() { ::kill(pid_t(pid), SIGSTOP); }
    void resume() { ::kill(pid_t(pid), SIGCONT); }
    // Killed as it is, stopped or not.
    void kill()
    {
        process_.kill();
        process_.waitForFinished(3000);
    }

    qint64 pid = 0;

private:
    static std::optional<QString> xdotool(const QStringList& arguments)
    {
        QProcess run;
        run.start(QStringLiteral("xdotool"), arguments);
        if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir dir_;
    QString path_;
    QString window_;
    QProcess process_;
};

} // namespace testing_desktop
