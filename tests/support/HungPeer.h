// HungPeer: a peer that does not answer, for showing that a caller does not
// wait on it. A fake calls enter() at the start of each call; while the peer
// hangs, enter() blocks until the test lets it go (or a generous bound
// passes, so a test that fails reports instead of hanging).
//
//   peer.hang();
//   action();                       // on the main thread
//   EXPECT_EQ(peer.answered(), 0);  // it returned while the peer hung
//   peer.release();
//
// Had action() called the peer on its own stack, it could only return after
// the bound, with the call answered.
#pragma once

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testing_support {

class HungPeer {
public:
    static constexpr std::chrono::seconds kBound{10};

    ~HungPeer() { release(); }

    void hang()
    {
        std::lock_guard guard(mutex_);
        hung_ = true;
    }
    void release()
    {
        {
            std::lock_guard guard(mutex_);
            hung_ = false;
        }
        wake_.notify_all();
    }

    // Called by the fake at the start of each call, on the caller's thread.
    void enter()
    {
        std::unique_lock lock(mutex_);
        ++entered_;
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            ++onMain_;
        wake_.wait_for(lock, kBound, [this] { return !hung_; });
        ++answered_;
    }

    int entered() const
    {
        std::lock_guard guard(mutex_);
        return entered_;
    }
    int answered() const
    {
        std::lock_guard guard(mutex_);
        return answered_;
    }
    // Calls made from the main thread.
    int onMain() const
    {
        std::lock_guard guard(mutex_);
        return onMain_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool hung_ = false;
    int entered_ = 0;
    int answered_ = 0;
    int onMain_ = 0;
};

} // namespace testing_support
