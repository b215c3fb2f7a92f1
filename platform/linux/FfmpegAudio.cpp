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

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::audiofiles {

namespace {

constexpr int kRate = 16000;
constexpr int kBlockFrames = kRate;  // one second per write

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

// Opens the file and finds its best audio stream; the error's description on failure.
struct Opened {
    Input input;
    int stream = -1;
    const AVCodec* decoder = nullptr;
    QString error;
};

Opened openAudio(const QString& path)
{
    // FFmpeg's own messages would go to standard error; failures come back as codes.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    Opened opened;
    AVFormatContext* raw = nullptr;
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
    // Only now does the destination change, in one rename; until then a
    // failure leaves whatever was there (even the source itself) untouched.
    bool finish()
    {
        const QByteArray header = wavHeader(static_cast<uint64_t>(data_));
        return file_.seek(0) && file_.write(header) == 44 && file_.commit();
    }
    QString error() const { return file_.errorString(); }

private:
    QSaveFile file_;
    qint64 data_ = 0;
};

Conversion failure(Conversion::Outcome outcome, const QString& detail) { return Conversion{outcome, detail}; }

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

Conversion convertToEngineWav(const QString& source, const QString& destination)
{
    using Outcome = Conversion::Outcome;
    Opened opened = openAudio(source);
    if (!opened.input)
        return failure(Outcome::unreadable, opened.error);
    AVStream* stream = opened.input->streams[opened.stream];

    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (!av_channel_layout_check(&mono))
        return failure(Outcome::failed, QStringLiteral("could not describe 16kHz mono"));

    std::unique_ptr<AVCodecContext, CodecCloser> codec(avcodec_alloc_context3(opened.decoder));
    if (!codec)
        return failure(Outcome::failed, QStringLiteral("out of memory"));
    if (avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0
        || avcodec_open2(codec.get(), opened.decoder, nullptr) < 0)
        return failure(Outcome::failed, QStringLiteral("no converter for that format"));

    WavOut out(destination);
    if (!out.open())
        return failure(Outcome::failed, out.error());

    AVChannelLayout inLayout;
    if (codec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || codec->ch_layout.nb_channels == 0)
        av_channel_layout_default(&inLayout, std::max(codec->ch_layout.nb_channels, 1));
    else
        av_channel_layout_copy(&inLayout, &codec->ch_layout);
    SwrContext* rawSwr = nullptr;
    const int swrRc = swr_alloc_set_opts2(&rawSwr, &mono, AV_SAMPLE_FMT_S16, kRate, &inLayout, codec->sample_fmt,
                                          codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    std::unique_ptr<SwrContext, SwrCloser> swr(rawSwr);
    if (swrRc < 0 || !swr || codec->sample_rate <= 0 || swr_init(swr.get()) < 0)
        return failure(Outcome::failed, QStringLiteral("no converter for that format"));

    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    if (!packet || !frame)
        return failure(Outcome::failed, QStringLiteral("out of memory"));

    // Resampled samples wait here until a whole one-second block is ready.
    std::vector<int16_t> block;
    block.reserve(kBlockFrames * 2);
    std::vector<int16_t> scratch;
    QString writeError;

    auto flushBlocks = [&](bool all) {
        size_t start = 0;
        while (block.size() - start >= static_cast<size_t>(kBlockFrames) || (all && start < block.size())) {
            const int count = static_cast<int>(std::min<size_t>(kBlockFrames, block.size() - start));
            if (!out.write(block.data() + start, count)) {
                writeError = out.error();
                return false;
            }
            start += static_cast<size_t>(count);
        }
        block.erase(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(start));
        return true;
    };

    // Resamples one decoded frame (nullptr drains the resampler).
    auto resample = [&](const AVFrame* in) -> int {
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

    auto drainDecoder = [&]() -> int {
        for (;;) {
            const int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return 0;
            if (rc < 0)
                return rc;
            const int made = resample(frame.get());
            av_frame_unref(frame.get());
            if (made < 0)
                return made;
            if (!flushBlocks(false))
                return AVERROR(EIO);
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
            if (rc == AVERROR_INVALIDDATA)
                rc = 0;
            else if (rc >= 0)
                rc = drainDecoder();
        }
        av_packet_unref(packet.get());
        if (!writeError.isEmpty())
            return failure(Outcome::failed, writeError);
        if (rc < 0)
            return failure(Outcome::failed, describe(rc));
    }
    int rc = avcodec_send_packet(codec.get(), nullptr);
    if (rc >= 0 || rc == AVERROR_EOF)
        rc = drainDecoder();
    if (rc >= 0)
        rc = resample(nullptr);
    if (!writeError.isEmpty())
        return failure(Outcome::failed, writeError);
    if (rc < 0)
        return failure(Outcome::failed, describe(rc));
    if (!flushBlocks(true) || !out.finish())
        return failure(Outcome::failed, writeError.isEmpty() ? out.error() : writeError);
    return Conversion{};
}

} // namespace platform::audiofiles
