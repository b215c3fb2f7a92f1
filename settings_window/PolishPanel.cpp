#include "settings_window/PolishPanel.h"

namespace PolishPanel {

namespace {

LevelTexts withModel(Polish::Level level)
{
    switch (level) {
    case Polish::Level::light:
        return {QStringLiteral("Takes out ums and uhs, and touches nothing else."),
                QStringLiteral("Um, can we, uh, meet at five, no wait, six?"),
                QStringLiteral("Can we meet at five, no wait, six?"), {}};
    case Polish::Level::full:
        return {QStringLiteral("All of Standard, plus spoken habits like “you know” and “like”."),
                QStringLiteral("You know, can we, like, meet at five, no wait, six?"), QStringLiteral("Can we meet at six?"),
                {}};
    case Polish::Level::standard: break;
    }
    return {QStringLiteral("Takes out ums, repeated words and anything you corrected as you spoke."),
            QStringLiteral("Um, can we, uh, we meet at five, no wait, six?"), QStringLiteral("Can we meet at six?"), {}};
}

} // namespace

LevelTexts levelTexts(const QString& level, bool modelRuns)
{
    const Polish::Level chosen = Polish::levelFrom(level);
    LevelTexts texts = withModel(chosen);
    if (modelRuns)
        return texts;
    // The rules alone, as a line would get them now: the model is not asked.
    Polish::Deps rulesOnly;
    rulesOnly.limitSeconds = 0;
    const QString rules = Polish::run(texts.before, chosen, rulesOnly).line.trimmed();
    if (rules != texts.after) {
        texts.withModel = QStringLiteral("With the language model: “%1”").arg(texts.after);
        texts.after = rules;
    }
    return texts;
}

QString switchHelp(bool modelRuns)
{
    if (modelRuns)
        return QStringLiteral("Tidies how you speak before your words are typed, using the on-device language model on "
                              "this computer.");
    return QStringLiteral("Tidies how you speak before your words are typed. Until the language model runs, it uses its "
                          "rules alone, which leave in what you correct as you speak.");
}

QString shownLevel(const QString& level)
{
    return Polish::rawValue(Polish::levelFrom(level));
}

LockNotice notice(Polish::Lock lock)
{
    // The system the model needs is this desktop's, not a Mac's.
    switch (lock) {
    case Polish::Lock::updateMacOS:
        return {QStringLiteral("Polished needs a newer system"),
                QStringLiteral("Update this computer’s system and Polished also takes out what you correct as you "
                               "speak. Until then, Polished uses its rules alone."),
                QStringLiteral("Open Software Update")};
    case Polish::Lock::switchOn:
        // This desktop's model is a download of Pellix's own, offered beside the notice.
        return {QStringLiteral("Corrections need the language model"),
                QStringLiteral("Download it below and Polished also takes out what you correct as you speak. It runs "
                               "on this computer. Until then, Polished uses its rules alone."),
                std::nullopt};
    case Polish::Lock::gettingReady:
        return {QStringLiteral("Polished is getting ready"),
                QStringLiteral("Pellix is checking its language model. Until it finishes, Polished uses its rules "
                               "alone."),
                std::nullopt};
    case Polish::Lock::notThisMac: break;
    }
    return {QStringLiteral("The language model can’t run on this computer"),
            QStringLiteral("Polished uses its rules alone here, which leave in what you correct as you speak."),
            std::nullopt};
}

LockNotice damagedNotice()
{
    return {QStringLiteral("The language model’s file is damaged"),
            QStringLiteral("Download it again below, or remove it. Until then, Polished uses its rules alone."),
            std::nullopt};
}

std::optional<LockNotice> slowNotice(std::optional<double> lineSeconds)
{
    if (!lineSeconds || *lineSeconds <= Polish::lineLimitSeconds)
        return std::nullopt;
    return LockNotice{QStringLiteral("The language model is too slow on this computer"),
                      QStringLiteral("It took %1 seconds over a 30-word line, and a line waits for it at most %2, so "
                                     "lines are tidied by the rules alone until it runs in time.")
                          .arg(*lineSeconds, 0, 'f', 1)
                          .arg(Polish::lineLimitSeconds),
                      std::nullopt};
}

QString intelligenceAddress()
{
    return QStringLiteral("settings:language-model");
}

QString softwareUpdateAddress()
{
    return QStringLiteral("settings:software-updates");
}

std::optional<QString> fixAddress(const std::optional<Polish::Lock>& lock)
{
    if (!lock)
        return std::nullopt;
    switch (*lock) {
    case Polish::Lock::updateMacOS: return softwareUpdateAddress();
    case Polish::Lock::switchOn:
    case Polish::Lock::gettingReady: return intelligenceAddress();
    case Polish::Lock::notThisMac: break;
    }
    return std::nullopt;
}

QString tryOutcome(const QString& text, const QString& polished, bool ranOutOfTime)
{
    const QString result = polished.trimmed();
    if (result.isEmpty())
        return QStringLiteral("Nothing left to type.");
    // Unchanged because the model had no time is not clean.
    if (result == text && ranOutOfTime)
        return QStringLiteral("The language model ran out of time. It types as you said it.");
    if (result == text)
        return QStringLiteral("Already clean. It types as you said it.");
    // The rules' result stands, and the user learns the model had no say.
    if (ranOutOfTime)
        return QStringLiteral("The language model ran out of time. It types: ") + result;
    return QStringLiteral("It types: ") + result;
}

} // namespace PolishPanel
