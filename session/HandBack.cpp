#include "session/HandBack.h"

#include "foundation/Paste.h"
#include "platform/Desktop.h"
#include "presentation/kit/NoticeCard.h"
#include "session/SessionTexts.h"

#include <utility>

HandBack::HandBack(platform::Scheduler& scheduler) : scheduler_(scheduler)
{
    // Looked at on the next turn: a card going away may be making room for
    // the next one.
    const std::shared_ptr<int> generation = generation_;
    const std::weak_ptr<HandBack*> self = self_;
    cards_ = NoticeCard::watch([this, generation, self] {
        scheduler_.onMain([this, generation, self, mine = *generation] {
            const auto alive = self.lock();
            if (!alive || !*alive || NoticeCard::current())
                return;
            if (*generation == mine && card_ != 0 && !served_ && waiting())
                show(title_);
            else
                showPartlyBack();
        });
    });
}

HandBack::~HandBack()
{
    *self_ = nullptr;
    ++*generation_;
    ++*givenWords_;
    if (restoreWork_)
        restoreWork_->cancel();
}

NoticeCard* HandBack::ours() const
{
    NoticeCard* card = NoticeCard::current();
    return card && card_ != 0 && card->number() == card_ ? card : nullptr;
}

bool HandBack::waiting() const
{
    if (pieces_.isEmpty() || !claim_)
        return false;
    // Words only named wait as long as their card; words on the clipboard
    // until someone copies something over them.
    return quiet_ ? ours() != nullptr : claim_->live();
}

void HandBack::give(const QString& words, const QString& title, std::function<void()> openHistory, bool onClipboard,
                    const QString& waking)
{
    served_ = false;
    if (!waiting()) {
        // Earlier words the user has moved on from go; what they copied since stays.
        auto previous = std::move(claim_);
        claim_ = UsersClipboard::claim(true);
        previous.reset();
        pieces_.clear();
        waking_.clear();
        quiet_ = !onClipboard;
    }
    if (!waking.isEmpty() && !waking_.contains(waking))
        waking_ << waking;
    // Words that join keep the card as it is: once the user copied, the
    // clipboard stays theirs until they ask for the words.
    pieces_ << words;
    ++*givenWords_;
    // Words that join with nothing new to say leave the card's title as it is.
    if (!title.isEmpty() || pieces_.size() == 1)
        title_ = title;
    openHistory_ = std::move(openHistory);
    if (restoreWork_)
        restoreWork_->cancel();
    restoreWork_.reset();
    show(title_);
}

void HandBack::put()
{
    const std::shared_ptr<int> generation = generation_;
    const int mine = *generation;
    given_ = scheduler_.uptime();
    claim_->show(words(), [this, generation, mine] {
        if (*generation == mine)
            pasted();
    });
}

void HandBack::putInPrimary()
{
    auto* board = platform::Desktop::shared().clipboard;
    if (!board || quiet_ || !waiting())
        return;
    const std::shared_ptr<int> given = givenWords_;
    inPrimary_ = true;
    board->setPrimaryText(words(), [this, given, mine = *given] {
        if (*given == mine)
            pasted();
    });
}

void HandBack::pasted()
{
    // The user's own contents come back once the target has had its time.
    if (restoreWork_ || scheduler_.uptime() - given_ < kReadOnArrival)
        return;
    served_ = true;
    if (NoticeCard* card = ours())
        card->dismiss(true);
    const std::shared_ptr<int> generation = generation_;
    restoreWork_ = scheduler_.after(Paste::kRestoreDelay, [this, generation, mine = *generation] {
        if (*generation == mine)
            restore();
    });
}

bool HandBack::withdraw(const QString& words)
{
    if (!waiting())
        return false;
    const QString wanted = words.trimmed();
    for (qsizetype i = pieces_.size() - 1; i >= 0; --i) {
        QString& piece = pieces_[i];
        const qsizetype at = piece.lastIndexOf(wanted);
        if (wanted.isEmpty() || at < 0)
            continue;
        piece = (piece.left(at) + piece.mid(at + wanted.size())).simplified();
        if (piece.isEmpty())
            pieces_.removeAt(i);
        if (pieces_.isEmpty()) {
            served_ = true;
            if (NoticeCard* card = ours())
                card->dismiss(true);
            restore();
        } else {
            show(title_);
        }
        return true;
    }
    return false;
}

void HandBack::show(const QString& title)
{
    const std::shared_ptr<int> generation = generation_;
    const int mine = ++*generation;
    NoticeCard::Content content{title, NoticeCard::excerpt(words(), kShownChars), std::nullopt, nullptr};
    if (quiet_) {
        content.action = QStringLiteral("Copy");
        content.run = [this, generation, mine] {
            if (*generation == mine)
                copyForTheUser();
        };
    } else if (openHistory_) {
        content.action = QStringLiteral("Open History");
        content.run = openHistory_;
    }
    NoticeCard* card = NoticeCard::show(content, NoticeCard::kUntilClosed);
    card->onClosed = [this, generation, mine] {
        if (*generation == mine)
            restore();
    };
    card_ = card->number();
    // The check for the words being pasted belongs to this card.
    if (!quiet_ && claim_)
        put();
}

void HandBack::copyForTheUser()
{
    const QString text = words();
    served_ = true;
    if (NoticeCard* card = ours())
        card->dismiss(true);
    forget();
    // Written past UsersClipboard, as any program's copy would be: the
    // words are the user's from now on, never taken back for an older copy.
    if (auto* board = platform::Desktop::shared().clipboard)
        board->setText(text);
}

void HandBack::withdraw()
{
    if (!card_ && !claim_)
        return;
    if (NoticeCard* card = ours())
        card->dismiss(false);
    restore();
}

void HandBack::restore()
{
    if (restoreWork_)
        restoreWork_->cancel();
    restoreWork_.reset();
    // Letting go puts the user's contents back, unless they copied since.
    forget();
}

void HandBack::forget()
{
    ++*generation_;
    ++*givenWords_;
    card_ = 0;
    served_ = false;
    pieces_.clear();
    waking_.clear();
    quiet_ = false;
    claim_.reset();
    // The words go from the primary selection too, unless another program
    // has selected something since.
    if (auto* board = platform::Desktop::shared().clipboard; board && std::exchange(inPrimary_, false))
        board->clearPrimary();
}

void HandBack::partlyBack(const QStringList& missed, bool nothingBack)
{
    partly_ = missed;
    nothingBack_ = nothingBack;
    showPartlyBack();
}

void HandBack::showPartlyBack()
{
    // Never in place of another card: a card whose words wait would go.
    if (!partly_ || NoticeCard::current())
        return;
    const QStringList missed = *std::exchange(partly_, std::nullopt);
    if (nothingBack_)
        NoticeCard::show({SessionTexts::nothingBackTitle(), SessionTexts::nothingBackBody(missed), std::nullopt, nullptr},
                         kPartlyBackStay);
    else
        NoticeCard::show({SessionTexts::partlyBackTitle(), SessionTexts::partlyBackBody(missed), std::nullopt, nullptr},
                         kPartlyBackStay);
}
