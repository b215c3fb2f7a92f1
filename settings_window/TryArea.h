// TryArea: a try box. A framed rich-text box with an outcome line under it
// ("what happened" and a "Clear" link). Its owner gives it a run action;
// pressing Return, or dictating while the box has the keyboard focus, hands
// the text to that action, which rewrites the box (keeping bold, italic and
// underline where the text did not change) and says what it did. Nothing
// typed or said into a try box ever leaves it.
//
// PlaceholderTextView is the text view behind the box: a QTextEdit drawing a
// placeholder while empty and lighting its frame while focused. MultilineField
// is a growing multi-line input in the same framed look.
//
// TryArea::focused names the box that has the keyboard focus; the
// application object's transcript handler reads it and hands dictated lines
// to that box while its window is active. The three static actions are
// filled by the application object at start-up.
//
// Main thread only.
#pragma once

#include "actions/VoiceActions.h"
#include "commands/TextOps.h"
#include "foundation/CommandWords.h"

#include <QPointer>
#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

class BrandLabel;
class KitStack;
class TextButton;
class TryArea;

// The rounded frame around a try box or a multi-line field: the accent
// border while its text view has the focus, the line colour otherwise.
class TryFrame : public QWidget {
public:
    explicit TryFrame(QWidget* parent = nullptr);
    bool focused = false;

protected:
    void paintEvent(QPaintEvent*) override;
};

class PlaceholderTextView : public QTextEdit {
public:
    explicit PlaceholderTextView(QWidget* parent = nullptr);

    QString placeholder() const { return placeholderText(); }
    void setPlaceholder(const QString& text) { setPlaceholderText(text); }
    QPointer<TryFrame> frameView;
    // A wheel turn the text cannot scroll goes on to the page around it.
    bool passesWheel = false;

    // Room between the frame and the text, left and right, top and bottom.
    void setInsets(int horizontal, int vertical) { setViewportMargins(horizontal, vertical, horizontal, vertical); }
    QMargins insets() const { return viewportMargins(); }

    // The box's plain font: 14 points, regular.
    static QFont plainFont();

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    // A window that merely stops being active keeps its focused view, as the
    // focus stays in place for when it comes back.
    static bool keepsFocus(Qt::FocusReason reason);
};

class TryArea : public QWidget {
public:
    using Run = std::function<void(const QString& text, TryArea* area)>;
    using Range = TextOps::Range;

    class Box : public PlaceholderTextView {
    public:
        explicit Box(TryArea* owner);
        QPointer<TryArea> owner;

    protected:
        void keyPressEvent(QKeyEvent*) override;
        void focusInEvent(QFocusEvent*) override;
        void focusOutEvent(QFocusEvent*) override;
    };

    TryArea(const QString& placeholder, int height, bool rich, Run run, QWidget* parent = nullptr);
    ~TryArea() override;

    Run run;
    Box* box;
    TryFrame* frameView;
    BrandLabel* verdict;
    TextButton* clear();
    std::function<void()> onClear;

    // Shows an outcome; an empty message hides it.
    void say(const QString& message);
    // Replaces the box text by its smallest change and places the selection
    // (none, or beyond the end: the caret at the end).
    void apply(const QString& text, std::optional<Range> select);
    // Bold, italic or underline on a range: off when all of it has it, else on.
    void toggle(VoiceCommands::Style style, Range range);
    // The "Clear" link.
    void wipe();
    void fitLine();
    // The box text, line breaks as "\n".
    QString text() const;
    Range selectedRange() const;
    bool lineShown() const;

    // The try box with the keyboard focus, if any.
    static QPointer<TryArea> focused;
    // Set by the application object at start-up.
    static std::function<std::optional<QString>()> takeWaiting;
    static std::function<void()> showCommands;
    static std::function<void(const VoiceActions::Action&)> runAction;

    // Whether a dictated line goes to the focused try box: one is focused and
    // its window is the active window.
    static TryArea* takingDictation();

private:
    void textChanged();
    void returnPressed(bool shift);

    KitStack* stack_;
    QWidget* lineRow_;
    TextButton* clear_ = nullptr;
    QWidget* clearSlot_;
};

// A multi-line input field that grows with its text from 32 to 170 points,
// then scrolls. Return starts a new line; Tab and Shift-Tab move the focus.
class MultilineField : public QWidget {
public:
    explicit MultilineField(const QString& placeholder, QWidget* parent = nullptr);

    PlaceholderTextView* box;
    TryFrame* frameView;
    std::function<void()> onChange;
    // Fits the height to the text.
    void fit();
    int fieldHeight() const { return height_; }
    // The plain text, line breaks as "\n"; setting it fits the field.
    QString text() const;
    void setText(const QString& text);

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int height_ = 32;
};
