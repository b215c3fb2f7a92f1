#include "settings_window/PolishPanel.h"

namespace PolishPanel {

LevelTexts levelTexts(const QString& level)
{
    switch (Polish::levelFrom(level)) {
    case Polish::Level::light:
        return {QStringLiteral("Takes out ums and uhs, and touches nothing else."),
                QStringLiteral("Um, can we, uh, meet at five, no wait, six?"),
                QStringLiteral("Can we meet at five, no wait, six?")};
    case Polish::Level::full:
        return {QStringLiteral("All of Standard, plus spoken habits like “you know” and “like”."),
                QStringLiteral("You know, can we, like, meet at five, no wait, six?"), QStringLiteral("Can we meet at six?")};
    case Polish::Level::standard: break;
    }
    return {QStringLiteral("Takes out ums, repeated words and anything you corrected as you spoke."),
            QStringLiteral("Um, can we, uh, we meet at five, no wait, six?"), QStringLiteral("Can we meet at six?")};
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
                QStringLiteral("Update this computer’s system and Polished switches on. Dictation works exactly as it "
                               "does now in the meantime."),
                QStringLiteral("Open Software Update")};
    case Polish::Lock::switchOn:
        // This desktop's model is a download of Pellix's own, offered beside the notice.
        return {QStringLiteral("Polished needs its language model"),
                QStringLiteral("Download the language model below and Polished switches on. It runs on this "
                               "computer, and dictation works exactly as it does now in the meantime."),
                std::nullopt};
    case Polish::Lock::gettingReady:
        return {QStringLiteral("Polished is getting ready"),
                QStringLiteral("Pellix is checking its language model. Polished switches on when it finishes."),
                std::nullopt};
    case Polish::Lock::notThisMac: break;
    }
    return {QStringLiteral("Polished isn’t available on this computer"),
            QStringLiteral("This computer or its language setting can’t run it. Dictation works exactly as before."),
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

bool canRun(const std::optional<Polish::Lock>& lock)
{
    return lock != Polish::Lock::notThisMac;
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
    return QStringLiteral("It types: ") + result;
}

} // namespace PolishPanel
