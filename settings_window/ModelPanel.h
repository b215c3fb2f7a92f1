// ModelPanel: which speech models the Model panel lists and which one it
// marks as in use. The shipped model is never listed: it is always there and
// steps in whenever the chosen one is missing.
#pragma once

#include "audio/ModelStore.h"

#include <QString>

#include <vector>

namespace ModelPanel {

// The catalogue without the shipped model, in catalogue order.
std::vector<ModelStore::Model> listed();
// True for the model transcription uses now for the chosen identifier.
bool inUse(const ModelStore::Model& model, const QString& chosen);

} // namespace ModelPanel
