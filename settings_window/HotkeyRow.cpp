#include "settings_window/HotkeyRow.h"

#include "foundation/KeyCodes.h"
#include "platform/KeyOrigin.h"
#include "presentation/Brand.h"
#include "settings_window/HotkeyRecorder.h"
#include "settings_window/SettingsKit.h"
#include "settings_window/SettingsTexts.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

QPointer<HotkeyRow> g_recording;
QElapsedTimer g_tookShortcut;

quint64 flagsOf(Qt::KeyboardModifiers modifiers)
{
    quint64 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= KeyCodes::Shift;
    if (modifiers & Qt::ControlModifier)
        flags |= KeyCodes::Control;
    if (modifiers & Qt::AltModifier)
        flags |= KeyCodes::Option;
    if (modifiers & Qt::MetaModifier)
        flags |= KeyCodes::Command;
    return flags;
}

} // namespace

HotkeyRow::HotkeyRow(const QString& label, const Settings::Hotkey& stored,
                     std::function<void(const Settings::Hotkey&)> changed, QWidget* parent)
    : QWidget(parent), binding(stored), onChange(std::move(changed))
{
    display = SettingsKit::figures(QString(), 14, QFont::Medium);
    display->setAlignment(Qt::AlignCenter);
    hint = Label::help(SettingsTexts::recorderHint());
    sharedLine = Label::help(SettingsTexts::sharedShortcut());
    sharedLine->setRole(Brand::Role::accent);
    sharedLine->setVisible(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Label::row(label));
    texts->addWidget(hint);
    texts->addWidget(sharedLine);
    layout->addLayout(texts, 1);
    box = SettingsKit::borderedBox(188, 32);
    box->setCursor(Qt::PointingHandCursor);
    box->setFocusPolicy(Qt::TabFocus);
    box->setAccessibleName(label);
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(8, 0, 8, 0);
    boxLayout->addWidget(display);
    box->installEventFilter(this);
    layout->addWidget(box, 0, Qt::AlignVCenter);

    refresh();
    if (const auto message = reserved(binding.key, HotkeyRecorder::flagsOf(binding)))
        showHint(*message, true);
}

HotkeyRow::~HotkeyRow()
{
    if (hintReset)
        hintReset->cancel();
    if (recording)
        stopRecording();
}

void HotkeyRow::refresh()
{
    display->setText(recording ? SettingsTexts::pressCombination() : HotkeyRecorder::label(binding));
}

std::optional<QString> HotkeyRow::reserved(const QString& key, quint64 flags)
{
    return HotkeyRecorder::reserved(key, flags);
}

void HotkeyRow::setShared(bool shared)
{
    sharedLine->setVisible(shared);
}

HotkeyRow* HotkeyRow::recordingRow()
{
    return g_recording && g_recording->recording ? g_recording.data() : nullptr;
}

bool HotkeyRow::tookShortcutRecently()
{
    return g_tookShortcut.isValid() && g_tookShortcut.elapsed() < 1000;
}

void HotkeyRow::showHint(const QString& text, bool accent)
{
    hint->setText(text);
    // The label paints in its role's colour, re-read at every paint.
    hint->setRole(accent ? Brand::Role::accent : Brand::Role::mute);
}

void HotkeyRow::startRecording()
{
    if (recording)
        return;
    recording = true;
    showHint(SettingsTexts::recorderHint());
    refresh();
    if (g_recording && g_recording != this)
        g_recording->stopRecording();
    g_recording = this;
    qApp->installEventFilter(this);
    monitoring_ = true;
    platform::KeyOrigin::shared().start();
    // Holding the keyboard lets combinations the desktop keeps for itself
    // reach the recorder instead of acting.
    if (box->isVisible())
        box->grabKeyboard();
}

void HotkeyRow::say(const QString& message)
{
    showHint(message);
    if (hintReset)
        hintReset->cancel();
    QPointer<HotkeyRow> self(this);
    hintReset = platform::Scheduler::shared().after(3.5, [self, message] {
        if (!self || self->recording || self->hint->text() != message)
            return;
        self->showHint(SettingsTexts::recorderHint());
    });
}

void HotkeyRow::stopRecording()
{
    if (g_recording == this)
        g_recording = nullptr;
    recording = false;
    if (monitoring_) {
        qApp->removeEventFilter(this);
        monitoring_ = false;
        box->releaseKeyboard();
        platform::KeyOrigin::shared().stop();
    }
    refresh();
}

bool HotkeyRow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box && !recording) {
        if (event->type() == QEvent::MouseButtonRelease
            && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
            && box->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            startRecording();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                startRecording();
                return true;
            }
        }
        return false;
    }
    if (!recording || !monitoring_)
        return false;
    // Recording may start before the window is on screen (the shared
    // shortcut notice opens the window that way); the keyboard can only be
    // held once it is.
    if (event->type() == QEvent::WindowActivate && watched == box->window())
        box->grabKeyboard();
    if (event->type() == QEvent::ShortcutOverride) {
        // No shortcut of the window acts while a combination is being recorded.
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress)
        return handleKey(event);
    // A click anywhere else ends the recording, as Escape does; the click
    // itself goes on to what it was meant for.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
        && !box->isAncestorOf(static_cast<QWidget*>(watched)) && watched != box)
        stopRecording();
    return false;
}

bool HotkeyRow::handleKey(QEvent* event)
{
    const auto* key = static_cast<QKeyEvent*>(event);
    HotkeyRecorder::Press press;
    press.key = HotkeyRecorder::keyName(key->key());
    press.flags = flagsOf(key->modifiers());
    press.escape = key->key() == Qt::Key_Escape;
    press.modifierOnly = HotkeyRecorder::isModifierKey(key->key());
    press.synthetic = platform::KeyOrigin::shared().synthetic(key->timestamp(), key->nativeScanCode());
    const HotkeyRecorder::Decision decision = HotkeyRecorder::decide(press, binding);
    switch (decision.verdict) {
    case HotkeyRecorder::Verdict::pass:
        return false;
    case HotkeyRecorder::Verdict::wait:
        return true;
    case HotkeyRecorder::Verdict::cancel:
        stopRecording();
        return true;
    case HotkeyRecorder::Verdict::refuse:
        showHint(decision.message);
        stopRecording();
        return true;
    case HotkeyRecorder::Verdict::already:
        g_tookShortcut.start();
        say(decision.message);
        stopRecording();
        return true;
    case HotkeyRecorder::Verdict::accept: {
        binding = decision.binding;
        say(decision.message);
        // Stop first: the change re-registers the global shortcut, which
        // must not meet our own grab of the keyboard.
        stopRecording();
        if (onChange)
            onChange(binding);
        return true;
    }
    }
    return false;
}
