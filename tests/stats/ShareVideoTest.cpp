// The share video read back with FFmpeg: what players and sites look at.
#include "platform/SystemLog.h"
#include "stats/ShareCard.h"
#include "stats/ShareVideo.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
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

// What the process writes to standard error meanwhile.
class StandardError {
public:
    StandardError()
    {
        file_.open();
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(file_.handle(), STDERR_FILENO);
    }
    QByteArray finish()
    {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        file_.seek(0);
        return file_.readAll();
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

} // namespace

// x264 and the muxer talk at length (settings, statistics, the second pass
// for the index). None of it reaches standard error; an encoder's errors
// reach the system log; other users of libav keep libav's own road.
TEST(ShareVideo, EncoderChatterIsQuietAndItsErrorsAreLogged)
{
    QMutex mutex;
    QStringList logged;
    platform::setSystemLogSink([&](const QString& message) {
        QMutexLocker lock(&mutex);
        logged << message;
    });
    av_log_set_level(AV_LOG_INFO); // libav's default
    QTemporaryDir dir;
    ShareVideo::Format small;
    small.width = small.height = 64;
    small.frames = 12;
    const auto draw = [](QImage& frame, int i) { frame.fill(QColor(20 * i, 0, 0)); };

    StandardError printed;
    EXPECT_TRUE(ShareVideo::write(dir.filePath(QStringLiteral("fine.mp4")), small, draw));
    const QStringList afterSuccess = logged;
    ShareVideo::Format odd = small;
    odd.width = 65;
    EXPECT_FALSE(ShareVideo::write(dir.filePath(QStringLiteral("odd.mp4")), odd, draw));
    av_log(nullptr, AV_LOG_WARNING, "another user's warning\n");
    const QByteArray text = printed.finish();
    platform::setSystemLogSink({});

    EXPECT_EQ(text.trimmed().toStdString(), "another user's warning");
    EXPECT_TRUE(afterSuccess.isEmpty()) << afterSuccess.join('\n').toStdString();
    ASSERT_FALSE(logged.isEmpty());
    for (const QString& line : logged)
        EXPECT_TRUE(line.startsWith(QStringLiteral("Pellix: share video: "))) << line.toStdString();
    EXPECT_TRUE(logged.join('\n').contains(QStringLiteral("libx264"))) << logged.join('\n').toStdString();
}
