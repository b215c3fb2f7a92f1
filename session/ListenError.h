// ListenError: why a listen-and-return gave no words.
#pragma once

#include <QString>

struct ListenError {
    // noModel: no speech model is on disk; the message says what to do.
    enum class Kind { failed, busy, nothingHeard, timedOut, noModel };
    Kind kind = Kind::busy;
    QString message;  // failed, noModel: a readable sentence

    static ListenError failed(const QString& m) { return {Kind::failed, m}; }
    static ListenError noModel(const QString& m) { return {Kind::noModel, m}; }
    static ListenError busy() { return {Kind::busy, {}}; }
    static ListenError nothingHeard() { return {Kind::nothingHeard, {}}; }
    static ListenError timedOut() { return {Kind::timedOut, {}}; }
    bool operator==(const ListenError&) const = default;
};
