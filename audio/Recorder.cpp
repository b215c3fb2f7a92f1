#include "audio/Recorder.h"

#include "audio/HeldAudio.h"
#include "foundation/Paths.h"
#include "foundation/SoundGate.h"
#include "platform/Files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>

namespace {

const QString kDomain = QStringLiteral("Pellix");
constexpr int kNoRoom = 3;

} // namespace

bool Recorder::Error::noRoom() const { return domain == kDomain && code == kNoRoom; }

Recorder::Recorder(std::unique_ptr<platform::AudioInput> input, platform::Scheduler* scheduler)
    : input_(input ? std::move(input) : platform::makePulseInput())
    , scheduler_(scheduler)
    , anchor_(std::make_shared<Anchor>())
    // A thread of its own whatever the scheduler: a test's scheduler must
    // not turn the device's calls back into calls on the main thread.
    , device_(platform::QtScheduler().makeQueue(QStringLiteral("pellix.microphone")))
{
    anchor_->recorder = this;
    // The input reports from its own thread; the take it was about is
    // remembered there, so a late report never ends a newer take.
    std::weak_ptr<Anchor> weak = anchor_;
    input_->setOnChange([weak, scheduler] {
        auto anchor = weak.lock();
        if (!anchor)
            return;
        const unsigned take = anchor->take.load();
        platform::Scheduler& s = scheduler ? *scheduler : platform::Scheduler::shared();
        s.onMain([weak, take] {
            if (auto a = weak.lock())
                a->recorder->handleChange(take);
        });
    });
}

Recorder::~Recorder()
{
    input_->setOnChange(nullptr);
    stopInput();
    device_->drain(); // nothing touches the input or this recorder afterwards
    file_.close();
    log_.close();
    anchor_.reset();
    // No one is left to take them.
    for (const auto& segment : closed_)
        release(segment.first);
}

platform::Scheduler& Recorder::scheduler() const
{
    return scheduler_ ? *scheduler_ : platform::Scheduler::shared();
}

void Recorder::post(std::function<void(Recorder&)> job)
{
    std::weak_ptr<Anchor> weak = anchor_;
    scheduler().onMain([weak, job = std::move(job)] {
        if (auto a = weak.lock())
            job(*a->recorder);
    });
}

Recorder::StartResult Recorder::start(bool continuous, double pause)
{
    if (isRecording_)
        return {};

    // A folder that cannot be made leaves the take in memory.
    platform::files::makePrivateDir(Paths::scratch());

    cutter_.reset(continuous, pause);
    heldFull_ = false;
    toldDiskFull_.store(false);
    held_.reset();
    heard_ = false;
    talkedOver_ = false;
    underSound_ = 0;
    spokeAt_.reset();
    SoundGate::heard.store(false);
    log_.open();
    log_.started(continuous, pause);

    QString why;
    const bool onDisk = openSegment(&why);
    // Less than a second's room in memory: nothing worth saying would fit.
    if (!onDisk && !heldRoom(WavWriter::kSampleRate)) {
        discardFile();
        return {false, Error{kDomain, kNoRoom, QStringLiteral("No room for a recording on the disk or in memory.")}};
    }

    const unsigned take = ++anchor_->take;
    struct Opening {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<std::chrono::steady_clock::time_point> takenAt;
        bool done = false;
        std::optional<Error> error;
    };
    auto opening = std::make_shared<Opening>();
    // A device thread still busy with an earlier call (a server that hangs)
    // is not waited for at all.
    const bool deviceIdle = deviceCalls_.load() == 0;
    ++deviceCalls_;
    {
        std::lock_guard gate(gateLock_);
        gateWanted_ = take;
    }
    device_->async([this, take, opening] {
        {
            std::lock_guard guard(opening->lock);
            opening->takenAt = std::chrono::steady_clock::now();
        }
        opening->changed.notify_all();
        std::optional<Error> error = openDevice(take);
        // Told on the main thread unless start() already returned it.
        if (error)
            post([take, e = *error](Recorder& r) { r.startFailed(take, e); });
        // Idle again before start() hears the answer: a press right after
        // this one waits for the device's answer instead of taking the
        // device for busy.
        --deviceCalls_;
        {
            std::lock_guard guard(opening->lock);
            opening->done = true;
            opening->error = error;
        }
        opening->changed.notify_all();
    });

    std::optional<Error> error;
    bool answered = false;
    if (deviceIdle) {
        using namespace std::chrono;
        std::unique_lock guard(opening->lock);
        // Being taken up is a matter of the machine's load; the answer is
        // the audio server's, and waits only a moment.
        opening->changed.wait_for(guard, seconds(1), [&] { return opening->takenAt.has_value() || opening->done; });
        if (opening->takenAt) {
            const auto until = *opening->takenAt + microseconds(qint64(kDeviceWait * 1e6));
            opening->changed.wait_until(guard, until, [&] { return opening->done; });
        }
        answered = opening->done;
        error = opening->error;
    }
    if (answered && error) {
        stopInput();
        discardFile();
        if (error->domain == QLatin1String("AudioInput"))
            log_.engineFailed(error->description);
        return {false, error};
    }
    if (!onDisk)
        diskFull(why);
    isRecording_ = true;
    coresWatch_ = std::make_unique<FreeCores::Watch>();
    return {true, std::nullopt};
}

