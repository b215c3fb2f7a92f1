// ListenError: why a listen-and-return gave no words.
#pragma once

#include <QString>

struct ListenError {
    enum class Kind { failed, busy, nothingHeard, timedOut };
    Kind kind = Kind::busy;
    QString message;  // failed: a readable sentence

    static ListenError failed(const QString& m) { return {Kind::failed, m}; }
    static ListenError busy() { return {Kind::busy, {}}; }
    static ListenError nothingHeard() { return {Kind::nothingHeard, {}}; }
    static ListenError timedOut() { return {Kind::timedOut, {}}; }
    bool operator==(const ListenError&) const = default;
};
