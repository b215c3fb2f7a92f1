// The Automations panel: the port rule, the endpoint table, curl lines and
// the token's form as tables; then the panel offscreen, where the token is
// never in a widget and reaches the clipboard only marked as a secret.
#include "platform/FakeKeyOrigin.h"
#include "platform/FakeScheduler.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/FakeDialogs.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/Switches.h"
#include "settings_window/Automations.h"
#include "settings_window/SettingsWindow.h"
#include "support/Installed.h"
#include "support/TestSupport.h"
#include "WindowProbe.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QLabel>
#include <QMimeData>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

TEST(Automations, PortRule)
{
    struct Case {
        const char* text;
        std::optional<int> port;
    } cases[] = {
        {"1024", 1024},     {"65535", 65535},   {"1023", std::nullopt}, {"65536", std::nullopt},
        {"0", std::nullopt}, {"8080abc", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
        {"+2000", 2000},    {" \t3000  ", 3000}, {"-2000", std::nullopt}, {"20 00", std::nullopt},
        {"99999999999999999999999", std::nullopt}, {"0x2000", std::nullopt}, {"٣٠٠٠", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Automations::port(c.text), c.port) << c.text;
}

TEST(Automations, EndpointsAndTheirCommandLines)
{
    struct Row {
        const char* method;
        const char* path;
        const char* command;
    } rows[] = {
        {"GET", "/health", R"(curl -H "Authorization: Bearer <token>" http://127.0.0.1:8756/health)"},
        {"GET", "/history", R"(curl -H "Authorization: Bearer <token>" http://127.0.0.1:8756/history)"},
        {"POST", "/dictate", R"(curl -H "Authorization: Bearer <token>" -X POST http://127.0.0.1:8756/dictate)"},
        {"POST", "/listen", R"(curl -H "Authorization: Bearer <token>" -X POST http://127.0.0.1:8756/listen)"},
        {"POST", "/transcribe", R"(curl -H "Authorization: Bearer <token>" -X POST http://127.0.0.1:8756/transcribe)"},
    };
    const auto& endpoints = Automations::endpoints();
    ASSERT_EQ(endpoints.size(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(endpoints[i].method, QString(rows[i].method));
        EXPECT_EQ(endpoints[i].path, QString(rows[i].path));
        EXPECT_EQ(Automations::commandLine(endpoints[i], 8756), QString(rows[i].command));
    }
    EXPECT_EQ(Automations::commandLine(endpoints[0], 1024), R"(curl -H "Authorization: Bearer <token>" http://127.0.0.1:1024/health)");
}

TEST(Automations, TokensAreUpperCaseUuids)
{
    static const QRegularExpression form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    const QString a = Automations::newToken();
    const QString b = Automations::newToken();
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(form.match(b).hasMatch());
    EXPECT_NE(a, b);
    EXPECT_EQ(Automations::hiddenToken(), "••••••••••••••••");

    std::unique_ptr<QMimeData> data(Automations::secretData(a));
    EXPECT_EQ(data->text(), a);
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
}

namespace {

class AutomationsPanel : public ::testing::Test {
protected:
    AutomationsPanel()
    {
        start = Settings::fallback();
        start.api.token = "5E1D0A4C-1111-4222-8333-944455556666";
        window = std::make_unique<SettingsWindow>(
            start, [this](const Settings& copy) { saved.push_back(copy); }, [] {}, [] {}, [] {});
        window->openAddress = [this](const QString& address) {
            opened << address;
            return true;
        };
        window->show(SettingsWindow::Panel::automations);
        window->showWindow();
        settle();
    }
    ~AutomationsPanel() override
    {
        window.reset();
    }
    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    template <typename T>
    QList<T*> shown() const
    {
        return window_probe::shown<T>(window.get());
    }
    QList<QAbstractButton*> buttons(const QString& text) const { return window_probe::buttons(window.get(), text); }
    bool says(const QString& text) const { return window_probe::says(window.get(), text); }
    PaddedField* portField() const
    {
        for (PaddedField* field : shown<PaddedField>())
            if (field->accessibleName() == "Port")
                return field;
        return nullptr;
    }
    // Every string a widget of the window exposes: texts, names, tips, properties.
    bool anywhere(const QString& secret) const
    {
        for (QObject* object : window->findChildren<QObject*>()) {
            if (object->objectName().contains(secret))
                return true;
            for (const QByteArray& name : object->dynamicPropertyNames())
                if (object->property(name).toString().contains(secret))
                    return true;
            if (auto* widget = qobject_cast<QWidget*>(object)) {
                if (widget->accessibleName().contains(secret) || widget->accessibleDescription().contains(secret)
                    || widget->toolTip().contains(secret) || widget->windowTitle().contains(secret))
                    return true;
            }
            if (auto* label = qobject_cast<QLabel*>(object); label && label->text().contains(secret))
                return true;
            if (auto* field = qobject_cast<QLineEdit*>(object); field && field->text().contains(secret))
                return true;
            if (auto* button = qobject_cast<QAbstractButton*>(object); button && button->text().contains(secret))
                return true;
        }
        return false;
    }
    QString tokenCopyText()
    {
        // The token row's Copy link is the second "Copy" link (after the address).
        QList<QAbstractButton*> links;
        for (QAbstractButton* b : buttons("Copy"))
            if (dynamic_cast<TextButton*>(b))
                links << b;
        if (links.size() < 2)
            return {};
        links[1]->click();
        return QApplication::clipboard()->text();
    }

    testing_support::TempSupport support;
    platform::FakeScheduler clock;
    platform::FakeKeyOrigin origin;
    Kit::FakeAlerts alerts;
    Settings start;
    std::unique_ptr<SettingsWindow> window;
    QList<Settings> saved;
    QStringList opened;
    testing_support::Installed<platform::Scheduler> withClock{clock};
    testing_support::Installed<platform::KeyOrigin> withOrigin{origin};
    testing_support::Installed<Kit::Alerts> withAlerts{alerts};
};

} // namespace

TEST_F(AutomationsPanel, ShowsAddressBulletsAndEveryEndpoint)
{
    EXPECT_TRUE(says("127.0.0.1:8756"));
    EXPECT_TRUE(says("••••••••••••••••"));
    for (const char* title : {"GET  /health", "GET  /history", "POST  /dictate", "POST  /listen", "POST  /transcribe"})
        EXPECT_TRUE(says(title)) << title;
    EXPECT_FALSE(anywhere(start.api.token));

    // Every endpoint's Copy gives its command line, token left blank.
    QStringList copied;
    for (QAbstractButton* copy : buttons("Copy"))
        if (!dynamic_cast<TextButton*>(copy)) {
            copy->click();
            copied << QApplication::clipboard()->text();
        }
    ASSERT_EQ(copied.size(), 5);
    EXPECT_EQ(copied[0], R"(curl -H "Authorization: Bearer <token>" http://127.0.0.1:8756/health)");
    EXPECT_TRUE(copied[4].contains("-X POST "));

    buttons("Read the scripting guide").value(0)->click();
    EXPECT_EQ(opened.size(), SettingsWindow::website().isEmpty() ? 0 : 1);
}

TEST_F(AutomationsPanel, TokenCopiesAsASecret)
{
    EXPECT_EQ(tokenCopyText(), start.api.token);
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->data("x-kde-passwordManagerHint"), "secret");
    EXPECT_FALSE(anywhere(start.api.token));
}

TEST_F(AutomationsPanel, RegeneratingReplacesTheTokenOnlyOnReplace)
{
    QApplication::clipboard()->setText("mine");
    buttons("Regenerate").value(0)->click();
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].question.message, "Replace the API token?");
    alerts.answer(1); // Cancel
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), "mine");

    buttons("Regenerate").value(0)->click();
    alerts.answer(0); // Replace
    settle();
    ASSERT_EQ(saved.size(), 1);
    const QString token = saved.last().api.token;
    EXPECT_NE(token, start.api.token);
    EXPECT_EQ(token.size(), 36);
    EXPECT_EQ(QApplication::clipboard()->text(), token);
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"), "secret");
    ASSERT_EQ(alerts.asked.size(), 3u);
    EXPECT_EQ(alerts.asked[2].question.message, "New API token");
    EXPECT_TRUE(says("••••••••••••••••"));
    EXPECT_FALSE(anywhere(token));
}

