// "Clear all" in Settings → History on a real desktop, with the pointer and
// the keyboard of a person at the machine: the question, then our password
// prompt checked over PAM (rules of the test's own that accept one
// password). A wrong password is said in the prompt, which stays; the right
// one deletes. An account whose password is locked is told why nothing can
// be deleted instead of being asked for a password that cannot work.
#include "commands/History.h"
#include "platform/OwnerCheck.h"
#include "presentation/Brand.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/HistoryOwnerPrompt.h"
#include "settings_window/SettingsWindow.h"
#include "support/Installed.h"
#include "support/TestSupport.h"
#include "Screenshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "Pointer.h"

using testing_desktop::eventually;
using testing_desktop::keepScreenshot;
using testing_desktop::Pointer;

namespace {

// PAM rules that take "horse" only (pam_exec hands the typed password to a
// script), and a password status program that says what the test wants.
class OwnerRules {
public:
    explicit OwnerRules(const char* status)
    {
        write(QStringLiteral("check.sh"), "#!/bin/sh\nIFS= read -r pw\n[ \"$pw\" = horse ]\n");
        write(QStringLiteral("pellix-test"),
              "auth [success=1 default=ignore] pam_exec.so expose_authtok quiet " + QFile::encodeName(dir.filePath("check.sh"))
                  + "\nauth requisite pam_deny.so\nauth required pam_permit.so\n");
        write(QStringLiteral("status.sh"), "#!/bin/sh\necho \"$(id -un) " + QByteArray(status) + " 2025-05-20 0 99999 7 -1\"\n");
        check = platform::makePamOwnerCheck(QStringLiteral("pellix-test"), dir.path(), dir.filePath("status.sh"));
        installed.emplace(*check);
    }

private:
    void write(const QString& name, const QByteArray& bytes)
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QTemporaryDir dir;
    std::unique_ptr<platform::OwnerCheck> check;
    std::optional<testing_support::Installed<platform::OwnerCheck>> installed;
};

// The pixels drawn in about that colour (text is smoothed at its edges).
int pixelsOf(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor at = image.pixelColor(x, y);
            count += std::abs(at.red() - colour.red()) + std::abs(at.green() - colour.green())
                         + std::abs(at.blue() - colour.blue())
                     < 24;
        }
    return count;
}

class HistoryPromptPointer : public ::testing::Test {
protected:
    HistoryPromptPointer()
    {
        // Three entries in two sittings: the panel counts sittings.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const auto& [minutesAgo, text] : {std::pair{40, "Dear Sam."}, {3, "See you at noon."}, {1, "Bring the map."}})
            History::add({now.addSecs(-60 * minutesAgo), QString::fromLatin1(text), {}, QStringLiteral("Mail"), 2.0,
                          History::Source::take});
        window = std::make_unique<SettingsWindow>(Settings::fallback(), [](const Settings&) {}, [] {}, [] {}, [] {});
        window->showWindow();
        window->show(SettingsWindow::Panel::history);
    }

    static QString screen()
    {
        const QSize size = QGuiApplication::primaryScreen()->size();
        return QString::number(size.width()) + "x" + QString::number(size.height());
    }
    static QDialog* prompt()
    {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QStringLiteral("historyOwnerPrompt") && top->isVisible())
                return static_cast<QDialog*>(top);
        return nullptr;
    }
    static QString status(QDialog* dialog)
    {
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("ownerPromptStatus"));
        return label ? label->text() : QString();
    }
    QMessageBox* question() const
    {
        for (QMessageBox* box : window->findChildren<QMessageBox*>())
            if (box->isVisible() && box->windowHandle() && box->windowHandle()->isExposed())
                return box;
        return nullptr;
    }
    static QPushButton* buttonOf(QMessageBox* box, const QString& title)
    {
        for (QPushButton* button : box->findChildren<QPushButton*>())
            if (button->text() == title)
                return button;
        return nullptr;
    }
    // "Clear all", then "Delete" in the question.
    void clearAllAndDelete()
    {
        // The panel is laid out (and on a small screen the window fitted)
        // once its sittings are made: the button is clicked where it rests.
        // A busy window manager may still move the window as the pointer
        // gets there: clicked again until the question comes.
        QMessageBox* box = nullptr;
        const bool asked = eventually([&] {
            if ((box = question()))
                return true;
            auto* clearAll = window->findChild<QAbstractButton*>(QStringLiteral("historyClearAll"));
            if (!clearAll)
                return false;
            window->scroll->ensureWidgetVisible(clearAll);
            QTest::qWait(50);
            if (clearAll->visibleRegion().boundingRect() != clearAll->rect() || !pointer.click(clearAll))
                return false;
            box = testing_desktop::appear([&] { return question(); }, 3000);
            return box != nullptr;
        }, 60000);
        ASSERT_TRUE(asked && box) << "no question after clicking Clear all";
        EXPECT_EQ(box->text(), QStringLiteral("Delete all 2 sittings?"));
        ASSERT_TRUE(pointer.click(buttonOf(box, QStringLiteral("Delete"))));
    }
    qsizetype entries() const
    {
        std::lock_guard guard(History::lock());
        return History::read().size();
    }

    testing_support::TempSupport support;
    Pointer pointer;
    std::unique_ptr<SettingsWindow> window;
};

} // namespace

