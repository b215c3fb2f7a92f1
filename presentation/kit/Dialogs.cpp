#include "presentation/kit/Dialogs.h"

#include "platform/SettingsLinks.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace Kit {

namespace {

// Escape and the window's close button end the question without an answer
// (-1), whatever the buttons' titles: none of them is taken for "Cancel".
class AlertBox final : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel)) {
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        reject();
    }
};

class DesktopAlerts final : public Alerts {
public:
    void ask(const Question& q, QWidget* from, std::function<void(int)> done) override
    {
        QWidget* window = from ? from->window() : nullptr;
        const bool sheet = window && window->isVisible();
        auto* box = new AlertBox(sheet ? window : nullptr);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setText(q.message);
        box->setInformativeText(q.informative);
        std::vector<QAbstractButton*> buttons;
        for (const QString& title : q.buttons)
            buttons.push_back(box->addButton(title, buttons.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole));
        if (!buttons.empty())
            box->setDefaultButton(qobject_cast<QPushButton*>(buttons.front()));
        // Read while the box still exists: a box closed by its answer is
        // deleted before exec() returns.
        QObject::connect(box, &QMessageBox::finished, box, [box, buttons, done] {
            const auto it = std::find(buttons.begin(), buttons.end(), box->clickedButton());
            if (done)
                done(it == buttons.end() ? -1 : int(it - buttons.begin()));
        });
        if (sheet) {
            box->setWindowModality(Qt::WindowModal);
            box->open();
        } else {
            box->setWindowModality(Qt::ApplicationModal);
            box->exec();
        }
    }
};

class DesktopOpener final : public Opener {
public:
    bool openUrl(const QUrl& url) override
    {
        // Only links meant for a browser or mail program; never a local
        // program or a script named by a link.
        const QString scheme = url.scheme().toLower();
        if (scheme != QLatin1String("https") && scheme != QLatin1String("http") && scheme != QLatin1String("mailto"))
            return false;
        return platform::openLink(url);
    }
    bool openFolder(const QString& path) override
    {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

Alerts* g_alerts = nullptr;
Opener* g_opener = nullptr;

} // namespace

Alerts& Alerts::shared()
{
    static DesktopAlerts real;
    return g_alerts ? *g_alerts : real;
}

Alerts* Alerts::install(Alerts* alerts)
{
    return std::exchange(g_alerts, alerts);
}

Opener& Opener::shared()
{
    static DesktopOpener real;
    return g_opener ? *g_opener : real;
}

Opener* Opener::install(Opener* opener)
{
    return std::exchange(g_opener, opener);
}

} // namespace Kit
