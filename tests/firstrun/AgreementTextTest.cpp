#include "firstrun/Agreement.h"

#include "presentation/Brand.h"

#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

using Agreement::Block;
using Agreement::Doc;
using Piece = Agreement::Run;

namespace {

Block block(const QString& t, QList<Piece> runs = {Piece{"text"}}, std::optional<int> level = std::nullopt)
{
    return Block{t, runs, std::nullopt, level};
}

Block row(const QString& t, QList<QList<Piece>> cells)
{
    return Block{t, std::nullopt, cells, std::nullopt};
}

struct Para {
    QString text;
    QTextBlockFormat format;
    QList<QTextCharFormat> runs;  // one per fragment
};

QList<Para> paragraphs(const Doc& d)
{
    std::unique_ptr<QTextDocument> doc(Agreement::rendered(d));
    QList<Para> out;
    for (QTextBlock b = doc->begin(); b != doc->end(); b = b.next()) {
        Para p{b.text(), b.blockFormat(), {}};
        for (auto it = b.begin(); !it.atEnd(); ++it)
            p.runs << it.fragment().charFormat();
        out << p;
    }
    return out;
}

} // namespace

TEST(AgreementText, EveryBlockKindGetsItsSpacingAndIndents)
{
    Doc d;
    d.blocks = {
        block("h2"),                         // 0: first block, no space before
        block("p"),                          // 1
        block("li", {Piece{"deep"}}, 3),       // 2
        block("quote"),                      // 3: a paragraph, right after an item
        block("h2"),                         // 4
        block("h3"),                         // 5
        block("li", {Piece{"flat"}}, 0),       // 6: level 0 counts as 1
        block("updated"),                    // 7
        row("head", {{Piece{"only"}}}),        // 8
        row("row", {{Piece{"k", false}}, {Piece{"v1"}}, {Piece{"v2"}}}),  // 9-11
        row("row", {}),                      // adds nothing
        block("h1"),                         // 12
    };
    const QList<Para> p = paragraphs(d);
    ASSERT_EQ(p.size(), 13);

    struct Want { int n; qreal before, after, head, first; QString text; };
    const Want want[] = {
        {0, 0, 6, 0, 0, "text"},
        {1, 0, 9, 0, 0, "text"},
        {2, 0, 5, 54, 36, QStringLiteral("•\tdeep")},
        {3, 6, 9, 0, 0, "text"},
        {4, 14, 6, 0, 0, "text"},
        {5, 8, 4, 0, 0, "text"},
        {6, 0, 5, 18, 0, QStringLiteral("•\tflat")},
        {7, 0, 12, 0, 0, "text"},
        {8, 4, 6, 0, 0, "only"},
        {9, 4, 1, 0, 0, "k"},
        {10, 0, 1, 14, 14, "v1"},
        {11, 0, 6, 14, 14, "v2"},
        {12, 0, 2, 0, 0, "text"},
    };
    for (const Want& w : want) {
        const QTextBlockFormat& f = p[w.n].format;
        EXPECT_EQ(p[w.n].text, w.text) << w.n;
        EXPECT_EQ(f.topMargin(), w.before) << w.n;
        EXPECT_EQ(f.bottomMargin(), w.after) << w.n;
        EXPECT_EQ(f.leftMargin(), w.head) << w.n;
        EXPECT_EQ(f.leftMargin() + f.textIndent(), w.first) << w.n;
        EXPECT_EQ(f.lineHeight(), 2) << w.n;
        ASSERT_EQ(f.tabPositions().size(), 1) << w.n;
        EXPECT_EQ(f.tabPositions()[0].position, w.head) << w.n;
    }
    // The last paragraph is the last block: no empty line at the end.
    EXPECT_FALSE(p.last().text.isEmpty());
}

TEST(AgreementText, FontsFollowTheBlockAndTheRun)
{
    Doc d;
    d.blocks = {
        block("h2", {Piece{"plain", false}}),
        block("p", {Piece{"n"}, Piece{"b", true}, Piece{"i", false, true}}),
        block("li", {Piece{"x"}}),
        row("row", {{Piece{"first"}}, {Piece{"rest"}}}),
    };
    const QList<Para> p = paragraphs(d);
    // A heading run that is not bold is still in the bold display font.
    EXPECT_EQ(p[0].runs[0].font().weight(), QFont::Bold);
    EXPECT_EQ(p[0].runs[0].font().pixelSize(), 15);
    EXPECT_EQ(p[1].runs[0].font().weight(), QFont::Normal);
    EXPECT_EQ(p[1].runs[1].font().weight(), QFont::DemiBold);
    EXPECT_TRUE(p[1].runs[2].font().italic());
    EXPECT_EQ(p[1].runs[0].foreground().color(), Brand::ink());
    // The bullet is mute, the item ink.
    EXPECT_EQ(p[2].runs[0].foreground().color(), Brand::mute());
    EXPECT_EQ(p[2].runs[1].foreground().color(), Brand::ink());
    // A row's first cell is bold whatever its runs say.
    EXPECT_EQ(p[3].runs[0].font().weight(), QFont::DemiBold);
    EXPECT_EQ(p[4].runs[0].font().weight(), QFont::Normal);
}

TEST(AgreementText, RunsWithAnAddressBecomeLinks)
{
    Doc d;
    d.blocks = {block("p", {Piece{"site", false, false, QString("https://pellix.test/privacy")},
                            Piece{"mail", false, false, QString("mailto:help@pellix.test")},
                            Piece{"bad", false, false, QString("not a url")}})};
    const QList<Para> p = paragraphs(d);
    ASSERT_EQ(p[0].runs.size(), 3);
    EXPECT_TRUE(p[0].runs[0].isAnchor());
    EXPECT_EQ(p[0].runs[0].anchorHref(), "https://pellix.test/privacy");
    EXPECT_EQ(p[0].runs[0].toolTip(), "https://pellix.test/privacy");
    EXPECT_EQ(p[0].runs[1].anchorHref(), "mailto:help@pellix.test");
    EXPECT_EQ(p[0].runs[1].toolTip(), "help@pellix.test");
    EXPECT_FALSE(p[0].runs[2].isAnchor());
    EXPECT_TRUE(p[0].runs[2].toolTip().isEmpty());
}
