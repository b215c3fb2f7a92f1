// HotkeyRow: the shortcut recorder of the General panel. A click on the box
// starts recording; the next key press (other than the program's own
// synthetic keys) is saved, refused or cancels.
//
// While recording, the row holds the keyboard (an X keyboard grab through
// Qt), so combinations the desktop would otherwise take reach it, and reads
// key presses through an application-wide event filter. The global shortcut
// itself arrives here as a plain key press: the row says it is already the
// shortcut and stops, and the application object's own shortcut path
// (recordingRow, tookShortcut) leaves dictation alone. While another program
// holds the shortcut too, a line under the hint says so.
//
// Main thread only.
#pragma once

#include "foundation/Settings.h"
#include "platform/Scheduler.h"
#include "presentation/kit/ViewFactories.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class BorderedBox;

namespace platform {
class KeyOrigin;
}

class HotkeyRow : public QWidget {
public:
    HotkeyRow(const QString& label, const Settings::Hotkey& binding,
              std::function<void(const Settings::Hotkey&)> onChange, QWidget* parent = nullptr);
    ~HotkeyRow() override;

    void refresh();
    void startRecording();
    void say(const QString& message);
    void stopRecording();
    static std::optional<QString> reserved(const QString& key, quint64 flags);
    // Another program holds the shortcut too: a line under the hint says so.
    void setShared(bool shared);

    // The row recording now, if any; the application object reads it.
    static HotkeyRow* recordingRow();
    // The recorder ended on the global shortcut within the last second (the
    // shortcut's own path may see the same press a moment later).
    static bool tookShortcutRecently();

    QLabel* display = nullptr;
    BrandLabel* hint = nullptr;
    BrandLabel* sharedLine = nullptr;
    BorderedBox* box = nullptr;
    bool recording = false;
    Settings::Hotkey binding;
    std::function<void(const Settings::Hotkey&)> onChange;
    platform::TimerPtr hintReset;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showHint(const QString& text, bool accent = false);
    bool handleKey(QEvent* event);
    bool monitoring_ = false;
};
