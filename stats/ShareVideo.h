// ShareVideo: writes frames drawn by the caller as an H.264 MP4 file through
// FFmpeg's libraries (libavformat, libavcodec with libx264, libswscale from
// 32-bit RGB to yuv420p), the form common players and sites accept.
//
// Encoding is synchronous on the calling thread and stops at the first
// error. The file is written beside the target under a temporary name and
// renamed over the target only when everything succeeded, so a failed save
// never loses the file that was there before. libav's and x264's messages
// about the encoder stay off standard error; their errors go to the system
// log.
#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace ShareVideo {

struct Format {
    int width = 1080;
    int height = 1080;
    int frames = 150;
    int fps = 30;
    qint64 bitRate = 6000000;
};

// Draws frame i into an image of the format's size (Format_RGB32, filled
// with black before each call).
using DrawFrame = std::function<void(QImage& frame, int index)>;

// Writes the video; false (and no change at `path`) on any failure.
bool write(const QString& path, const Format& format, const DrawFrame& draw, QString* error = nullptr);

} // namespace ShareVideo
