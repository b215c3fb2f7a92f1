// platform::audiofiles on FFmpeg: libavformat demuxes, libavcodec decodes,
// libswresample mixes down and resamples to 16 kHz mono s16, and a canonical
// 44-byte WAV header is written ahead of the samples and patched at the end.
// The output goes to a temporary file renamed over the destination when done.
#include "platform/AudioFiles.h"
#include "platform/Wav.h"

#include <QFile>
#include <QSaveFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::audiofiles {

namespace {

constexpr int kRate = 16000;
constexpr int kBlockFrames = kRate;  // one second per write

// Every real recording lies well inside these (telephone audio is 8 kHz,
// studio interfaces stop at 768 kHz, large microphone arrays at 64
// channels). A header claiming more is broken or hostile, and resampling
// from it could take minutes and gigabytes.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 768000;
constexpr int kMaxChannels = 64;

bool plausible(int rate, int channels)
{
    return rate >= kMinRate && rate <= kMaxRate && channels >= 1 && channels <= kMaxChannels;
}

using Clock = std::chrono::steady_clock;

QString describe(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct InputCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrCloser {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct PacketCloser {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameCloser {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Resampler = std::unique_ptr<SwrContext, SwrCloser>;

// Opens the file and finds its best audio stream; the error's description on failure.
struct Opened {
    Input input;
    int stream = -1;
    const AVCodec* decoder = nullptr;
    QString error;
};

// Asked by libavformat while it waits on input: a non-zero answer ends the wait.
int pastDeadline(void* deadline)
{
    return deadline && Clock::now() > *static_cast<const Clock::time_point*>(deadline) ? 1 : 0;
}

Opened openAudio(const QString& path, const Clock::time_point* deadline = nullptr)
{
    // FFmpeg's own messages would go to standard error; failures come back as codes.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    Opened opened;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        opened.error = QStringLiteral("out of memory");
        return opened;
    }
    raw->interrupt_callback = {pastDeadline, const_cast<Clock::time_point*>(deadline)};
    // The path names a local file, never a protocol ("http:", "concat:",
    // "pipe:"), and nothing the file refers to may reach beyond local files.
    const QByteArray name = "file:" + QFile::encodeName(path);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    int rc = avformat_open_input(&raw, name.constData(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0) {
        opened.error = describe(rc);
        return opened;
    }
    opened.input.reset(raw);
    rc = avformat_find_stream_info(raw, nullptr);
    if (rc < 0) {
        opened.error = describe(rc);
        opened.input.reset();
        return opened;
    }
    rc = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, &opened.decoder, 0);
    if (rc < 0) {
        opened.error = describe(rc);
        opened.input.reset();
        return opened;
    }
    opened.stream = rc;
    return opened;
}

QByteArray wavHeader(uint64_t dataBytes)
{
    const auto h = wav::header(kRate, 1, dataBytes);
    return QByteArray(h.data(), qsizetype(h.size()));
}

class WavOut {
public:
    explicit WavOut(const QString& path) : file_(path) {}

    bool open()
    {
        return file_.open(QIODevice::WriteOnly | QIODevice::Truncate) && file_.write(wavHeader(0)) == 44;
    }
    bool write(const int16_t* samples, int count)
    {
        const qint64 bytes = static_cast<qint64>(count) * 2;
        if (file_.write(reinterpret_cast<const char*>(samples), bytes) != bytes)
            return false;
        data_ += bytes;
        return true;
    }
    qint64 frames() const { return data_ / 2; }
    // Only now does the destination change, in one rename; until then a
    // failure leaves whatever was there (even the source itself) untouched.
    bool finish()
    {
        const QByteArray header = wavHeader(static_cast<uint64_t>(data_));
        // commit() does not see a buffered write that fails as it flushes
        // (a full disk): flushing first does.
        return file_.seek(0) && file_.write(header) == 44 && file_.flush() && file_.commit();
    }
    QString error() const { return file_.errorString(); }

private:
    QSaveFile file_;
    qint64 data_ = 0;
};

Conversion failure(Conversion::Outcome outcome, const QString& detail) { return Conversion{outcome, detail}; }

// What a resampler was made for: a frame of another format needs a new one.
struct InputFormat {
    int rate = 0;
    int channels = 0;
    int sampleFormat = -1;
    bool operator==(const InputFormat&) const = default;
};

InputFormat formatOf(const AVFrame* frame)
{
    return {frame->sample_rate, frame->ch_layout.nb_channels, frame->format};
}

Resampler makeResampler(const AVChannelLayout& layout, const InputFormat& in)
{
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    AVChannelLayout inLayout;
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC || layout.nb_channels != in.channels)
        av_channel_layout_default(&inLayout, in.channels);
    else
        av_channel_layout_copy(&inLayout, &layout);
    SwrContext* raw = nullptr;
    const int rc = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_S16, kRate, &inLayout,
                                       static_cast<AVSampleFormat>(in.sampleFormat), in.rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    Resampler swr(raw);
    if (rc < 0 || !swr || swr_init(swr.get()) < 0)
        return nullptr;
    return swr;
}

} // namespace

std::optional<Format> probe(const QString& path, QString* error)
{
    Opened opened = openAudio(path);
    if (!opened.input) {
        if (error)
            *error = opened.error;
        return std::nullopt;
    }
    const AVCodecParameters* params = opened.input->streams[opened.stream]->codecpar;
    return Format{params->sample_rate, params->ch_layout.nb_channels};
}

Conversion convertToEngineWav(const QString& source, const QString& destination, const Limits& limits)
{
    using Outcome = Conversion::Outcome;
    const auto budget = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limits.seconds));
    const Clock::time_point deadline = Clock::now() + budget;
    const auto late = [&] { return Clock::now() > deadline; };
    const QString tooSlow = QStringLiteral("the conversion took too long");
    const QString implausible = QStringLiteral("its sample rate or channel count is not that of a recording");