std::optional<Recorder::Error> Recorder::openDevice(unsigned take)
{
    const platform::AudioInput::Format format = input_->format();
    if (!(format.sampleRate > 0)) {
        const QString why = format.problem.isEmpty() ? QStringLiteral("No microphone input available.") : format.problem;
        return Error{kDomain, 1, why};
    }
    std::unique_ptr<platform::AudioConverter> converter = platform::AudioConverter::make(format);
    if (!converter)
        return Error{kDomain, 2, QStringLiteral("Could not build audio converter.")};
    {
        std::lock_guard gate(gateLock_);
        if (gateWanted_ != take)
            return std::nullopt; // stopped meanwhile
        converter_ = std::move(converter);
        gateTake_ = take;
    }
    const QString refused = input_->start([this, take](const float* samples, std::size_t frames, double at) {
        std::lock_guard gate(gateLock_);
        if (gateTake_ == take)
            capture(samples, frames, at);
    });
    if (refused.isEmpty())
        return std::nullopt;
    {
        std::lock_guard gate(gateLock_);
        if (gateTake_ == take)
            gateTake_ = 0;
    }
    input_->stop();
    return Error{QStringLiteral("AudioInput"), 0, refused};
}

void Recorder::startFailed(unsigned take, const Error& error)
{
    if (!isRecording_ || take != anchor_->take.load())
        return;
    stopInput();
    discardFile();
    isRecording_ = false;
    coresWatch_.reset();
    log_.engineFailed(error.description);
    log_.close();
    if (onLevel)
        onLevel(0);
    if (onStartFailed)
        onStartFailed(error);
    else if (onInterrupted)
        onInterrupted();
}

void Recorder::discardFile()
{
    file_.close();
    held_.reset();
    if (url_)
        release(*url_);
    url_.reset();
    std::lock_guard gate(gateLock_);
    converter_.reset();
}

void Recorder::stopInput()
{
    {
        std::lock_guard gate(gateLock_);
        gateTake_ = 0; // no buffer is taken from here on
        gateWanted_ = 0;
    }
    SoundGate::heard.store(false);
    // Stopping is local to the input and quick, whatever the server does;
    // only a device still opening has it wait its turn.
    if (deviceCalls_.load() == 0) {
        input_->stop();
        return;
    }
    ++deviceCalls_;
    device_->async([this] {
        input_->stop();
        --deviceCalls_;
    });
}

std::optional<QString> Recorder::stop()
{
    if (!isRecording_)
        return std::nullopt;
    stopInput(); // no capture runs after this
    std::optional<QString> url = closeFile();
    isRecording_ = false;
    coresWatch_.reset();
    if (onLevel)
        onLevel(0);
    // Segments cut just before the stop go first; a stop made from within
    // onSegment leaves the rest to their posted hand-over.
    if (!handingOver_)
        handOverClosed();
    {
        std::lock_guard gate(gateLock_);
        converter_.reset();
    }
    const double voiced = cutter_.speechSeconds();
    log_.stopped(voiced);
    const bool keep = voicedOf(voiced) >= SegmentCutter::kKeepTake;
    if (!keep)
        log_.takeDiscarded();
    log_.close();
    if (!keep) {
        if (url)
            release(*url);
        return std::nullopt;
    }
    return url;
}

void Recorder::release(const QString& wav)
{
    QFile::remove(wav);
    HeldAudio::release(wav);
}

QString Recorder::nextName()
{
    const QString folder = Paths::scratch();
    // Names follow the clock but never repeat or go back, so a fast input
    // cannot make two segments share a name.
    for (qint64 ms = std::max(QDateTime::currentMSecsSinceEpoch(), lastNameMs_ + 1);; ++ms) {
        const QString path = QStringLiteral("%1/take-%2.wav").arg(folder).arg(ms);
        if (QFileInfo::exists(path) || HeldAudio::holds(path))
            continue;
        lastNameMs_ = ms;
        return path;
    }
}

