// How people ask for a voice action in their own words, kept as data: the
// only words a loose request may hold besides what its fields keep.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace AskingWords {

// The lexicon's sections: each action's own wording ("remind", "calendar",
// "note", "journal", "email", "send"), and the wording any request may hold.
inline const QString asking = QStringLiteral("asking");   // "could you", "I need to"
inline const QString closing = QStringLiteral("closing"); // "thanks", "if you can"
inline const QString filler = QStringLiteral("filler");   // "um", "you know"
inline const QString joining = QStringLiteral("joining"); // "to", "the": never after what it is about

// The phrases of a section, each as its lower-case words ("e-mail" as "e
// mail", as the words of an utterance are split); none for an unknown one.
const QList<QStringList>& phrases(const QString& section);

// Words said for a request that is not one: a repeat or a condition.
const QList<QStringList>& repeatsAndConditions();

} // namespace AskingWords