TEST_F(AutomationsPanel, PortFieldSavesOnlyUsablePorts)
{
    PaddedField* field = portField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), "8756");

    field->setText("80");
    window->commitPort(field);
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].question.message, "That is not a usable port.");
    EXPECT_EQ(field->text(), "8756");
    EXPECT_TRUE(saved.isEmpty());

    field->setText(" 8756 ");
    window->commitPort(field);
    EXPECT_TRUE(saved.isEmpty());
    EXPECT_EQ(alerts.asked.size(), 1u);

    field->setText("+9100");
    window->commitPort(field);
    settle();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().api.port, 9100);
    EXPECT_TRUE(says("127.0.0.1:9100"));
    ASSERT_TRUE(portField());
    EXPECT_EQ(portField()->text(), "9100");
}

TEST_F(AutomationsPanel, PortIsCommittedByReturnNotByLeavingTheField)
{
    PaddedField* field = portField();
    ASSERT_TRUE(field);
    field->setFocus();
    ASSERT_TRUE(field->hasFocus());
    field->selectAll();
    QTest::keyClicks(field, "80");
    // Leaving a half-typed port asks nothing and keeps the listener as it is.
    field->clearFocus();
    settle();
    EXPECT_TRUE(alerts.asked.empty());
    EXPECT_TRUE(saved.isEmpty());

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    ASSERT_EQ(alerts.asked.size(), 1u);
    EXPECT_EQ(alerts.asked[0].question.message, "That is not a usable port.");
    EXPECT_EQ(field->text(), "8756");
    EXPECT_TRUE(saved.isEmpty());

    field->selectAll();
    QTest::keyClicks(field, "9100");
    QTest::keyClick(field, Qt::Key_Return);
    settle();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved.last().api.port, 9100);
}

TEST_F(AutomationsPanel, SwitchSavesTheInterfaceState)
{
    BrandSwitch* toggle = nullptr;
    for (BrandSwitch* candidate : shown<BrandSwitch>())
        toggle = candidate;
    ASSERT_TRUE(toggle);
    EXPECT_FALSE(toggle->isOn());
    toggle->accessiblePress();
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(saved.last().api.enabled);
}
