// X11Hotkeys: GlobalKeys over core key grabs and XInput2 raw key events, on
// a connection of its own whose events are read on the main thread.
#pragma once

#include "platform/GlobalKeys.h"

#include <QSet>

#include <memory>
#include <utility>
#include <vector>

class QSocketNotifier;
struct _XDisplay;

namespace platform {

class X11Hotkeys final : public GlobalKeys {
public:
    X11Hotkeys();
    ~X11Hotkeys() override;

    void setGrabHandler(Handler handler) override { grabHandler_ = std::move(handler); }
    bool grab(quint32 keysym, unsigned modifiers) override;
    void ungrab(quint32 keysym, unsigned modifiers) override;
    bool openTap(Handler handler) override;
    bool tapAlive() const override;
    void closeTap() override;

private:
    void readEvents();
    unsigned toX(unsigned modifiers) const;
    unsigned fromX(unsigned state) const;
    unsigned heldModifiers() const;
    void refreshDevices();

    _XDisplay* dpy_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    Handler grabHandler_;
    Handler tapHandler_;
    int xiOpcode_ = -1;
    bool tapOpen_ = false;
    QSet<int> xtestDevices_;
    QSet<int> down_; // keycodes held, from raw events
    QSet<int> grabDown_; // keycodes held, from the grab
    std::vector<std::pair<unsigned, unsigned>> grabs_; // key code, X modifiers: ours until ungrabbed or closed
};

} // namespace platform
