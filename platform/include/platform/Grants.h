// Grants: whether the desktop lets the program hear the microphone and read
// and type into other applications.
//
// microphoneAuthorised(): the audio server answers and has at least one
// input source (a real one, not the monitor of an output).
// accessibilityTrusted(): the accessibility (AT-SPI) bus is reachable and
// switched on (org.a11y.Status IsEnabled on the session bus).
// requestAccessibility(): the counterpart of the system's trust prompt:
// asks the accessibility bus to switch itself on (org.a11y.Status IsEnabled
// set to true); the answer arrives through the watch. False when nobody
// could be asked.
// requestMicrophone(): the desktop has no microphone prompt; done receives
// whether an input answers now, on any thread.
// grantsChangedAt(): when the store of grants that a running process may not
// see last changed; the Linux desktop has none, so it is always empty.
//
// The real grants are watched, not asked: one audio-server connection
// subscribed to source events and the accessibility bus's property changes,
// each on a thread of its own. A question reads the latest answer and never
// waits on a peer; only the first use waits, once and briefly (half a
// second at most), for the first answers. Any thread.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

class Grants {
public:
    virtual ~Grants() = default;
    virtual bool microphoneAuthorised() = 0;
    virtual bool accessibilityTrusted() = 0;
    virtual std::optional<QDateTime> grantsChangedAt() = 0;
    virtual bool requestAccessibility() { return false; }
    virtual void requestMicrophone(std::function<void(bool)> done) { done(microphoneAuthorised()); }

    // The process-wide grants; the desktop's own unless another was installed.
    static Grants& shared();
    // Installs grants for the process (tests); nullptr restores the default.
    // Returns the one it replaces, for the caller to put back.
    static Grants* install(Grants* grants);
};

// Set by hand in tests.
class FakeGrants final : public Grants {
public:
    bool microphone = false;
    bool accessibility = false;
    std::optional<QDateTime> changedAt;

    bool microphoneAuthorised() override { return microphone; }
    bool accessibilityTrusted() override { return accessibility; }
    std::optional<QDateTime> grantsChangedAt() override { return changedAt; }

    // Requests counted; a request grants when the flag says so.
    int accessibilityRequests = 0;
    bool accessibilityOnRequest = false;
    int microphoneRequests = 0;
    bool microphoneOnRequest = false;
    bool requestAccessibility() override
    {
        ++accessibilityRequests;
        accessibility = accessibility || accessibilityOnRequest;
        return true;
    }
    void requestMicrophone(std::function<void(bool)> done) override
    {
        ++microphoneRequests;
        microphone = microphone || microphoneOnRequest;
        done(microphone);
    }
};

} // namespace platform
