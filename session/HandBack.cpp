#include "session/HandBack.h"

#include "foundation/Paste.h"
#include "platform/Desktop.h"
#include "presentation/kit/NoticeCard.h"

namespace {

platform::Clipboard* clipboard()
{
    return platform::Desktop::shared().clipboard;
}

} // namespace

HandBack::HandBack(platform::Scheduler& scheduler) : scheduler_(scheduler) {}

HandBack::~HandBack()
{
    ++*generation_;
    if (restoreWork_)
        restoreWork_->cancel();
}

QString HandBack::excerpt(const QString& words, int most)
{
    if (words.size() <= most)
        return words;
    int cut = most;
    // Never split a surrogate pair.
    if (words.at(cut - 1).isHighSurrogate())
        --cut;
    return words.left(cut).trimmed() + QStringLiteral("…");
}

bool HandBack::waiting() const
{
    auto* board = clipboard();
    return !words_.isEmpty() && (held_ || (board && board->changeCount() == ours_));
}

void HandBack::give(const QString& words, const QString& title, std::function<void()> openHistory)
{
    if (waiting()) {
        words_ += QLatin1Char('\n') + words;
    } else {
        words_ = words;
        held_ = false;
    }
    title_ = title;
    openHistory_ = std::move(openHistory);
    offer(true);
}

void HandBack::offer(bool given)
{
    if (restoreWork_)
        restoreWork_->cancel();
    restoreWork_.reset();

    const std::shared_ptr<int> generation = generation_;
    const int mine = ++*generation;
    // A paste chord's text still waits on the clipboard for its program:
    // these words go there once it has taken it, and the card says so.
    if (Paste::owed()) {
        // The card is shown again only when there is news on it.
        if (given || !held_) {
            const QString program = Paste::owedTo().isEmpty() ? QStringLiteral("the program") : Paste::owedTo();
            show(QStringLiteral("Couldn’t type here. Copied once %1 has pasted “%2”.")
                     .arg(program, excerpt(Paste::owedText().trimmed(), kShownBeforeChars)),
                 generation, mine);
        } else if (NoticeCard* card = NoticeCard::current(); card && card == card_) {
            card->onClosed = [this, generation, mine] {
                if (*generation == mine)
                    restore();
            };
        }
        held_ = true;
        Paste::whenTaken(kHeldLook, [this, generation, mine] {
            if (*generation == mine)
                offer(false);
        });
        return;
    }
    if (!waiting() || held_)
        takeSaved();
    held_ = false;

    if (auto* board = clipboard()) {
        const double given = scheduler_.uptime();
        board->setText(words_, [this, generation, mine, given] {
            // The user pasted them: the card has served, and the user's own
            // contents come back once the target has had its time.
            if (*generation != mine || restoreWork_ || scheduler_.uptime() - given < kReadOnArrival)
                return;
            if (NoticeCard* card = NoticeCard::current(); card && card == card_)
                card->dismiss(true);
            restoreWork_ = scheduler_.after(Paste::kRestoreDelay, [this, generation, mine] {
                if (*generation == mine)
                    restore();
            });
        });
        ours_ = board->changeCount();
    }
    show(title_, generation, mine);
}

void HandBack::takeSaved()
{
    // A paste still waiting to put the user's contents back holds the real
    // contents; our own words on the clipboard are never the user's.
    saved_ = Paste::takePendingRestore();
    auto* board = clipboard();
    if (!saved_ && board && !Paste::holdsOurs())
        saved_ = board->contents();
}

void HandBack::show(const QString& title, const std::shared_ptr<int>& generation, int mine)
{
    NoticeCard::Content content{title, excerpt(words_), std::nullopt, nullptr};
    if (openHistory_) {
        content.action = QStringLiteral("Open History");
        content.run = openHistory_;
    }
    NoticeCard* card = NoticeCard::show(content, NoticeCard::kUntilClosed);
    card->onClosed = [this, generation, mine] {
        if (*generation == mine)
            restore();
    };
    card_ = card;
}

void HandBack::withdraw()
{
    NoticeCard* card = NoticeCard::current();
    if (!card || card != card_)
        return;
    card->dismiss(false);
    restore();
}

void HandBack::restore()
{
    if (restoreWork_)
        restoreWork_->cancel();
    restoreWork_.reset();
    auto* board = clipboard();
    // Something the user copied since stays.
    if (!held_ && board && board->changeCount() == ours_ && saved_) {
        if (saved_->isEmpty())
            board->clear();
        else
            board->write(*saved_);
    }
    forget();
}

void HandBack::forget()
{
    ++*generation_;
    card_ = nullptr;
    words_.clear();
    saved_.reset();
    held_ = false;
    ours_ = -1;
}
