// The Automations panel: the local HTTP interface's switch, address, port
// and token, and a ready-made command line for each endpoint.
//
// The token is never handed to a widget: the token row shows bullets and
// its Copy button reads the token from the window's record at the moment it
// is pressed, so nothing on screen (nor the accessibility tree) holds it.
#include "presentation/kit/Boxes.h"
#include "presentation/kit/Dialogs.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/PaddedField.h"
#include "settings_window/Automations.h"
#include "settings_window/SettingsKit.h"
#include "settings_window/SettingsWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>

void SettingsWindow::buildAutomations()
{
    QPointer<SettingsWindow> self(this);
    const qint64 port = settings.api.port;
    auto* card = new Card(Card::Style::padded, 12);

    card->add(SettingsKit::switchRow(QStringLiteral("Local API"),
                                     QStringLiteral("Lets scripts and automations ask Pellix to listen."),
                                     settings.api.enabled, QString(), [self](bool on) {
                                         if (!self)
                                             return;
                                         self->settings.api.enabled = on;
                                         self->commit();
                                     }));
    card->add(hairline());
    card->add(SettingsKit::settingRow(
        QStringLiteral("Address"), Label::help(QStringLiteral("This computer only. Never reachable from the network.")),
        valueBox(QStringLiteral("127.0.0.1:") + QString::number(port),
                 QStringLiteral("http://127.0.0.1:") + QString::number(port))));
    card->add(hairline());

    auto* portField = new PaddedField(QStringLiteral("8756"));
    portField->setFixedWidth(188);
    portField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    portField->setText(QString::number(port));
    portField->setAccessibleName(QStringLiteral("Port"));
    QPointer<PaddedField> portRef(portField);
    // Return commits; leaving the field half-typed commits nothing, so no
    // alert interrupts a click elsewhere.
    QObject::connect(portField, &QLineEdit::returnPressed, this, [self, portRef] {
        // Deferred: committing may rebuild the panel, field and all.
        QTimer::singleShot(0, self.data(), [self, portRef] {
            if (self && portRef)
                self->commitPort(portRef);
        });
    });
    card->add(SettingsKit::settingRow(
        QStringLiteral("Port"),
        Label::help(QStringLiteral("Change it if another app already has 8756. Between 1024 and 65535.")), portField));
    card->add(hairline());

    BorderedBox* tokenBox = SettingsKit::borderedBox(188, 32);
    auto* tokenLayout = new QHBoxLayout(tokenBox);
    tokenLayout->setContentsMargins(11, 0, 9, 0);
    tokenLayout->setSpacing(6);
    tokenLayout->addWidget(SettingsKit::figures(Automations::hiddenToken(), 12.5, QFont::Medium), 1);
    QAbstractButton* tokenCopy = Buttons::link(QStringLiteral("Copy"));
    SettingsKit::copyOnClick(tokenCopy, [self] {
        return Automations::secretData(self ? self->settings.api.token : QString());
    });
    tokenLayout->addWidget(tokenCopy, 0);
    card->add(SettingsKit::settingRow(QStringLiteral("Token"),
                                      Label::help(QStringLiteral("Send as an Authorization: Bearer header.")), tokenBox));
    card->add(hairline());
    card->add(SettingsKit::settingRow(
        QStringLiteral("Replace the token"),
        Label::help(QStringLiteral("Makes a new one and forgets the old. Anything still using the old token stops "
                                   "working until you paste the new one in.")),
        new OutlineButton(QStringLiteral("Regenerate"), [self] {
            if (self)
                self->regenerateToken();
        })));
    add(card);

    note(QStringLiteral("Keep the token private. It stays hidden here so a screenshot never gives it away."));
    section(QStringLiteral("What you can call"), QStringLiteral("Five endpoints. Every one except /health needs the token."));

    auto* list = new Card(Card::Style::list, 12);
    for (const Automations::Endpoint& endpoint : Automations::endpoints()) {
        const QString line = Automations::commandLine(endpoint, port);
        auto* title = new BrandLabel(endpoint.method + QStringLiteral("  ") + endpoint.path, Brand::Role::ink,
                                     Kit::systemFont(14, QFont::DemiBold), BrandLabel::Lines::one);
        auto* copy = new OutlineButton(QStringLiteral("Copy"));
        copy->setObjectName(line);
        SettingsKit::copyOnClick(copy, line);
        list->add(listRow(Stack::tight({title, Label::help(endpoint.line)}, 2), copy));
    }
    add(list);

    note(QStringLiteral("Copy gives you a ready-made command with the token left blank."));
    auto* guide = Buttons::link(QStringLiteral("Read the scripting guide"), [self] {
        if (self)
            self->openAPIGuide();
    });
    auto* guideRow = new QWidget;
    auto* guideLayout = new QHBoxLayout(guideRow);
    guideLayout->setContentsMargins(0, 0, 0, 0);
    guideLayout->addWidget(guide, 0);
    guideLayout->addStretch(1);
    add(guideRow);
}

void SettingsWindow::commitPort(QLineEdit* field)
{
    if (!field)
        return;
    if (const auto port = Automations::port(field->text())) {
        if (*port == settings.api.port)
            return;
        settings.api.port = *port;
        commit();
        show(Panel::automations);
        return;
    }
    // Refused: the listener keeps its port, and the field shows it again.
    field->setText(QString::number(settings.api.port));
    activateWindow();
    Kit::Alerts::shared().ask({QStringLiteral("That is not a usable port."),
                               QStringLiteral("Pick a number between 1024 and 65535. Anything lower is reserved by "
                                              "the system and needs privileges Pellix does not have."),
                               {QStringLiteral("OK")}},
                              nullptr, [](int) {});
}

void SettingsWindow::regenerateToken()
{
    activateWindow();
    QPointer<SettingsWindow> self(this);
    Kit::Alerts::shared().ask(
        {QStringLiteral("Replace the API token?"),
         QStringLiteral("Every script, Shortcut and automation using the current token will stop working until you "
                        "give it the new one. This cannot be undone."),
         {QStringLiteral("Replace"), QStringLiteral("Cancel")}},
        nullptr, [self](int answer) {
            if (!self || answer != 0)
                return;
            self->settings.api.token = Automations::newToken();
            self->commit();
            QApplication::clipboard()->clear();
            QApplication::clipboard()->setMimeData(Automations::secretData(self->settings.api.token));
            self->show(Panel::automations);
            Kit::Alerts::shared().ask({QStringLiteral("New API token"),
                                       QStringLiteral("Copied to the clipboard. Paste it into anything that calls "
                                                      "Pellix."),
                                       {QStringLiteral("OK")}},
                                      nullptr, [](int) {});
        });
}

void SettingsWindow::openAPIGuide()
{
    if (!website().isEmpty())
        openLink(website() + QStringLiteral("/guides/api"));
}
