// The text-field program of the desktop tests (TextFieldApp.cpp), driven
// from a test one line at a time while the test's own event loop keeps
// running (it may be fetching our clipboard meanwhile).
#pragma once

#include "foundation/TextContext.h"
#include "support/TestSupport.h"

#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace testing_desktop {

// How long a wait for another program may take before the test gives up.
inline constexpr int kWait = testing_support::kHangMs;

class TextFields {
public:
    TextFields()
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setProcessEnvironment([] {
            auto env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
            return env;
        }());
        process_.start(PELLIX_TEXTFIELD, {});
        const QString ready = line();
        pid = ready.section(' ', 1).toLongLong();
    }
    ~TextFields()
    {
        process_.write("quit\n");
        if (!process_.waitForFinished(3000))
            process_.kill();
    }
    QString ask(const QString& command)
    {
        process_.write(command.toUtf8() + '\n');
        return line();
    }
    struct Field {
        int start = 0;
        int length = 0;
        QString text;
    };
    Field get(const char* field)
    {
        const QStringList words = ask(QStringLiteral("get ") + field).split(' ');
        return {words.value(0).toInt(), words.value(1).toInt(),
                QString::fromUtf8(QByteArray::fromPercentEncoding(words.value(2).toUtf8()))};
    }
    void set(const char* field, const QString& text)
    {
        ask(QStringLiteral("set %1 %2").arg(field, QString::fromLatin1(text.toUtf8().toPercentEncoding())));
    }
    QString clipboard() { return QString::fromUtf8(QByteArray::fromPercentEncoding(ask("clipboard").toUtf8())); }

    qint64 pid = 0;

private:
    // Waits in an event loop woken by the answer itself, not by polling, so
    // the test's own work (such as handing over the clipboard) is never held up.
    QString line()
    {
        if (!process_.canReadLine() && process_.state() != QProcess::NotRunning) {
            QEventLoop loop;
            QTimer::singleShot(kWait, &loop, &QEventLoop::quit);
            QObject::connect(&process_, &QProcess::readyReadStandardOutput, &loop, [&] {
                if (process_.canReadLine())
                    loop.quit();
            });
            QObject::connect(&process_, &QProcess::finished, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (!process_.canReadLine())
            return {};
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    QProcess process_;
};

// Focuses a field and waits until the accessibility bus reports it.
inline platform::ElementPtr focus(TextFields& app, const char* field, const QString& role)
{
    app.ask(QStringLiteral("focus ") + field);
    platform::ElementPtr element;
    // Each answer is read once: asked again, a busy program may not answer in time.
    QString seen;
    const bool found = QTest::qWaitFor(
        [&] {
            element = AXText::focusedElement();
            seen = element && element->pid() == app.pid ? AXText::role(element) : QString();
            return seen == role;
        },
        kWait);
    if (!found && element)
        ADD_FAILURE() << "focused role " << seen.toStdString();
    return found ? element : nullptr;
}

// The focused field once its program has answered the read. A read on the
// main thread waits for an answer only as long as a key press may (tens of
// milliseconds), and an unanswered read knows nothing of the field, not even
// whether it takes a password; a busy machine often keeps a program from
// answering that fast, so the read is made again until it is answered.
inline std::optional<TextContext> answeredContext(TextContextReading& reader)
{
    std::optional<TextContext> context;
    (void)QTest::qWaitFor([&] { return (context = reader.focusedContext()) && context->answered; }, kWait);
    return context;
}

} // namespace testing_desktop
