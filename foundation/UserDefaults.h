// UserDefaults: the few small values of interface state the program keeps
// between runs outside the settings record (the last note a voice action
// made, and the like).
//
// On this desktop they live in "defaults.ini" in the support folder, written
// through QSettings, which replaces the file atomically. Callable from any
// thread; a read-compare-write across calls needs a lock of the caller's.
#pragma once

#include <QString>

#include <optional>

namespace UserDefaults {

std::optional<QString> string(const QString& key);
void set(const QString& key, const QString& value);
void remove(const QString& key);

// Keeps every value in memory instead of the file (tests); off again restores the file.
void useMemoryForTesting(bool on);

} // namespace UserDefaults
