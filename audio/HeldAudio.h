// HeldAudio: recordings the disk had no room for, kept in memory under the
// name of their scratch file, so the transcriber takes them from here
// instead of the file. A recording cut short on disk lives as long as its
// file: once the file is deleted, the next call forgets it. One the disk
// took nothing of has no file at its name and lives until release().
// Any thread.
#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace HeldAudio {

// Keeps 16 kHz mono samples for the file at `path`.
void keep(const QString& path, std::vector<qint16> samples);
// The samples kept for the file at `path`, as floats (value / 32768).
std::optional<std::vector<float>> samples(const QString& path);
bool holds(const QString& path);
// How many samples are kept for it.
std::optional<std::size_t> length(const QString& path);
// How many samples are kept for all recordings together.
std::size_t total();
// Forgets what is kept for `path`.
void release(const QString& path);
// Forgets everything (tests).
void clearForTesting();

} // namespace HeldAudio
