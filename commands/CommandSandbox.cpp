#include "commands/CommandSandbox.h"

#include "commands/CommandRunner.h"

#include <algorithm>

using VoiceCommands::Command;
using VoiceCommands::Scope;

namespace {

bool isGap(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// Spaces and tabs off both ends; line feeds stay.
QString trimSpacesAndTabs(const QString& s)
{
    int start = 0;
    int end = int(s.size());
    while (start < end && (s[start] == u' ' || s[start] == u'\t'))
        ++start;
    while (end > start && (s[end - 1] == u' ' || s[end - 1] == u'\t'))
        --end;
    return s.mid(start, end - start);
}

QString deletedSentence(const char* unit, const char* units, int n)
{
    if (n == 1)
        return QStringLiteral("Deleted the last %1.").arg(QLatin1String(unit));
    return QStringLiteral("Deleted the last %1 %2.").arg(n).arg(QLatin1String(units));
}

const QString kNothingYet = QStringLiteral("Nothing here to change yet.");

// Where a range of the old text lies after the change: moved along when the
// change is wholly before it, grown or shrunk when the change lies within
// it; nothing when the change cuts across an end or leaves it empty.
std::optional<TextOps::Range> moved(TextOps::Range r, const TextOps::Change& change)
{
    const int start = change.range.location;
    const int end = start + change.range.length;
    const int delta = int(change.replacement.size()) - change.range.length;
    const int rEnd = r.location + r.length;
    if (rEnd <= start)
        return r;
    if (r.location >= end)
        return TextOps::Range{r.location + delta, r.length};
    if (r.location <= start && end <= rEnd && r.length + delta >= 1)
        return TextOps::Range{r.location, r.length + delta};
    return std::nullopt;
}

} // namespace

void CommandSandbox::adopt(const QString& boxText, Range selected)
{
    if (boxText != text) {
        before = text;  // undo brings back the text from before the user's own edit
        text = boxText;
        last.reset();
        lastStyle.reset();
    }
    const int length = int(text.size());
    if (selected.length >= 1 && selected.location >= 0 && selected.location + selected.length <= length)
        selection = selected;
    else
        selection.reset();
    if (selected.length == 0 && selected.location >= 0 && selected.location < length)
        caret = selected.location;
    else
        caret.reset();
}

CommandSandbox::Outcome CommandSandbox::apply(const QList<VoiceCommands::Item>& items)
{
    Outcome outcome;
    for (const auto& item : items) {
        if (item.kind == VoiceCommands::Item::Kind::text) {
            add(item.text, outcome);
            outcome.said.clear();
            outcome.select.reset();
        } else {
            run(item.command, outcome);
        }
    }
    return outcome;
}

void CommandSandbox::setText(const QString& newText, const TextOps::Change& change, Outcome& outcome)
{
    if (outcome.select)
        outcome.select = moved(*outcome.select, change);
    if (outcome.style) {
        const auto r = moved(outcome.style->range, change);
        if (r)
            outcome.style->range = *r;
        else
            outcome.style.reset();
    }
    if (lastStyle) {
        const auto r = moved(lastStyle->range, change);
        if (r)
            lastStyle->range = *r;
        else
            lastStyle.reset();
    }
    // What the box keeps follows the change too, so a later tidy-up (a trim
    // after "scratch that") never leaves it pointing past the text.
    const int size = int(newText.size());
    if (last) {
        if (const auto r = moved(*last, change))
            last = *r;
        else {
            const int at = std::min(last->location, size);
            last = Range{at, std::min(last->length, size - at)};
        }
    }
    if (selection) {
        if (const auto r = moved(*selection, change))
            selection = *r;
        else
            selection.reset();
    }
    if (caret) {
        const auto r = moved(Range{*caret, 0}, change);
        caret = r ? r->location : std::min(*caret, size);
    }
    text = newText;
}

void CommandSandbox::setText(const QString& newText, Outcome& outcome)
{
    setText(newText, TextOps::minimalChange(text, newText), outcome);
}

void CommandSandbox::add(const QString& spoken, Outcome& outcome)
{
    before = text;
    lastStyle.reset();
    outcome.select.reset();
    const int n = int(spoken.size());
    if (selection) {
        const Range r = *selection;
        setText(QString(text).replace(r.location, r.length, spoken), {r, spoken}, outcome);
        last = Range{r.location, n};
        selection.reset();
        caret.reset();
    } else if (caret) {
        const int c = *caret;
        const QString lead = (c == 0 || isGap(text[c - 1])) ? QString() : QStringLiteral(" ");
        const QString trail = (c < text.size() && isGap(text[c])) ? QString() : QStringLiteral(" ");
        const QString inserted = lead + spoken + trail;
        setText(QString(text).insert(c, inserted), {{c, 0}, inserted}, outcome);
        last = Range{c + int(lead.size()), n};
        caret = c + int(inserted.size());
    } else {
        QString grown = text;
        if (!grown.isEmpty() && !grown.endsWith(u'\n'))
            grown = TextOps::readyForMore(grown);
        setText(grown + spoken, outcome);
        last = Range{int(grown.size()), n};
        caret.reset();
    }
}

void CommandSandbox::replace(Range r, const QString& with, Outcome& outcome)
{
    before = text;
    lastStyle.reset();
    outcome.select.reset();
    setText(QString(text).replace(r.location, r.length, with), {r, with}, outcome);
    last = Range{r.location, int(with.size())};
    selection.reset();
    caret.reset();
}

void CommandSandbox::clear(const QString& newText, Outcome& outcome)
{
    last.reset();
    selection.reset();
    caret.reset();
    before = text;
    lastStyle.reset();
    outcome.select.reset();
    setText(newText, outcome);
}

bool CommandSandbox::usableLast() const
{
    return last && last->length >= 1 && last->location >= 0 && last->location + last->length <= text.size();
}

std::optional<CommandSandbox::Range> CommandSandbox::range(const Scope& scope) const
{
    if (scope.kind == Scope::Kind::that) {
        if (selection)
            return selection;
        if (usableLast())
            return last;
        return std::nullopt;
    }
    if (!TextOps::fits(scope, text))
        return std::nullopt;
    const auto r = TextOps::span(scope, text, QString());
    if (r.length < 1)
        return std::nullopt;
    return r;
}

void CommandSandbox::run(const Command& command, Outcome& outcome)
{
    using K = Command::Kind;
    auto deletion = [&](QString (*op)(const QString&, int), const char* unit, const char* units) {
        const QString changed = op(text, command.count);
        if (changed == text) {
            outcome.said = kNothingYet;
            return;
        }
        clear(changed, outcome);
        outcome.said = deletedSentence(unit, units, command.count);
    };

    switch (command.kind) {
    case K::deleteWords: deletion(TextOps::removingLastWords, "word", "words"); break;
    case K::deleteSentences: deletion(TextOps::removingLastSentences, "sentence", "sentences"); break;
    case K::deleteParagraphs: deletion(TextOps::removingLastParagraphs, "paragraph", "paragraphs"); break;
    case K::recase: {
        const auto r = range(command.scope);
        if (!r) {
            outcome.said = kNothingYet;
            break;
        }
        const QString piece = text.mid(r->location, r->length);
        const QString converted = CommandRunner::recased(command.letterCase, piece);
        if (converted == piece) {
            outcome.said = QStringLiteral("That’s already in that case.");
            break;
        }
        const bool hadSelection = selection.has_value();
        replace(*r, converted, outcome);
        outcome.said = QStringLiteral("Changed the case.");
        if (hadSelection) {
            selection = last;
            outcome.select = last;
        }
        break;
    }
    case K::style: {
        const auto r = range(command.scope);
        if (!r) {
            outcome.said = kNothingYet;
            break;
        }
        lastStyle = StyledRange{command.style, *r};
        last = *r;
        static const char* names[] = {"Bold.", "Italic.", "Underlined."};
        outcome.said = QString::fromLatin1(names[int(command.style)]);
        outcome.style = StyledRange{command.style, *r};
        if (selection)
            outcome.select = *r;
        break;
    }
    case K::correct: {
        // Occurrences that do not overlap, as the real correction finds them.
        const int hits = command.from.isEmpty() ? 0 : int(text.split(command.from).size()) - 1;
        if (hits == 0) {
            outcome.said = QStringLiteral("Can’t find “%1”.").arg(command.from);
        } else if (hits == 1) {
            replace(Range{int(text.indexOf(command.from)), int(command.from.size())}, command.to, outcome);
            outcome.said = QStringLiteral("Changed “%1” to “%2”.").arg(command.from, command.to);
        } else {
            outcome.said = QStringLiteral("“%1” appears more than once.").arg(command.from);
        }
        break;
    }
    case K::select: {
        auto r = range(command.scope);
        if (!r && command.scope.kind == Scope::Kind::that && !text.isEmpty())
            r = Range{0, int(text.size())};
        if (!r) {
            outcome.said = kNothingYet;
            break;
        }
        selection = *r;
        last = *r;
        outcome.said = QStringLiteral(
            "Selected. Now say “Pellix, bold that”, “all caps that” or “scratch that”, or just talk to replace it.");
        outcome.select = *r;
        break;
    }
    case K::lock:
        outcome.said = QStringLiteral(
            "Lock keeps a session writing into one box while you look somewhere else. Try it in Thunderbird or LibreOffice Writer: "
            "click in, say “Pellix, lock”, then switch apps and keep talking.");
        outcome.ask = Ask::lock;
        break;
    case K::snippet:
        add(command.text, outcome);
        outcome.said = QStringLiteral("Typed your saved text.");
        break;
    case K::scratchThat:
        outcome.select.reset();
        if (selection) {
            Range r = *selection;
            const int end = r.location + r.length;
            if (end < text.size() && text[end] == u' ' && (r.location == 0 || text[r.location - 1] == u' '))
                ++r.length;
            replace(r, QString(), outcome);
            setText(trimSpacesAndTabs(text), outcome);
            outcome.said = QStringLiteral("Deleted what you selected.");
        } else if (usableLast()) {
            replace(*last, QString(), outcome);
            setText(trimSpacesAndTabs(text), outcome);
            last.reset();
            outcome.said = QStringLiteral("Took back the last thing you said.");
        } else {
            outcome.said = QStringLiteral("Nothing to take back.");
        }
        break;
    case K::undo:
        if (lastStyle) {
            outcome.said = QStringLiteral("Took the %1 off.").arg(VoiceCommands::rawValue(lastStyle->style));
            outcome.style = lastStyle;
            lastStyle.reset();
        } else if (before) {
            // The caret and the selection belong to the text swapped out, so
            // the swap clears them too.
            const QString old = *before;  // clear() overwrites `before`
            redoText = text;
            clear(old, outcome);
            outcome.said = QStringLiteral("Put it back.");
        } else {
            outcome.said = QStringLiteral("Nothing to undo.");
        }
        break;
    case K::redo:
        if (redoText) {
            clear(*redoText, outcome);
            redoText.reset();
            outcome.said = QStringLiteral("Done again.");
        } else {
            outcome.said = QStringLiteral("Nothing to redo.");
        }
        break;
    case K::newLine:
        setText(text + u'\n', outcome);
        outcome.said = QStringLiteral("Started a new line.");
        break;
    case K::newParagraph:
        setText(text + QStringLiteral("\n\n"), outcome);
        outcome.said = QStringLiteral("Started a new paragraph.");
        break;
    case K::stopListening: outcome.said = QStringLiteral("That ends a session."); break;
    case K::whatCanISay:
        outcome.said = QStringLiteral("Here’s everything you can say.");
        outcome.ask = Ask::showCommands;
        break;
    case K::unlock:
        outcome.said = QStringLiteral("Unlocked. In a real app your words follow you again.");
        outcome.ask = Ask::unlock;
        break;
    case K::pasteHere: outcome.ask = Ask::pasteHere; break;
    }
}
