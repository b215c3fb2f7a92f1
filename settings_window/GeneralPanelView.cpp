// The General panel: one card of everyday switches, the shortcut first.
#include "foundation/Presence.h"
#include "foundation/Updater.h"
#include "platform/SoundPlayer.h"
#include "platform/SystemLog.h"
#include "presentation/Feedback.h"
#include "settings_window/GeneralPanel.h"
#include "settings_window/HotkeyRow.h"
#include "settings_window/SettingsKit.h"
#include "settings_window/SettingsWindow.h"

#include <QLabel>
#include <QAbstractButton>

namespace {

QList<QPair<QString, QString>> pairs(const QList<GeneralPanel::Option>& options)
{
    QList<QPair<QString, QString>> out;
    for (const auto& option : options)
        out.push_back({option.label, option.value});
    return out;
}

} // namespace

void SettingsWindow::buildGeneral()
{
    auto* card = new Card(Card::Style::padded, 12);
    QPointer<SettingsWindow> self(this);

    hotkeyRow = new HotkeyRow(QStringLiteral("Hotkey"), settings.hotkey, [self](const Settings::Hotkey& hotkey) {
        if (!self)
            return;
        self->settings.hotkey = hotkey;
        self->commit();
    });
    hotkeyRow->setShared(shortcutShared_);
    card->add(hotkeyRow);

    card->add(hairline());
    card->add(SettingsKit::switchRow(
        QStringLiteral("Floating bird"),
        QStringLiteral("Keeps the bird on screen. Click it to start or stop dictating, drag it anywhere. "
                       "Right-click to hide it."),
        settings.bird.shown,
        QStringLiteral("The bird is how you see that Pellix is listening, and the quickest way to start and stop "
                       "without the shortcut."),
        [self](bool on) {
            if (!self)
                return;
            self->settings.bird.shown = on;
            self->commit();
        }));

    card->add(hairline());
    card->add(SettingsKit::switchRow(
        QStringLiteral("Start at login and stay running"),
        quitApp ? QStringLiteral("Opens Pellix when you log in, and brings it back if it ever crashes. Quitting it "
                                 "still quits it for good.")
                : QStringLiteral("Opens Pellix when you log in, and brings it back if it ever crashes. Quitting from "
                                 "the tray menu still quits it for good."),
        settings.keepAlive,
        QStringLiteral("Your shortcut won’t work after a restart until you open Pellix yourself, and it won’t come "
                       "back on its own if it ever stops."),
        [self](bool on) {
            if (!self)
                return;
            self->settings.keepAlive = on;
            self->commit();
            Presence::setInBackground(on, [](const std::optional<QString>& error) {
                if (error)
                    platform::systemLog(QStringLiteral("Pellix: login item — ") + *error);
            });
        }));

    card->add(hairline());
    card->add(SettingsKit::settingRow(QStringLiteral("Sound"), Label::help(QStringLiteral("Plays when dictation starts and stops.")),
                         SettingsKit::menuButton(pairs(GeneralPanel::soundOptions()), settings.sounds.start, 188,
                                                 [self](const QString& value) {
                                                     if (!self)
                                                         return;
                                                     GeneralPanel::pickSound(self->settings, value);
                                                     self->commit();
                                                     if (self->soundPreview)
                                                         self->soundPreview->stop();
                                                     self->soundPreview = nullptr;
                                                     if (const auto file = Feedback::soundFile(value)) {
                                                         self->soundPreview = platform::SoundPlayer::shared().open(*file);
                                                         if (self->soundPreview)
                                                             self->soundPreview->play();
                                                     }
                                                 })));

    card->add(hairline());
    card->add(SettingsKit::switchRow(
        QStringLiteral("Pause music while dictating"),
        QStringLiteral("Pauses whatever is playing when you start a take and resumes it afterwards, only if Pellix "
                       "paused it."),
        settings.pauseMedia, QString(), [self](bool on) {
            if (!self)
                return;
            self->settings.pauseMedia = on;
            self->commit();
        }));

    card->add(hairline());
    QLabel* speechHelp = Label::help(GeneralPanel::speechHelp(settings.voice.speech));
    QPointer<QLabel> speechHelpRef(speechHelp);
    card->add(SettingsKit::settingRow(QStringLiteral("Spoken replies"), speechHelp,
                         SettingsKit::menuButton(pairs(GeneralPanel::speechOptions()), settings.voice.speech, 188,
                                                 [self, speechHelpRef](const QString& value) {
                                                     if (!self)
                                                         return;
                                                     GeneralPanel::pickSpeech(self->settings, value);
                                                     self->commit();
                                                     if (speechHelpRef)
                                                         speechHelpRef->setText(GeneralPanel::speechHelp(value));
                                                     const bool shown = GeneralPanel::voiceRowShown(value);
                                                     if (self->spokenVoiceRow)
                                                         self->spokenVoiceRow->setVisible(shown);
                                                     if (self->spokenVoiceRule)
                                                         self->spokenVoiceRule->setVisible(shown);
                                                 })));

    spokenVoiceRule = hairline();
    card->add(spokenVoiceRule);
    spokenVoiceRow = SettingsKit::settingRow(
        QStringLiteral("Voice"), Label::help(QStringLiteral("Plays a sample when you change it.")),
        SettingsKit::menuButton(pairs(GeneralPanel::voiceOptions()), GeneralPanel::shownVoice(settings.voice.speakingVoice),
                                188, [self](const QString& value) {
                                    if (!self)
                                        return;
                                    GeneralPanel::pickVoice(self->settings, value);
                                    self->commit();
                                    Feedback::speak(GeneralPanel::voiceSample(), Feedback::voiceSetting(value),
                                                    self->voicePreview);
                                }));
    card->add(spokenVoiceRow);
    const bool voiceShown = GeneralPanel::voiceRowShown(settings.voice.speech);
    if (!voiceShown) {
        spokenVoiceRule->hide();
        spokenVoiceRow->hide();
    }

    card->add(hairline());
    if (Updater::checksItself()) {
        QAbstractButton* check = new OutlineButton(QStringLiteral("Check now"));
        QObject::connect(check, &QAbstractButton::clicked, this, [self] {
            if (self)
                self->checkUpdates();
        });
        card->add(SettingsKit::settingRow(QStringLiteral("Updates"),
                                          Label::help(QStringLiteral("Pellix tells you when a newer version is out. "
                                                                     "It never updates itself.")),
                                          check));
    } else {
        // Nothing to check with: say where updates come from instead.
        card->add(Stack::tight({Label::row(QStringLiteral("Updates")),
                                Label::help(QStringLiteral("Updates come from your package manager. This build of "
                                                           "Pellix doesn’t look for them itself."))},
                               3));
    }

    // Where the desktop shows no tray item, its Quit is here.
    if (quitApp) {
        card->add(hairline());
        QAbstractButton* quit = new OutlineButton(QStringLiteral("Quit Pellix"));
        QObject::connect(quit, &QAbstractButton::clicked, this, [self] {
            if (self && self->quitApp)
                self->quitApp();
        });
        card->add(SettingsKit::settingRow(
            QStringLiteral("Quit"),
            Label::help(QStringLiteral("Your desktop shows no tray icon for Pellix. To bring it back after quitting, "
                                       "open Pellix from your applications menu.")),
            quit));
    }
    add(card);
}
