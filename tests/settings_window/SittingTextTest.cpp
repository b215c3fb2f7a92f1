// The sitting text measures itself apart from the label's own document: its
// sizes must be the label's to the pixel, or cards would clip or gap.
#include "settings_window/SittingText.h"

#include <QApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

struct Sizes {
    QSize hint, least;
    QList<int> heights;
};

const QList<int> kWidths{-1, 0, 1, 40, 120, 333, 517, 800, 4000};

template <typename Label>
Sizes sizesOf(const Label& label)
{
    Sizes s{label.sizeHint(), label.minimumSizeHint(), {}};
    for (int w : kWidths)
        s.heights << label.heightForWidth(w);
    return s;
}

void expectSame(const Sizes& ours, const Sizes& label, const QString& what)
{
    EXPECT_EQ(ours.hint, label.hint) << what.toStdString();
    EXPECT_EQ(ours.least, label.least) << what.toStdString();
    EXPECT_EQ(ours.heights, label.heights) << what.toStdString();
}

TEST(SittingTextTest, MeasuresAsASelectableLabelDoes)
{
    const QStringList texts{
        QString(),
        QStringLiteral("Lunch at noon."),
        QStringLiteral("Dictated line 1: we should move the meeting to Thursday afternoon and send the notes round "
                       "before then.\nDictated line 2: and book the room."),
        QStringLiteral("First\n\nThird after an empty line\n"),
        QStringLiteral("https://example.com/a/very/long/address/without/any/spaces/that/cannot/wrap/anywhere/at/all"),
        QStringLiteral("Ünïcödé, テキストの折り返し, 中文文本, ‏עברית‏ and an emoji 😀 between words that wrap"),
    };
    for (const double points : {9.0, 12.5, 20.0}) {
        QFont font = QApplication::font();
        font.setPointSizeF(points);
        for (const QString& text : texts) {
            QLabel label;
            label.setTextFormat(Qt::PlainText);
            label.setWordWrap(true);
            label.setTextInteractionFlags(Qt::TextSelectableByMouse);
            label.setFont(font);
            label.setText(text);
            SittingText ours;
            ours.setFont(font);
            ours.setText(text);
            // Asked twice: the second answers come from what was measured.
            expectSame(sizesOf(ours), sizesOf(label), QStringLiteral("%1 pt: %2").arg(points).arg(text));
            expectSame(sizesOf(ours), sizesOf(label), QStringLiteral("again %1 pt: %2").arg(points).arg(text));
        }
    }
}

TEST(SittingTextTest, FollowsANewTextAndFont)
{
    SittingText ours;
    ours.setText(QStringLiteral("Short."));
    const int before = ours.heightForWidth(120);

    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString longer = QStringLiteral("A much longer text that wraps onto several lines at this narrow width.");
    label.setText(longer);
    ours.setText(longer);
    EXPECT_GT(ours.heightForWidth(120), before);
    expectSame(sizesOf(ours), sizesOf(label), QStringLiteral("new text"));

    QFont big = QApplication::font();
    big.setPointSizeF(22);
    label.setFont(big);
    ours.setFont(big);
    expectSame(sizesOf(ours), sizesOf(label), QStringLiteral("new font"));

    // With margins it leaves the measuring to the label.
    label.setContentsMargins(3, 4, 5, 6);
    ours.setContentsMargins(3, 4, 5, 6);
    expectSame(sizesOf(ours), sizesOf(label), QStringLiteral("margins"));
}

} // namespace
