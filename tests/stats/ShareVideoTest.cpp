// The share video read back with FFmpeg: what players and sites look at.
#include "stats/ShareCard.h"
#include "stats/ShareVideo.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace {

struct Probe {
    QString codec;
    int width = 0, height = 0;
    int frames = 0;
    double fps = 0;
    QString pixels;
    qint64 bitRate = 0;
};

std::optional<Probe> probe(const QString& path)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    Probe out;
    if (avformat_find_stream_info(format, nullptr) >= 0 && format->nb_streams == 1) {
        const AVStream* stream = format->streams[0];
        out.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
        out.width = stream->codecpar->width;
        out.height = stream->codecpar->height;
        out.fps = av_q2d(stream->avg_frame_rate);
        out.pixels = QString::fromLatin1(av_get_pix_fmt_name(AVPixelFormat(stream->codecpar->format)));
        out.bitRate = format->bit_rate;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(format, packet) >= 0) {
            ++out.frames;
            av_packet_unref(packet);
        }
        av_packet_free(&packet);
    }
    avformat_close_input(&format);
    return out;
}

TEST(ShareVideo, CardVideoIsFiveSecondsOfH264At30Fps)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Pellix words.mp4"));
    testing_support::writeFile(path, "an earlier video");
    WordStats::Summary summary;
    summary.words = 25000;
    ASSERT_TRUE(ShareArt::writeVideo(summary, path, ShareArt::Palette::current()));
    const auto read = probe(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->codec, "h264");
    EXPECT_EQ(read->width, 1080);
    EXPECT_EQ(read->height, 1080);
    EXPECT_EQ(read->frames, 150);
    EXPECT_DOUBLE_EQ(read->fps, 30);
    EXPECT_EQ(read->pixels, "yuv420p");
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Pellix words.mp4"});
}

TEST(ShareVideo, AFailedWriteKeepsTheEarlierFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    testing_support::writeFile(path, "keep me");
    ShareVideo::Format odd;
    odd.width = 1081; // yuv420p needs even sides: the encoder refuses it
    odd.frames = 3;
    QString why;
    EXPECT_FALSE(ShareVideo::write(path, odd, [](QImage&, int) {}, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(testing_support::readFile(path), "keep me");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"clip.mp4"});

    EXPECT_FALSE(ShareVideo::write(dir.filePath(QStringLiteral("no such folder/clip.mp4")), ShareVideo::Format{},
                                   [](QImage&, int) {}));
}

} // namespace
