// ModelPanel: which speech models the Model panel lists, which one it marks
// as in use and what it says under them. Every catalogue model gets a row,
// Quick first: on this desktop it ships with the program only when a
// packager put it among the resources, and otherwise downloads like the rest.
#pragma once

#include "audio/ModelStore.h"

#include <QString>

#include <vector>

namespace ModelPanel {

// The catalogue, in catalogue order.
std::vector<ModelStore::Model> listed();
// True for the model transcription uses now for the chosen identifier.
bool inUse(const ModelStore::Model& model, const QString& chosen);
// The note under the rows; it only speaks of a built-in model when one shipped.
QString note();

} // namespace ModelPanel
