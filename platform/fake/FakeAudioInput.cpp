#include "platform/FakeAudioInput.h"
#include "platform/Wav.h"

#include <QDateTime>
#include <QFile>

#include <chrono>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

double wallNow()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

FakeAudioInput::FakeAudioInput(Format format, Pace pace) : format_(format), pace_(pace) {}

FakeAudioInput::~FakeAudioInput()
{
    stop();
}

AudioInput::Format FakeAudioInput::format()
{
    if (onCall)
        onCall();
    return current();
}

AudioInput::Format FakeAudioInput::current() const
{
    std::lock_guard lock(mutex_);
    return format_;
}

void FakeAudioInput::setFormat(Format format)
{
    std::lock_guard lock(mutex_);
    format_ = format;
}

void FakeAudioInput::failNextStart(const QString& reason)
{
    std::lock_guard lock(mutex_);
    failure_ = reason;
}

void FakeAudioInput::setClockOrigin(double secondsSince1970)
{
    std::lock_guard lock(mutex_);
    origin_ = secondsSince1970;
}

QString FakeAudioInput::start(Tap tap)
{
    if (onCall)
        onCall();
    std::unique_lock lock(mutex_);
    if (running_)
        return QStringLiteral("The input is already running.");
    if (!failure_.isEmpty())
        return std::exchange(failure_, QString());
    if (!(format_.sampleRate > 0) || format_.channels < 1)
        return QStringLiteral("No input device.");
    tap_ = std::move(tap);
    running_ = true;
    stopping_ = false;
    takeOrigin_ = origin_ ? *origin_ : wallNow();
    takeFrames_ = 0;
    if (pace_ != Pace::manual)
        thread_ = std::thread([this] { loop(); });
    return {};
}

void FakeAudioInput::stop()
{
    std::thread thread;
    {
        std::unique_lock lock(mutex_);
        if (!running_)
            return;
        stopping_ = true;
        wake_.notify_all();
        thread = std::move(thread_);
    }
    if (thread.joinable())
        thread.join();
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !inTap_; });
    running_ = false;
    tap_ = nullptr;
    wake_.notify_all();
}

void FakeAudioInput::setOnChange(std::function<void()> handler)
{
    std::lock_guard lock(mutex_);
    onChange_ = std::move(handler);
}

void FakeAudioInput::append(const std::vector<float>& samples)
{
    std::lock_guard lock(mutex_);
    queue_.insert(queue_.end(), samples.begin(), samples.end());
    wake_.notify_all();
}

void FakeAudioInput::appendSilence(double seconds)
{
    const Format f = current();
    const auto frames = static_cast<std::size_t>(std::llround(seconds * f.sampleRate));
    append(std::vector<float>(frames * static_cast<std::size_t>(std::max(f.channels, 1)), 0.0f));
}

bool FakeAudioInput::appendWav(const QString& path, QString* error)
{
    auto wav = readWav(path, error);
    if (!wav)
        return false;
    const Format f = current();
    if (wav->format.sampleRate != f.sampleRate || wav->format.channels != f.channels)
        return fail(error, QStringLiteral("%1: format differs from the input's").arg(path));
    append(wav->samples);
    return true;
}

std::optional<FakeAudioInput::Wav> FakeAudioInput::readWav(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    const auto layout = wav::parse(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!layout) {
        fail(error, QStringLiteral("%1: not a WAV file").arg(path));
        return std::nullopt;
    }
    auto samples = layout->format.sampleRate ? wav::decode(bytes.constData(), static_cast<std::size_t>(bytes.size()), *layout)
                                             : std::nullopt;
    if (!samples) {
        fail(error, QStringLiteral("%1: unsupported WAV layout").arg(path));
        return std::nullopt;
    }
    Wav out;
    out.format = {static_cast<double>(layout->format.sampleRate), layout->format.channels};
    out.samples = std::move(*samples);
    return out;
}

bool FakeAudioInput::captureOne(std::unique_lock<std::mutex>& lock)
{
    const auto channels = static_cast<std::size_t>(format_.channels);
    const std::size_t need = kTapFrames * channels;
    if (!running_ || stopping_ || !tap_ || queue_.size() < need)
        return false;
    buffer_.assign(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(need));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(need));
    takeFrames_ += kTapFrames;
    const double at = takeOrigin_ + static_cast<double>(takeFrames_) / format_.sampleRate;
    ++captured_;
    inTap_ = true;
    Tap tap = tap_;
    lock.unlock();
    if (hears)
        hears(buffer_.data(), kTapFrames, at);
    tap(buffer_.data(), kTapFrames, at);
    lock.lock();
    inTap_ = false;
    wake_.notify_all();
    return true;
}

std::size_t FakeAudioInput::pump(std::size_t buffers)
{
    std::unique_lock lock(mutex_);
    std::size_t n = 0;
    while (n < buffers && captureOne(lock))
        ++n;
    return n;
}

void FakeAudioInput::loop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const std::size_t need = kTapFrames * static_cast<std::size_t>(format_.channels);
        if (queue_.size() < need) {
            wake_.wait(lock, [&] { return stopping_ || queue_.size() >= need; });
            continue;
        }
        if (pace_ == Pace::realTime) {
            const double due = takeOrigin_ + static_cast<double>(takeFrames_ + kTapFrames) / format_.sampleRate;
            const auto until = std::chrono::system_clock::time_point(
                std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double>(due)));
            if (wake_.wait_until(lock, until, [&] { return stopping_; }))
                break;
        }
        captureOne(lock);
    }
}

void FakeAudioInput::waitUntilDrained()
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] {
        const std::size_t need = kTapFrames * static_cast<std::size_t>(std::max(format_.channels, 1));
        return !running_ || stopping_ || (queue_.size() < need && !inTap_);
    });
}

void FakeAudioInput::loseDevice()
{
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        handler = onChange_;
    }
    if (handler)
        handler();
}

bool FakeAudioInput::running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

std::size_t FakeAudioInput::queuedFrames() const
{
    std::lock_guard lock(mutex_);
    return queue_.size() / static_cast<std::size_t>(std::max(format_.channels, 1));
}

std::size_t FakeAudioInput::capturedBuffers() const
{
    std::lock_guard lock(mutex_);
    return captured_;
}

} // namespace platform
