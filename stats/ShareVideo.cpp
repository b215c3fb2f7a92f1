#include "stats/ShareVideo.h"

#include "platform/SystemLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdarg>
#include <memory>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace ShareVideo {

namespace {

// libav reports through one process-wide callback. The contexts of an
// encoder running here are ours: their info lines (x264's settings and
// statistics, the muxer's second pass) are dropped and their errors go to
// the system log. Every other context's messages take libav's default road.
std::mutex g_ownMutex;
std::vector<const void*> g_own;

bool isOwn(const void* context)
{
    std::lock_guard lock(g_ownMutex);
    return std::find(g_own.begin(), g_own.end(), context) != g_own.end();
}

void logMessage(void* context, int level, const char* format, va_list args)
{
    if (!context || !isOwn(context)) {
        av_log_default_callback(context, level, format, args);
        return;
    }
    if (level > AV_LOG_ERROR)
        return;
    char line[1024];
    int printPrefix = 1;
    av_log_format_line2(context, level, format, args, line, sizeof line, &printPrefix);
    platform::systemLog(QStringLiteral("Pellix: share video: ") + QString::fromUtf8(line).trimmed());
}

void claimLog(const void* context)
{
    static std::once_flag routed;
    std::call_once(routed, [] { av_log_set_callback(&logMessage); });
    std::lock_guard lock(g_ownMutex);
    g_own.push_back(context);
}

void releaseLog(const void* context)
{
    std::lock_guard lock(g_ownMutex);
    const auto it = std::find(g_own.begin(), g_own.end(), context);
    if (it != g_own.end())
        g_own.erase(it);
}

struct Encoder {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scale = nullptr;
    bool fileOpen = false;
    std::vector<const void*> owned;

    void claim(const void* context)
    {
        claimLog(context);
        owned.push_back(context);
    }

    ~Encoder()
    {
        sws_freeContext(scale);
        av_packet_free(&packet);
        av_frame_free(&frame);
        // Closing reports x264's statistics, which are ours to drop.
        avcodec_free_context(&codec);
        if (format) {
            if (fileOpen)
                avio_closep(&format->pb);
            avformat_free_context(format);
        }
        for (const void* context : owned)
            releaseLog(context);
    }

    // Moves every packet the encoder has ready into the file.
    bool drain()
    {
        for (;;) {
            const int got = avcodec_receive_packet(codec, packet);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet);
            av_packet_unref(packet);
            if (written < 0)
                return false;
        }
    }
};

bool fail(QString* error, const QString& why)
{
    if (error)
        *error = why;
    return false;
}

} // namespace

bool write(const QString& path, const Format& f, const DrawFrame& draw, QString* error)
{
    const QFileInfo target(path);
    // A name of our own in the target's folder, so the final rename stays on one file system.
    QTemporaryFile reserve(target.absolutePath() + QStringLiteral("/.") + target.completeBaseName()
                           + QStringLiteral("-XXXXXX.mp4"));
    if (!reserve.open())
        return fail(error, QStringLiteral("cannot write in ") + target.absolutePath());
    const QString temporary = reserve.fileName();
    reserve.close();
    struct Cleanup {
        QString file;
        bool keep = false;
        ~Cleanup()
        {
            if (!keep)
                QFile::remove(file);
        }
    } cleanup{temporary};

    const QByteArray name = QFile::encodeName(temporary);
    Encoder e;
    if (avformat_alloc_output_context2(&e.format, nullptr, "mp4", name.constData()) < 0 || !e.format)
        return fail(error, QStringLiteral("no MP4 muxer"));
    e.claim(e.format);
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264)
        return fail(error, QStringLiteral("no H.264 encoder"));
    e.stream = avformat_new_stream(e.format, nullptr);
    e.codec = avcodec_alloc_context3(h264);
    if (!e.stream || !e.codec)
        return fail(error, QStringLiteral("out of memory"));
    e.claim(e.codec);
    e.codec->width = f.width;
    e.codec->height = f.height;
    e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    e.codec->time_base = AVRational{1, f.fps};
    e.codec->framerate = AVRational{f.fps, 1};
    e.codec->bit_rate = f.bitRate;
    e.codec->gop_size = f.fps * 2;
    e.codec->max_b_frames = 2;
    e.codec->thread_count = 0;
    if (e.format->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The high profile at a broadly supported level, fast enough to stay
    // well inside a few seconds for 150 frames.
    av_opt_set(e.codec->priv_data, "preset", "veryfast", 0);
    av_opt_set(e.codec->priv_data, "profile", "high", 0);
    // x264 need not even write the lines that would be dropped.
    av_opt_set(e.codec->priv_data, "x264-params", "log=0", 0);
    if (avcodec_open2(e.codec, h264, nullptr) < 0)
        return fail(error, QStringLiteral("the H.264 encoder did not open"));
    if (avcodec_parameters_from_context(e.stream->codecpar, e.codec) < 0)
        return fail(error, QStringLiteral("cannot describe the stream"));
    e.stream->time_base = e.codec->time_base;
    e.stream->avg_frame_rate = AVRational{f.fps, 1};

    if (avio_open(&e.format->pb, name.constData(), AVIO_FLAG_WRITE) < 0)
        return fail(error, QStringLiteral("cannot open ") + temporary);
    e.fileOpen = true;
    e.claim(e.format->pb);
    AVDictionary* options = nullptr;
    // The index at the front, so players and sites can start before the end arrives.
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int header = avformat_write_header(e.format, &options);
    av_dict_free(&options);
    if (header < 0)
        return fail(error, QStringLiteral("cannot write the header"));

    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (!e.frame || !e.packet)
        return fail(error, QStringLiteral("out of memory"));
    e.frame->format = AV_PIX_FMT_YUV420P;
    e.frame->width = f.width;
    e.frame->height = f.height;
    if (av_frame_get_buffer(e.frame, 0) < 0)
        return fail(error, QStringLiteral("out of memory"));
    // QImage's RGB32 is B, G, R, X in memory on this little-endian machine.
    e.scale = sws_getContext(f.width, f.height, AV_PIX_FMT_BGRA, f.width, f.height, AV_PIX_FMT_YUV420P,
                             SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!e.scale)
        return fail(error, QStringLiteral("no colour conversion"));

    QImage image(f.width, f.height, QImage::Format_RGB32);
    for (int i = 0; i < f.frames; ++i) {
        image.fill(Qt::black);
        draw(image, i);
        if (av_frame_make_writable(e.frame) < 0)
            return fail(error, QStringLiteral("frame buffer busy"));
        const uint8_t* source[1] = {image.constBits()};
        const int stride[1] = {int(image.bytesPerLine())};
        sws_scale(e.scale, source, stride, 0, f.height, e.frame->data, e.frame->linesize);
        e.frame->pts = i;
        if (avcodec_send_frame(e.codec, e.frame) < 0 || !e.drain())
            return fail(error, QStringLiteral("encoding failed at frame ") + QString::number(i));
    }
    if (avcodec_send_frame(e.codec, nullptr) < 0 || !e.drain())
        return fail(error, QStringLiteral("encoding failed at the end"));
    if (av_write_trailer(e.format) < 0)
        return fail(error, QStringLiteral("cannot finish the file"));
    avio_closep(&e.format->pb);
    e.fileOpen = false;

    // Only now does the new video take the old one's place.
    if (std::rename(name.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(error, QStringLiteral("cannot put the video at ") + path);
    cleanup.keep = true;
    return true;
}

} // namespace ShareVideo