bool Recorder::openSegment(QString* why)
{
    const QString path = nextName();
    url_ = path;
    if (file_.open(path, why))
        return true;
    held_.emplace();
    return false;
}

void Recorder::capture(const float* samples, std::size_t frames, double capturedAt)
{
    if (heldFull_) // the take is ending: nothing more to keep or tell
        return;
    if (!converter_ || !converter_->convert(samples, frames, converted_) || converted_.empty())
        return;

    // The program's own sound may be in the buffer, or its echo, which comes
    // back a little late, as loud as the sound itself where the microphone
    // sits by the speakers. What is no louder than the sound is kept (the
    // user may be talking through it) but never taken for speech: it is
    // measured as the quiet it stands for, so the pause after a line goes on
    // through our sounds. What is louder is the user, heard and measured as
    // any speech. A spoken line is written as silence: its words must not
    // reach a transcript, unless the user talks over it (louder than half of
    // what plays); then the line stops, and what is heard over it is the
    // user's.
    const bool line = SoundGate::silenced(capturedAt);
    const bool ours = line || SoundGate::ours(capturedAt);
    const double seconds = double(converted_.size()) / SegmentCutter::kRate;
    const float played = SoundGate::loudness(capturedAt - seconds - kEchoLate, capturedAt);
    bool echo = false;
    if (ours || played > 0) {
        const float level = rms(converted_);
        const bool loud = level >= SegmentCutter::voiceThreshold(cutter_.noiseFloor());
        const bool overLine = line && loud && level > kEchoShare * played;
        if (overLine && !talkedOver_) {
            talkedOver_ = true;
            post([](Recorder&) { SoundGate::hushLines(); });
        }
        // Whether the user or our echo, something loud was heard: no line
        // may start over it.
        if (!heard_ && loud)
            markHeard();
        echo = !overLine && !(loud && level > played);
        if (echo && line && !talkedOver_)
            std::fill(converted_.begin(), converted_.end(), 0.0f);
        else if (echo && loud)
            underSound_ += seconds;
    }
    write();
    if (echo)
        quiet_.assign(converted_.size(), cutter_.noiseFloor());
    const std::vector<float>& metered = echo ? quiet_ : converted_;

    const double voicedBefore = cutter_.speechSeconds();
    const SegmentCutter::Outcome out = cutter_.meter(metered.data(), metered.size(), capturedAt);
    const float level = out.level;
    post([level](Recorder& r) {
        if (r.onLevel)
            r.onLevel(level);
    });
    if (out.speechStarted) {
        post([](Recorder& r) {
            if (r.onSpeechStart)
                r.onSpeechStart();
        });
    }
    if (!heard_ && (out.speechStarted || cutter_.speechSeconds() > 0))
        markHeard();
    if (cutter_.continuous() && cutter_.speechSeconds() > voicedBefore
        && (!spokeAt_ || capturedAt - *spokeAt_ >= kSpeakingInterval)) {
        spokeAt_ = capturedAt;
        post([](Recorder& r) {
            if (r.onSpeaking)
                r.onSpeaking();
        });
    }
    if (out.levelLine)
        log_.level(*out.levelLine);
    if (out.cutAfter) {
        log_.cut(*out.cutAfter);
        rotate();
    }
}

void Recorder::write()
{
    if (!held_) {
        const std::size_t before = file_.samplesWritten();
        if (file_.write(converted_.data(), converted_.size()))
            return;
        // The disk is full: the segment goes on in memory, from what the
        // file took before this buffer.
        held_ = readBack(before);
        diskFull(file_.path() + QStringLiteral(" is full"));
    }
    if (!heldRoom(converted_.size())) {
        heldFull();
        return;
    }
    for (const float v : converted_)
        held_->push_back(WavWriter::toSample(v));
}

std::vector<qint16> Recorder::readBack(std::size_t count) const
{
    std::vector<qint16> samples;
    if (!url_)
        return samples;
    QFile file(*url_);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(WavWriter::kHeaderSize))
        return samples;
    const QByteArray bytes = file.read(qint64(count) * 2);
    samples.resize(std::size_t(bytes.size()) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return samples;
}

void Recorder::diskFull(const QString& why)
{
    // The user hears of it once a take; the log says where each time.
    log_.keptInMemory(why);
    if (toldDiskFull_.exchange(true))
        return;
    post([](Recorder& r) {
        if (r.onDiskFull)
            r.onDiskFull();
    });
}

bool Recorder::heldRoom(std::size_t more) const
{
    const std::size_t most = std::size_t(kHeldSeconds * WavWriter::kSampleRate);
    const std::size_t held = HeldAudio::total() + (held_ ? held_->size() : 0);
    return held + more <= most;
}

