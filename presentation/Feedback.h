// Feedback: the one channel through which the program tells the user how
// something went: a named sound, a four-second message in the listening pill
// and, as the user chose, a recorded spoken line.
//
// Sounds are our own WAV files under sounds/<Name>.wav in the resources;
// spoken lines are clips under voice/<female|male>/<clipName>.wav. Every
// sound and every spoken line closes the sound gate while it plays, so the
// recorder never takes the program's own voice for the user's (SoundGate).
// Once the user has spoken in a take, no line is said until it ends: the
// message shows in the pill instead, and the user's speech is kept whole.
// A line the user starts talking over stops at once (SoundGate::hushLines).
// Main thread only.
#pragma once

#include "platform/SoundPlayer.h"

#include <QString>

#include <optional>

class HUD;

class Feedback {
public:
    enum class Speech { off, refusals, refusalsAndState };
    enum class Voice { female, male };
    enum class Tone { opening, closing, confirm, refusal, failure, alarm, question, silent };

    // The raw words of Speech; nothing for any other value.
    static std::optional<Speech> speechFrom(const QString& raw);
    // The settings' "speech" and "speakingVoice": unknown speech means refusals,
    // anything but "male" the female voice.
    static Speech speechSetting(const QString& raw);
    static Voice voiceSetting(const QString& raw);

    Speech speech = Speech::refusals;
    bool soundsOn = true;
    QString startSound;
    QString stopSound;
    platform::SoundPtr playing;
    HUD* hud = nullptr;
    Voice voice = Voice::female;
    platform::SoundPtr player;

    // A state change: the tone, the text for 4 s, the line only with refusalsAndState.
    void announce(const QString& text, Tone tone, const std::optional<QString>& spoken = std::nullopt);
    // A state change the pill already shows in its own words: the tone and
    // the line as announce() gives them, and no text over the pill.
    void announceShown(Tone tone, const std::optional<QString>& spoken = std::nullopt);
    // A failure ("Basso") or a refusal ("Funk"): the sound, the text for 4 s,
    // the line unless speech is off.
    void failed(const QString& text, const QString& spoken);
    void refuse(const QString& text, const QString& spoken);
    // A question: "Purr" and the line unless speech is off; no text.
    void ask(const QString& spoken);
    // Says a line through `player`, unless the user has spoken in the take
    // that runs now; true when it plays.
    bool speakLine(const QString& line);
    // A take starts: a line still playing stops.
    void takeStarted();
    // The tone's sound when sounds are on.
    void play(Tone tone);
    // A sound by name; an empty or unknown name is silent.
    void play(const QString& named);

    // The sound a tone plays, with this channel's start and stop sounds.
    QString soundOf(Tone tone) const;

    // The file stem of a sentence's clip: 64-bit FNV-1a of its UTF-8 bytes, 16 hex digits.
    static QString clipName(const QString& line);
    static std::optional<QString> clip(const QString& line, Voice voice);
    // The file of a named sound, when there is one.
    static std::optional<QString> soundFile(const QString& name);
    // Forgets every sound started, so a test on a clock started afresh
    // finds the gate open.
    static void resetForTesting();
    // Plays a sentence's clip through a player kept in the caller's slot,
    // stopping the one there. False (and one system-log line) without a clip.
    static bool speak(const QString& line, Voice voice, platform::SoundPtr& slot);

private:
    void tell(const QString& sound, const QString& text, const QString& spoken);
};