TEST_F(HistoryPromptPointer, AWrongPasswordIsSaidAndThePromptStaysForTheRightOne)
{
    OwnerRules rules("P");
    ASSERT_TRUE(pointer.ready());
    ASSERT_NO_FATAL_FAILURE(clearAllAndDelete());
    QDialog* dialog = testing_desktop::appear([] { return prompt(); });
    ASSERT_TRUE(dialog) << "no password prompt";
    ASSERT_TRUE(eventually([&] { return dialog->windowHandle()->isExposed() && dialog->isActiveWindow(); }));
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(dialog->frameGeometry()))
        << "the whole prompt is on the screen";
    keepScreenshot(dialog, "history-prompt-" + screen());

    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("ownerPassword"));
    ASSERT_TRUE(pointer.click(field));
    ASSERT_TRUE(eventually([&] { return field->hasFocus(); }));
    pointer.type("guess");
    ASSERT_TRUE(eventually([&] { return field->text() == QStringLiteral("guess"); }));
    ASSERT_TRUE(pointer.click(dialog->findChild<QWidget*>(QStringLiteral("ownerPromptAllow"))));
    ASSERT_TRUE(eventually([&] { return status(dialog) == HistoryOwnerPrompt::refusedText(); }))
        << status(dialog).toStdString();
    EXPECT_EQ(prompt(), dialog) << "the prompt stays";
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(entries(), 3);
    QTest::qWait(100); // the status line painted
    keepScreenshot(dialog, "history-prompt-wrong-" + screen());
    // Drawn as what went wrong, not in the accent a success is drawn in.
    auto* said = dialog->findChild<BrandLabel*>(QStringLiteral("ownerPromptStatus"));
    ASSERT_TRUE(said);
    const QImage drawn = said->grab().toImage();
    EXPECT_GT(pixelsOf(drawn, Brand::error()), 10);
    EXPECT_EQ(pixelsOf(drawn, Brand::accent()), 0);

    // The field has the keyboard again: the right password and Return.
    ASSERT_TRUE(eventually([&] { return field->isEnabled() && field->hasFocus(); }));
    pointer.type("horse");
    ASSERT_TRUE(eventually([&] { return field->text() == QStringLiteral("horse"); }));
    pointer.press(XK_Return);
    ASSERT_TRUE(eventually([] { return prompt() == nullptr; }));
    ASSERT_TRUE(eventually([] { return !QFile::exists(History::path()); }));
    EXPECT_EQ(entries(), 0);
    EXPECT_TRUE(eventually([&] { return window->historyList == nullptr; })) << "the panel shows its empty state";
}

TEST_F(HistoryPromptPointer, ALockedPasswordIsToldWhyNothingCanBeDeleted)
{
    OwnerRules rules("L");
    ASSERT_TRUE(pointer.ready());
    ASSERT_NO_FATAL_FAILURE(clearAllAndDelete());
    QMessageBox* why = nullptr;
    ASSERT_TRUE(eventually([&] { return (why = question()) && why->text() == QStringLiteral("Nothing was deleted"); }))
        << "no word of why";
    EXPECT_TRUE(why->informativeText().contains(QStringLiteral("locked"))) << why->informativeText().toStdString();
    EXPECT_EQ(prompt(), nullptr) << "no password is asked for that cannot work";
    keepScreenshot(why, "history-locked-" + screen());
    ASSERT_TRUE(pointer.click(buttonOf(why, QStringLiteral("OK"))));
    EXPECT_TRUE(eventually([&] { return question() == nullptr; }));
    EXPECT_EQ(entries(), 3);
}
