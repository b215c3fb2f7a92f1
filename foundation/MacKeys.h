// MacKeys: key presses sent to the focused window through XTest.
//
// Synthetic key presses for spoken edits that cannot go through the
// accessibility bus: deleting words and characters backward.
#pragma once

class KeyInjecting {
public:
    virtual ~KeyInjecting() = default;
    // Ctrl+BackSpace count times, count clamped to 0...10.
    virtual void deleteWordBackward(int count) = 0;
    // BackSpace count times, no limit.
    virtual void deleteBackward(int count) = 0;
};

class MacKeys final : public KeyInjecting {
public:
    void deleteWordBackward(int count) override;
    void deleteBackward(int count) override;
};
