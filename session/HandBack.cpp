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

QString HandBack::excerpt(const QString& words)
{
    if (words.size() <= kShownChars)
        return words;
    int cut = kShownChars;
    // Never split a surrogate pair.
    if (words.at(cut - 1).isHighSurrogate())
        --cut;
    return words.left(cut).trimmed() + QStringLiteral("…");
}

bool HandBack::waiting() const
{
    auto* board = clipboard();
    return !words_.isEmpty() && board && board->changeCount() == ours_;
}

void HandBack::give(const QString& words, const QString& title, std::function<void()> openHistory)
{
    auto* board = clipboard();
    if (waiting()) {
        words_ += QLatin1Char('\n') + words;
    } else {
        words_ = words;
        // A paste still waiting to put the user's contents back holds the
        // real contents; the clipboard itself holds our typed words.
        saved_ = Paste::takePendingRestore();
        if (!saved_ && board)
            saved_ = board->contents();
    }
    if (restoreWork_)
        restoreWork_->cancel();
    restoreWork_.reset();

    const std::shared_ptr<int> generation = generation_;
    const int mine = ++*generation;
    if (board) {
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

    NoticeCard::Content content{title, excerpt(words_), std::nullopt, nullptr};
    if (openHistory) {
        content.action = QStringLiteral("Open History");
        content.run = std::move(openHistory);
    }
    NoticeCard* card = NoticeCard::show(content, NoticeCard::kUntilClosed);
    card->onClosed = [this, generation, mine] {
        if (*generation == mine)
            restore();
    };
    card_ = card;
}

void HandBack::restore()
{
    if (restoreWork_)
        restoreWork_->cancel();
    restoreWork_.reset();
    auto* board = clipboard();
    // Something the user copied since stays.
    if (board && board->changeCount() == ours_ && saved_) {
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
    ours_ = -1;
}
