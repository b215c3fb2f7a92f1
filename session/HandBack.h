// HandBack: words that could not be typed where they were said, given back
// to the user. They go on the clipboard and a notice card says so; the card
// stays until the user pastes the words or closes it, and never takes the
// focus, so Ctrl+V reaches the program the user is in. The user's own
// clipboard comes back once the words were pasted (after the same pause as a
// paste's restore) or the card was closed, unless they copied something else
// meanwhile (UsersClipboard). Words handed back while earlier ones still
// wait join them. A paste made while the card is open puts them back on the
// clipboard once it is done, and the user's contents stay kept behind them.
//
// Words handed back after the user copied something over a paste still
// owed are only named on the card: the user's copy stays on the clipboard.
// Words that join such a card are named only too, whatever brought them;
// they go on the clipboard only through the card's Copy, as a copy the user
// made.
// While words wait, their card is up: one that another card pushed away
// comes back once that one goes. A card naming words the user copied over
// goes on naming every program that may paste that copy when it wakes.
//
// The user's copy coming back without some of its formats (their program
// was too slow to hand them over) is said on a card of its own, once no
// other card is up.
//
// Every road that cannot type words ends here. Main thread only.
#pragma once

#include "foundation/UsersClipboard.h"
#include "platform/Scheduler.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

class NoticeCard;

class HandBack {
public:
    explicit HandBack(platform::Scheduler& scheduler);
    ~HandBack();
    HandBack(const HandBack&) = delete;
    HandBack& operator=(const HandBack&) = delete;

    // Puts words on the clipboard (unless onClipboard is false) and shows
    // title with the words under it. openHistory is the card's action (none
    // shows no action); a card that names its words only offers Copy.
    // waking: a program that may paste the user's copy when it wakes.
    void give(const QString& words, const QString& title, std::function<void()> openHistory = {},
              bool onClipboard = true, const QString& waking = {});
    // The programs the card names as ones that may paste the user's copy
    // when they wake.
    const QStringList& waking() const { return waking_; }
    // The user's copy came back without these formats, or, nothingBack,
    // could not come back at all.
    void partlyBack(const QStringList& missed, bool nothingBack = false);
    static constexpr double kPartlyBackStay = 12;
    // The words still wait: on the clipboard (or to come back there), or
    // named on the card.
    bool waiting() const;
    // A card that names its words only is up: words given now join it,
    // named only, and nothing of ours is to cover the user's copy.
    bool namesOnly() const { return quiet_ && waiting(); }
    // What waits, or nothing.
    QString words() const { return pieces_.join(QLatin1Char('\n')); }
    // Takes the latest words that match off the hand-back; the card goes
    // when none are left. False when they no longer wait.
    bool withdraw(const QString& words);
    // The words were deleted with the history: a card still showing them,
    // or waiting behind another card, goes as if closed (the user's
    // clipboard comes back).
    void withdraw();
    // The words waiting go in the primary selection too, for a terminal
    // that pastes only that (xterm): a paste of them from there serves the
    // card as one from the clipboard does. Words only named stay off it.
    void putInPrimary();

    // Programs that keep a history of the clipboard read new contents the
    // moment they arrive (mousepad does, while one of its windows has the
    // focus); a paste comes once the user has read the card.
    static constexpr double kReadOnArrival = 0.5;

    // The longest excerpt of the words the card shows.
    static constexpr int kShownChars = 240;

private:
    void restore();
    void forget();
    // The words were pasted: the card has served.
    void pasted();
    // Puts the words on the clipboard, as they are now.
    void put();
    void show(const QString& title);
    // The card's Copy: the words go on the clipboard as the user's own.
    void copyForTheUser();
    // The current card, when it is ours.
    NoticeCard* ours() const;
    // The note about a copy that came back in part, once no card is up.
    void showPartlyBack();

    platform::Scheduler& scheduler_;
    QStringList pieces_;
    // Held while the words wait; none before the first.
    UsersClipboard::ClaimPtr claim_;
    // Named on the card only: the user copied something since they were said.
    bool quiet_ = false;
    bool inPrimary_ = false; // the words were put in the primary selection
    double given_ = 0;
    platform::TimerPtr restoreWork_;
    QString title_;
    std::function<void()> openHistory_;
    // The number of our card (0: none). A card's address may be reused by a
    // later card once ours is gone; its number never is.
    quint64 card_ = 0;
    // The words were pasted: their card has served.
    bool served_ = false;
    // Another card that took the place of ours: once it goes, ours comes back.
    std::shared_ptr<void> cards_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    // Counts the words given: a paste of the primary selection serves only
    // while it holds every word waiting.
    std::shared_ptr<int> givenWords_ = std::make_shared<int>(0);
    QStringList waking_;
    std::optional<QStringList> partly_;
    bool nothingBack_ = false;
    std::shared_ptr<HandBack*> self_ = std::make_shared<HandBack*>(this);
};
