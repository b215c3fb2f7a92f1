// The command reference: what can be said, one row per command key, as the
// reference window, the settings panel and the suggestions show it.
#include "commands/CommandTexts.h"
#include "commands/VoiceCommands.h"

namespace VoiceCommands {

const QList<Reference>& reference()
{
    static const QList<Reference> rows = {
        {"scratchThat", "Remove what you just said", {"Scratch that", "Never mind"},
         {"Delete that", "Erase that", "Forget that", "Take that back"},
         QStringLiteral("Takes out the last thing Pellix typed for you."), false},
        {"deleteWords", "Delete the last few words", {"Delete last word", "Delete last three words"}, {},
         QStringLiteral("Removes up to ten words from the end of what you said."), false},
        {"deleteSentence", "Delete the last sentence", {"Delete last sentence", "Delete last two sentences"}, {},
         QStringLiteral("Removes whole sentences from the end of what you said."), false},
        {"deleteParagraph", "Delete the last paragraph", {"Delete last paragraph", "Delete paragraph"}, {},
         QStringLiteral("Removes the paragraph before your cursor."), false},
        {"undo", "Bring it back", {"Undo that", "Put it back"}, {"Bring it back", "Restore that", "Revert that"},
         CommandTexts::undoMeaning(), false},
        {"redo", "Redo", {"Redo that", "Redo"}, {}, CommandTexts::redoMeaning(), false},
        {"newLine", "Start a new line", {"New line", "Next line"}, {"Line break", "Start a new line"},
         QStringLiteral("The same as pressing Return once."), false},
        {"newParagraph", "Start a new paragraph", {"New paragraph", "Next paragraph"},
         {"Paragraph break", "Start a new paragraph"}, QStringLiteral("The same as pressing Return twice."), false},
        {"capThat", "Title case", {"Cap that", "Cap last three words"}, {}, std::nullopt, true},
        {"allCapsThat", "Make it capitals", {"All caps that"}, {},
         QStringLiteral("Turns the last thing you said into CAPITAL LETTERS."), false},
        {"lowercase", "Make it small letters", {"Lowercase that"}, {},
         QStringLiteral("Turns the last thing you said into small letters."), false},
        {"sentenceCase", "Sentence case", {"Sentence case that"}, {}, std::nullopt, true},
        {"formatting", "Bold, italic or underline", {"Bold that", "Italic that", "Underline that"}, {},
         QStringLiteral("Styles the last thing you said, in apps like Thunderbird and LibreOffice Writer."), false},
        {"correct", "Correct a word", {"Correct Monday to Tuesday"}, {}, std::nullopt, true},
        {"select", "Highlight what you said", {"Select last word", "Select last sentence"}, {},
         QStringLiteral("Highlights the last word or sentence, ready to change."), false},
        {"lock", "Keep typing into one box", {"Lock", "Lock Thunderbird"}, {},
         QStringLiteral("Your words keep going here while you look at other apps."), false},
        {"unlock", "Follow my cursor again", {"Unlock"}, {},
         QStringLiteral("Your words go back to wherever your cursor is."), false},
        {"pasteHere", "Drop in what I said earlier", {"Paste here", "Drop it here"},
         {"Paste it here", "Put it here", "Send it here"},
         QStringLiteral("Puts words said away from a text box where your cursor is."), false},
        {"stopListening", "Stop listening", {"Stop listening", "I'm done"}, {},
         QStringLiteral("Turns the microphone off until you press your shortcut again."), false},
        {"whatCanISay", "Show all commands", {"What can I say", "Show commands"}, {},
         QStringLiteral("Opens this list on screen, over whatever you're working in."), false},
    };
    return rows;
}

QList<Reference> listed()
{
    QList<Reference> out;
    for (const Reference& row : reference())
        if (!row.hidden)
            out.append(row);
    return out;
}

QStringList Reference::choices() const
{
    if (also.isEmpty())
        return {};
    return QStringList{say.value(1)} + also;
}

QString Reference::note(const std::optional<QString>& chosen) const
{
    QStringList shown;
    if (chosen && choices().contains(*chosen))
        shown = {*chosen};
    else if (say.size() >= 2)
        shown = say.mid(1);
    else
        return {};
    for (QString& phrase : shown)
        phrase = QStringLiteral("\u201C%1\u201D").arg(phrase);
    return QStringLiteral("or ") + shown.join(QStringLiteral(", "));
}

} // namespace VoiceCommands
