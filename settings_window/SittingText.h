// SittingText: the selectable, wrapping plain text of a history sitting. A
// selectable label measures itself in a text document of its own, laying it
// out twice for every size it is asked (once at the width asked, once back
// at its own), and a list of cards asks a great many sizes; this one answers
// from a second document laid out once for each width asked, with the very
// numbers the label would give.
#pragma once

#include <QLabel>
#include <QTextDocument>

#include <optional>
#include <utility>
#include <vector>

class SittingText final : public QLabel {
public:
    explicit SittingText(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void changeEvent(QEvent* event) override;

private:
    // The text's size at a text width (-1: the document's own choice).
    QSize textSize(int width) const;
    // Only plain text without margins, indent or frame is measured here (no
    // text at all is not measured as text).
    bool measuredHere() const;
    void forget() const;

    mutable QTextDocument measure_;
    mutable QString measured_;
    mutable bool ready_ = false;
    mutable std::vector<std::pair<int, QSize>> sizes_;
};
