// ApiCrowd: the hostile program pellix-api-crowd (tests/interfaces/crowd),
// run beside a test: a process of its own holding `count` connections to the
// local interface, as many as it can.
//
//   testing_support::ApiCrowd crowd(PELLIX_API_CROWD, port, 300, "upload", "token");
//   ASSERT_TRUE(crowd.atFill());   // all opened, and the server turning some away
//   ... the test's own requests ...
//   EXPECT_TRUE(crowd.running());  // it kept at it all along
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>

namespace testing_support {

class ApiCrowd {
public:
    // processes: that many side by side, each holding `count`; descriptors:
    // files each opens first, so that its sockets sit past them.
    ApiCrowd(const QString& program, quint16 port, int count, const QString& mode, const QString& token = {},
             int processes = 1, int descriptors = 0)
        : count_(count)
    {
        process_.start(program, {QString::number(port), QString::number(count), mode, token,
                                 QString::number(processes), QString::number(descriptors)});
        process_.waitForStarted();
    }
    ~ApiCrowd()
    {
        process_.kill();
        process_.waitForFinished();
    }
    ApiCrowd(const ApiCrowd&) = delete;
    ApiCrowd& operator=(const ApiCrowd&) = delete;

    // Waits until every connection (of one of its processes) was opened and
    // the server has closed or answered at least one; the main thread's
    // events run meanwhile.
    bool atFill()
    {
        for (QDeadlineTimer patience(120000); !patience.hasExpired() && running();) {
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            process_.waitForReadyRead(5);
            said_ += process_.readAllStandardOutput();
            // The last whole line: "opened=N turned=M".
            const qsizetype end = said_.lastIndexOf('\n');
            const QList<QByteArray> counts = said_.left(end).mid(said_.lastIndexOf('\n', end - 1) + 1).split(' ');
            if (counts.size() == 2 && counts[0].mid(7).toInt() >= count_ && counts[1].mid(7).toInt() > 0)
                return true;
        }
        return false;
    }
    bool running() const { return process_.state() == QProcess::Running; }
    // What it printed last, for a failure's message.
    std::string said() const { return said_.right(200).toStdString(); }

private:
    QProcess process_;
    int count_ = 0;
    QByteArray said_;
};

} // namespace testing_support
