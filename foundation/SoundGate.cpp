#include "foundation/SoundGate.h"

std::atomic<double> SoundGate::until{0.0};
std::atomic<double> SoundGate::silentUntil{0.0};
std::atomic<bool> SoundGate::heard{false};
std::atomic<void (*)()> SoundGate::hush{nullptr};
std::mutex SoundGate::playedLock_;
std::vector<SoundGate::Played> SoundGate::played_;
