// LevelBar: the live microphone meter of the first-run window, thirteen
// rounded bars that rise and sway with the voice. It taps its own input (the
// default PulseAudio source unless one is given) and records nothing.
//
// Reaching the audio server can take seconds when it hangs, so the input is
// looked at and started on a queue of its own; the bar counts as running
// once that is done. The tap runs on the capture thread and only takes the
// root mean square of channel 0; level, sway phase, the accessible value and
// the repaint happen on the main thread. The maths are static and pure, for
// tests.
#pragma once

#include "platform/AudioInput.h"

#include <QRectF>
#include <QWidget>

#include <array>
#include <cstddef>
#include <memory>

class LevelBar : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<double, 13> kWeights{0.35, 0.6, 0.85, 0.5, 1.0, 0.7, 0.45,
                                                     0.9, 0.55, 0.75, 0.4, 0.65, 0.3};

    // input null: the default microphone.
    explicit LevelBar(std::unique_ptr<platform::AudioInput> input = nullptr, QWidget* parent = nullptr);
    ~LevelBar() override;

    // Starts metering; nothing when it runs or is starting, and nothing (to
    // be tried again later) when there is no input device. Returns at once.
    void listen();

    double level() const { return level_; }
    double phase() const { return phase_; }
    bool running() const { return running_; }
    // listen() is still looking at the input.
    bool starting() const { return starting_; }
    // The level in whole percent, as assistive technology reads it.
    int percent() const { return percent(level_); }

    // Root mean square of channel 0 of interleaved samples; 0 for none.
    static double rms(const float* samples, std::size_t frames, int channels);
    // The smoothed level after one buffer of loudness r.
    static double nextLevel(double level, double r);
    static int percent(double level);
    // Bar i in a view of height h, y-down, vertically centred.
    static QRectF bar(int i, double level, double phase, double h);

    // One buffer's loudness, as the tap delivers it to the main thread.
    void take(double r);

    QSize sizeHint() const override { return {125, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Link;

    double level_ = 0;
    double phase_ = 0;
    // Shared with a start in progress, which outlives the bar when the
    // server is slow, and stops the input itself then.
    std::shared_ptr<platform::AudioInput> input_;
    std::shared_ptr<Link> link_;
    bool running_ = false;
    bool starting_ = false;
};
