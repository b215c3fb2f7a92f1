// The real question boxes: the answer each way of ending one gives, as a
// sheet on a shown window and as an application-modal box, read while the
// box still exists.
#include "KitTesting.h"

#include "presentation/kit/Dialogs.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

using namespace kittest;

namespace {

enum class End { keepOn, turnOff, escape, close };

// Ends a shown box the way a person would.
void end(QMessageBox* box, End how)
{
    switch (how) {
    case End::keepOn:
    case End::turnOff: {
        const QString title = how == End::keepOn ? QStringLiteral("Keep On") : QStringLiteral("Turn Off");
        for (QAbstractButton* button : box->buttons())
            if (button->text() == title)
                QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    case End::escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
    case End::close:
        box->close();
        break;
    }
}

QMessageBox* openBox(QWidget* in)
{
    if (in)
        return in->findChild<QMessageBox*>();
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

} // namespace

TEST_F(KitTest, AlertAnswersAreReadWhileTheBoxStillExists)
{
    const struct {
        End how;
        int answer;
    } cases[] = {{End::keepOn, 0}, {End::turnOff, 1}, {End::escape, -1}, {End::close, -1}};
    for (const bool sheet : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (sheet ? "sheet " : "modal ") << int(c.how));
            QWidget window;
            auto* from = new QWidget(&window);
            if (sheet) {
                window.show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            }
            QPointer<QMessageBox> box;
            int answer = -2;
            bool boxAlive = false;
            // The modal box blocks in its own loop: it is answered from there.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                if (box || !(box = openBox(sheet ? &window : nullptr)) || !box->isVisible())
                    return;
                poll.stop();
                end(box, c.how);
            });
            poll.start(10);
            Kit::Alerts::shared().ask({QStringLiteral("Turn off bird?"), QStringLiteral("Loss."),
                                       {QStringLiteral("Keep On"), QStringLiteral("Turn Off")}},
                                      from, [&](int button) {
                                          answer = button;
                                          boxAlive = !box.isNull();
                                      });
            EXPECT_TRUE(eventually([&] { return answer != -2; }));
            EXPECT_EQ(answer, c.answer);
            EXPECT_TRUE(boxAlive);
            EXPECT_TRUE(eventually([&] { return box.isNull(); })); // deleted once closed
        }
    }
}
