// AtspiAccessibility: Accessibility over the AT-SPI2 accessibility bus,
// asked on the bus thread (AtspiBus) and never from the caller's.
#pragma once

#include "platform/Accessibility.h"

namespace platform {

// Whether the session's accessibility bus is reachable and switched on; each
// of its two questions waits at most timeoutMs.
bool accessibilityBusEnabled(int timeoutMs);
// The same, as last seen by the process-wide watch of the bus, which follows
// its changes on a thread of its own: never waits on the bus.
bool accessibilityBusWatched();

// Looking for the focused element of an application without the Collection
// interface walks its tree: at most this many nodes, for at most this long,
// since every node is a round trip to the application.
inline constexpr int kWalkNodes = 5000;
inline constexpr int kWalkBoundMs = 250;

class AtspiAccessibility final : public Accessibility {
public:
    bool trusted() override;
    ElementPtr focused(qint64 pid) override;
    ElementPtr focusedIn(qint64 pid) override;
    FocusedField focusedField(qint64 pid, bool withText) override;
    std::unique_ptr<FocusFollowing> followFocus() override;
};

} // namespace platform