    Opened opened = openAudio(source, &deadline);
    if (!opened.input)
        return failure(Outcome::unreadable, late() ? tooSlow : opened.error);
    AVStream* stream = opened.input->streams[opened.stream];
    // The header's word first; every decoded frame is checked again below.
    // (A header that leaves them out is left to the frames.)
    const int rate = stream->codecpar->sample_rate, channels = stream->codecpar->ch_layout.nb_channels;
    if (!plausible(rate == 0 ? kRate : rate, channels == 0 ? 1 : channels))
        return failure(Outcome::unreadable, implausible);

    std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(opened.decoder));
    if (!codec)
        return failure(Outcome::failed, QStringLiteral("out of memory"));
    if (avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0
        || avcodec_open2(codec.get(), opened.decoder, nullptr) < 0)
        return failure(Outcome::failed, QStringLiteral("no converter for that format"));

    WavOut out(destination);
    if (!out.open())
        return failure(Outcome::failed, out.error());

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!packet || !frame)
        return failure(Outcome::failed, QStringLiteral("out of memory"));

    // Made for the first frame's format, and anew when a frame's format changes.
    Resampler swr;
    InputFormat current;
    // Resampled samples wait here until a whole one-second block is ready.
    std::vector<int16_t> block;
    block.reserve(kBlockFrames * 2);
    std::vector<int16_t> scratch;
    QString stopped; // why the conversion ended early

    auto flushBlocks = [&](bool all) {
        size_t start = 0;
        while (block.size() - start >= static_cast<size_t>(kBlockFrames) || (all && start < block.size())) {
            const int count = static_cast<int>(std::min<size_t>(kBlockFrames, block.size() - start));
            if (out.frames() + count > limits.maxFrames) {
                stopped = QStringLiteral("the recording is too long for one file");
                return false;
            }
            if (!out.write(block.data() + start, count)) {
                stopped = out.error();
                return false;
            }
            start += static_cast<size_t>(count);
        }
        block.erase(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(start));
        return true;
    };

    // Resamples one decoded frame (nullptr drains the resampler).
    auto resample = [&](const AVFrame* in) -> int {
        if (!swr)
            return 0;
        const int inCount = in ? in->nb_samples : 0;
        const int room = swr_get_out_samples(swr.get(), inCount);
        if (room < 0)
            return room;
        scratch.resize(static_cast<size_t>(room) + 16);
        uint8_t* outPlanes[] = {reinterpret_cast<uint8_t*>(scratch.data())};
        const int made = swr_convert(swr.get(), outPlanes, static_cast<int>(scratch.size()),
                                     in ? const_cast<const uint8_t**>(in->extended_data) : nullptr, inCount);
        if (made < 0)
            return made;
        block.insert(block.end(), scratch.begin(), scratch.begin() + made);
        return 0;
    };

    // A frame goes through a resampler made for exactly its format, so the
    // resampler never reads more planes or samples than the frame holds.
    auto take = [&](const AVFrame* in) -> int {
        const InputFormat format = formatOf(in);
        if (!swr || !(format == current)) {
            if (!plausible(format.rate, format.channels) || format.sampleFormat < 0) {
                stopped = implausible;
                return AVERROR_INVALIDDATA;
            }
            if (const int rc = resample(nullptr); rc < 0)
                return rc;
            swr = makeResampler(in->ch_layout, format);
            if (!swr) {
                stopped = QStringLiteral("no converter for that format");
                return AVERROR(EINVAL);
            }
            current = format;
        }
        return resample(in);
    };

    auto drainDecoder = [&]() -> int {
        for (;;) {
            const int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return 0;
            if (rc < 0)
                return rc;
            const int made = take(frame.get());
            av_frame_unref(frame.get());
            if (made < 0)
                return made;
            if (!flushBlocks(false))
                return AVERROR(EIO);
            if (late()) {
                stopped = tooSlow;
                return AVERROR_EXIT;
            }
        }
    };

    // A read error ends the input like its end would.
    while (av_read_frame(opened.input.get(), packet.get()) >= 0) {
        int rc = 0;
        if (packet->stream_index == opened.stream) {
            rc = avcodec_send_packet(codec.get(), packet.get());
            // A decoder with frames still to give takes the packet once they are out.
            if (rc == AVERROR(EAGAIN)) {
                rc = drainDecoder();
                if (rc >= 0)
                    rc = avcodec_send_packet(codec.get(), packet.get());
            }
            // A damaged packet is skipped, as players do.
            if (rc == AVERROR_INVALIDDATA && stopped.isEmpty())
                rc = 0;
            else if (rc >= 0)
                rc = drainDecoder();
        }
        av_packet_unref(packet.get());
        if (!stopped.isEmpty())
            return failure(Outcome::failed, stopped);
        if (rc < 0)
            return failure(Outcome::failed, describe(rc));
        if (late())
            return failure(Outcome::failed, tooSlow);
    }
    if (late())
        return failure(Outcome::failed, tooSlow);
    int rc = avcodec_send_packet(codec.get(), nullptr);
    if (rc >= 0 || rc == AVERROR_EOF)
        rc = drainDecoder();
    if (rc >= 0)
        rc = resample(nullptr);
    if (!stopped.isEmpty())
        return failure(Outcome::failed, stopped);
    if (rc < 0)
        return failure(Outcome::failed, describe(rc));
    if (!flushBlocks(true))
        return failure(Outcome::failed, stopped.isEmpty() ? out.error() : stopped);
    // A file that decodes to nothing would pass as audio the engine then refuses.
    if (out.frames() == 0)
        return failure(Outcome::unreadable, QStringLiteral("it holds no sound"));
    if (!out.finish())
        return failure(Outcome::failed, out.error());
    return Conversion{};
}

} // namespace platform::audiofiles
