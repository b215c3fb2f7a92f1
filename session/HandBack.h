// HandBack: words that could not be typed where they were said, given back
// to the user. They go on the clipboard and a notice card says so; the card
// stays until the user pastes the words or closes it, and never takes the
// focus, so Ctrl+V reaches the program the user is in. The user's own
// clipboard comes back once the words were pasted (after the same pause as a
// paste's restore) or the card was closed, unless they copied something else
// meanwhile. Words handed back while earlier ones still wait join them.
// While a paste chord's text still waits on the clipboard for its program,
// the words wait too, with the card saying so, and go on the clipboard once
// it has taken it.
//
// Every road that cannot type words ends here. Main thread only.
#pragma once

#include "platform/Clipboard.h"
#include "platform/Scheduler.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class HandBack {
public:
    explicit HandBack(platform::Scheduler& scheduler);
    ~HandBack();
    HandBack(const HandBack&) = delete;
    HandBack& operator=(const HandBack&) = delete;

    // Puts words on the clipboard and shows title with the words under it.
    // openHistory is the card's action (none shows no action).
    void give(const QString& words, const QString& title, std::function<void()> openHistory = {});
    // The words still wait on the clipboard.
    bool waiting() const;
    // What waits on the clipboard, or nothing.
    QString words() const { return words_; }
    // The words were deleted with the history: a card still showing them
    // goes, as if closed (the user's clipboard comes back).
    void withdraw();

    // Programs that keep a history of the clipboard read new contents the
    // moment they arrive (mousepad does, while one of its windows has the
    // focus); a paste comes once the user has read the card.
    static constexpr double kReadOnArrival = 0.5;

    // The longest excerpt of the words the card shows.
    static constexpr int kShownChars = 240;
    static QString excerpt(const QString& words, int most = kShownChars);
    // The longest excerpt of an earlier paste's words a card names while
    // these wait for its program to take them, and how often it looks.
    static constexpr int kShownBeforeChars = 40;
    static constexpr double kHeldLook = 1.0;

private:
    void restore();
    void forget();
    // Puts the words on the clipboard and shows the card, or waits; given:
    // words were just handed back.
    void offer(bool given);
    void takeSaved();
    void show(const QString& title, const std::shared_ptr<int>& generation, int mine);

    platform::Scheduler& scheduler_;
    QString words_;
    int ours_ = -1;
    // What the user had before the first words waiting now; none when it
    // could not be read, so nothing is put back.
    std::optional<platform::ClipboardContents> saved_;
    platform::TimerPtr restoreWork_;
    // The words wait for an earlier paste's program before they go on the
    // clipboard.
    bool held_ = false;
    QString title_;
    std::function<void()> openHistory_;
    // Compared with the current card only, never followed once replaced.
    const void* card_ = nullptr;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};
