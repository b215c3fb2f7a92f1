// ModelFiles: whether a model file on disk is fit to load, asked before the
// speech engine, whisper-cli or the language model read it.
//
// - A catalogue file with a digest (the downloadable speech models, the
//   language model) must match it. The digest of a file is computed once
//   per version of the file (its size, modification time and inode) and
//   remembered in the support folder, so a start does not read gigabytes
//   again.
// - A file in the GGML format must pass the engine's own check of its
//   header, vocabulary and tensor records (engine/ModelCheck.h).
// - Anything else is left to the engine and the tool, which refuse it.
//
// Every answer is remembered per version of the file: asking again about an
// unchanged file costs one stat(). The first question about a large file
// can take seconds (its digest); ask it off the main thread, and use
// known() there. Callable from any thread.
#pragma once

#include "audio/ModelStore.h"

#include <QString>

#include <optional>

namespace ModelFiles {

enum class Verdict { unknown, fit, damaged };

// The file's SHA-256 (lower-case hex) equals `sha256`; false when it cannot
// be read.
bool digestMatches(const QString& path, const QString& sha256);

// Checks the model file at `path` (reads it the first time); nothing when
// it is fit or missing, else why it is not, for the log.
std::optional<QString> problem(const QString& path);

// What is known about the file as it is now, without reading it.
Verdict known(const QString& path);

// What is known, or else what a quick look tells, cheap enough for the
// moment a take starts: a GGML file's header and length (its shape and
// whether its weights can be in it), and a small file's digest. A file
// found damaged so is remembered as such; one that passes stays unknown
// until the whole check. A speech model only (whisper files are GGML).
Verdict glance(const QString& path);

// The catalogue entry whose file is at `path` (speech or language model).
std::optional<ModelStore::Model> catalogued(const QString& path);

// What the user is told about a damaged file of the model, in the pill and
// aloud: what Settings → Model offers for it (a download, "Remove"), or
// that only reinstalling repairs the copy a package installed.
QString damagedText(const ModelStore::Model& model);
QString damagedSpoken(const ModelStore::Model& model);

// Forgets every answer, in memory only (the support folder's record stays).
void resetForTesting();

} // namespace ModelFiles
