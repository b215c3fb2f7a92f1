// CommandSandbox: the try-it box's own little text field. It plays parsed
// dictation and spoken commands on a text of its own with the same text
// operations as real typing, and tells the box what happened: a sentence to
// show, a style to toggle on a range, a range to select, or something only
// the box itself can do. Nothing ever leaves the box.
//
// Ranges and the caret count UTF-16 units. A value type; main thread only.
#pragma once

#include "commands/TextOps.h"
#include "commands/VoiceCommands.h"

#include <QList>
#include <QString>

#include <optional>

struct CommandSandbox {
    using Range = TextOps::Range;

    struct StyledRange {
        VoiceCommands::Style style = VoiceCommands::Style::bold;
        Range range;
        bool operator==(const StyledRange&) const = default;
    };

    // What only the box can do.
    enum class Ask { showCommands, pasteHere, lock, unlock };

    struct Outcome {
        QString said;
        std::optional<StyledRange> style;
        std::optional<Range> select;
        std::optional<Ask> ask;
        bool operator==(const Outcome&) const = default;
    };

    QString text;
    std::optional<Range> last;       // the text most recently added or replaced
    std::optional<Range> selection;  // a real range inside the text
    std::optional<QString> before;   // the text before the last change (undo)
    std::optional<QString> redoText;
    std::optional<StyledRange> lastStyle;
    std::optional<int> caret;        // strictly inside the text, nothing selected

    // Takes the box's current text and selection (a caret is an empty range).
    void adopt(const QString& boxText, Range selected);
    // Plays the items in order.
    Outcome apply(const QList<VoiceCommands::Item>& items);

private:
    // Every change of the text goes through these, with the outcome built
    // so far: a range it reports for the old text moves with the change, or
    // is dropped when the change touched it. A change undo can take back
    // becomes what undo undoes, in place of the last style.
    void add(const QString& spoken, Outcome& outcome);
    void run(const VoiceCommands::Command& command, Outcome& outcome);
    std::optional<Range> range(const VoiceCommands::Scope& scope) const;
    void replace(Range r, const QString& with, Outcome& outcome);
    void clear(const QString& newText, Outcome& outcome);
    void setText(const QString& newText, const TextOps::Change& change, Outcome& outcome);
    void setText(const QString& newText, Outcome& outcome);
    bool usableLast() const;
};
