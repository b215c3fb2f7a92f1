// OnboardingFlow: the first-run setup's steps and the rules that move
// between them, free of widgets: the step table, resuming at a saved step,
// the terms gate and the personal gate, and the personal details that become
// voice phrases. The setup window (Onboarding.h) drives it and draws it.
//
// A step's number is what the settings record keeps as `onboardingStep`
// (-1 once setup is finished); 3 names no step, because the steps were
// reordered after it was first stored.
#pragma once

#include "foundation/Settings.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace OnboardingFlow {

enum class Step { welcome = 0, microphone = 1, typing = 2, personal = 4, ready = 5, terms = 6 };

// The six steps in the order they are shown.
const QList<Step>& steps();
// The step of a stored number; none for 3, negative or above 6.
std::optional<Step> stepFrom(int raw);
// The position in the shown order (0 based), -1 when not shown.
int position(Step step);
// The sidebar's title of a step.
QString title(Step step);

// Where the user stands and what they moved on from.
struct Flow {
    Step step = Step::welcome;
    QSet<Step> passed;
    bool agreed = false;

    // The step a saved number resumes at: a negative number counts as 0, a
    // number naming no step gives the welcome; without agreement only the
    // terms step stands (any other gives the welcome). Every step before it
    // counts as passed.
    static Flow resume(int resumeAt, bool agreed);

    // What one move did: whether the page must be drawn again, the step
    // numbers reported on the way, and whether the personal error shows.
    struct Moved {
        bool render = false;
        QList<int> reported;
        bool personalError = false;
    };
    // Moves towards a step through the terms and the personal gates.
    // leavePersonal runs when the personal step is left (the fields are read
    // into the details); complete says whether the details let the user past
    // the personal step.
    Moved go(Step target, const std::function<void()>& leavePersonal, const std::function<bool()>& complete);
};

// ---- Personal details -------------------------------------------------------

struct Field {
    QString key;         // "first", "email"...
    QString label;       // "First name"
    QString phrase;      // "my first name"
    QString placeholder; // a neutral example
    bool required = false;
};
// The seven fields in the order of the page and of the phrases.
const QList<Field>& fields();

// Trimmed: exactly one "@" between a non-empty name and a domain of at
// least two labels, none of them empty; no white space, control character
// or quote inside; at most kLongestEmail bytes in UTF-8, the name at most
// kLongestEmailName.
bool looksLikeEmail(const QString& text);
inline constexpr int kLongestEmail = 254;
inline constexpr int kLongestEmailName = 64;
// A first name, and an e-mail that is empty or looks like one (both trimmed).
bool personalComplete(const QMap<QString, QString>& personal);
// What the error line says: only what is really at fault, so a given first
// name is never asked for again. Empty when the details are complete.
QString personalError(const QMap<QString, QString>& personal);
// The phrases the details make: "my name" (first and last joined) first,
// then one for every non-empty field in table order; each types its text.
QList<Settings::CustomPhrase> phrases(const QMap<QString, QString>& personal);

} // namespace OnboardingFlow
