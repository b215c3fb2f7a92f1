// ModelStore: the catalogue of the four whisper.cpp speech models and what
// goes with it: look-up by identifier, the model actually used when the
// chosen one is not on disk, where each file lives, removing a downloaded
// model and the free-space test before a download. The stored identifier's
// migration (ModelStore::migrate) lives with the settings in foundation.
//
// Everything here is static and answers instead of failing; callable from
// any thread.
#pragma once

#include "foundation/ModelIds.h"

#include <QString>

#include <optional>
#include <vector>

namespace ModelStore {

struct Model {
    QString id;                    // stored in the settings
    QString name;                  // display name
    QString detail;                // one sentence for the model row
    std::optional<QString> badge;  // short highlight beside the name
    QString file;                  // the GGML model file's name
    qint64 bytes = 0;              // the file's exact size
    std::optional<QString> sha256; // lower-case hex
    bool bundled = false;          // may ship among the resources, looked for there first
    // Where the file comes from when not the model download server.
    std::optional<QString> address;

    // The quick model among the resources when they hold it; otherwise the
    // models folder in the support folder plus the file name.
    QString url() const;

    bool operator==(const Model&) const = default;
};

// The catalogue, in the order the settings window lists it.
const std::vector<Model>& models();

// The on-device language model (a GGUF file in the models folder), which
// polishing and loose wording run on; not a speech model.
const Model& languageModel();

// The entry of an identifier; one not in the catalogue gives "clear".
const Model& model(const QString& id);

// The description a model row shows: the catalogue's, except that a model
// that may ship with the program is only called built in when it did.
QString detail(const Model& model);

// Whether a speech model is on disk for the chosen identifier at all.
bool anyOnDisk(const QString& chosen);

// The entry to use for a chosen identifier: the chosen one when its file
// exists, else "clear" when that file exists, else "quick".
const Model& resolved(const QString& id);

// Deletes a downloaded model's file; true when a file was deleted. The
// shipped model is never removed.
bool remove(const Model& model);
// The model's file is the copy a package installed among the resources
// (Quick, when there is one): only reinstalling replaces it.
bool shipped(const Model& model);

// Free bytes on the support folder's volume, asked through its nearest
// existing folder; none when the system gives no answer.
std::optional<qint64> availableBytes();

// Nothing when the support folder's volume has room for the model plus a
// margin of 500 MB, else "This needs <size> and you have <free> free.".
std::optional<QString> spaceProblem(const Model& model);
// The same test against a given free capacity (none: the question had no answer).
std::optional<QString> spaceProblem(const Model& model, std::optional<qint64> available);

// A byte count as the file-size style writes it: "487.6 MB", "1.62 GB".
QString byteCount(qint64 bytes);

} // namespace ModelStore