void Recorder::heldFull()
{
    heldFull_ = true;
    log_.memoryFull(double(HeldAudio::total() + held_->size()) / WavWriter::kSampleRate);
    const unsigned take = anchor_->take.load();
    post([take](Recorder& r) {
        if (r.isRecording_ && take == r.anchor_->take.load() && r.onHeldFull)
            r.onHeldFull();
    });
}

std::optional<QString> Recorder::closeFile()
{
    std::optional<QString> closed = std::exchange(url_, std::nullopt);
    if (!file_.close() && !held_ && closed) {
        // The file's header could not be finished: its samples are read back.
        url_ = closed;
        held_ = readBack(file_.samplesWritten());
        url_.reset();
        diskFull(*closed + QStringLiteral(" could not be finished"));
    }
    if (held_ && closed)
        HeldAudio::keep(*closed, std::move(*held_));
    held_.reset();
    return closed;
}

float Recorder::rms(const std::vector<float>& samples)
{
    double sum = 0;
    for (const float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0.0f : float(std::sqrt(sum / double(samples.size())));
}

// A segment with speech of its own keeps what was said over our sound with
// it: a line the user went on saying while a sound played is whole, not a
// short piece to throw away. Our sound alone never makes a segment.
double Recorder::voicedOf(double speech) const
{
    return speech > 0 ? speech + underSound_ : 0;
}

void Recorder::markHeard()
{
    heard_ = true;
    SoundGate::heard.store(true);
}

void Recorder::rotate()
{
    const std::optional<QString> closed = closeFile();
    const double voiced = cutter_.endSegment();
    const bool keep = voicedOf(voiced) >= SegmentCutter::kKeepSegment;
    underSound_ = 0;
    log_.rotated(voiced, keep);

    // Every cut tries the disk again; without room the next segment is kept
    // in memory like this one.
    if (QString why; !openSegment(&why))
        diskFull(why);
    if (!closed)
        return;
    if (keep) {
        {
            std::lock_guard lock(closedLock_);
            closed_.emplace_back(*closed, cutter_.gap());
        }
        // One hand-over per segment keeps them in step with the speech starts.
        post([](Recorder& r) { r.handOverClosed(1); });
    } else {
        log_.segmentDiscarded();
        release(*closed);
    }
}

void Recorder::handOverClosed(std::size_t most)
{
    handingOver_ = true;
    for (; most > 0; --most) {
        std::pair<QString, double> segment;
        {
            std::lock_guard lock(closedLock_);
            if (closed_.empty())
                break;
            segment = std::move(closed_.front());
            closed_.pop_front();
        }
        if (onSegment)
            onSegment(segment.first, segment.second);
        else
            release(segment.first);
    }
    handingOver_ = false;
}

void Recorder::handleChange(unsigned take)
{
    if (!isRecording_ || take != anchor_->take.load())
        return;
    if (cutter_.continuous())
        tearDownForInterruption();
    if (onInterrupted)
        onInterrupted();
}

void Recorder::tearDownForInterruption()
{
    stopInput();
    const std::optional<QString> url = closeFile();
    isRecording_ = false;
    coresWatch_.reset();
    if (onLevel)
        onLevel(0);
    {
        std::lock_guard gate(gateLock_);
        converter_.reset();
    }
    const double voiced = cutter_.speechSeconds();
    const bool keep = voicedOf(voiced) >= SegmentCutter::kKeepSegment;
    underSound_ = 0;
    log_.interrupted(voiced, keep);
    cutter_.clearSpeech();
    if (!handingOver_)
        handOverClosed();
    if (!url)
        return;
    if (keep && onSegment)
        onSegment(*url, cutter_.gap());
    else
        release(*url);
}

void Recorder::sweepScratch(const QStringList& inUse)
{
    // Only recordings named as openFile() names them, and only this user's:
    // anything else in the folder is not ours to delete.
    static const QRegularExpression recording(QStringLiteral("^take-[0-9]+\\.wav$"));
    QStringList kept;
    for (const QString& file : inUse)
        kept << QFileInfo(file).absoluteFilePath();
    QDir dir(Paths::scratch());
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (recording.match(entry.fileName()).hasMatch() && !kept.contains(entry.absoluteFilePath()))
            platform::files::removeOwnFile(entry.absoluteFilePath());
    }
}

double Recorder::duration(const QString& wavPath)
{
    if (const auto held = HeldAudio::length(wavPath))
        return double(*held) / WavWriter::kSampleRate;
    const QFileInfo info(wavPath);
    if (!info.exists())
        return 0;
    const double seconds = double(info.size() - WavWriter::kHeaderSize) / 32000.0;
    return seconds > 0 ? seconds : 0;
}
