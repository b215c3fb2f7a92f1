// Agreement::rendered: a legal document as one styled text document.
#include "firstrun/Agreement.h"

#include "presentation/kit/Kit.h"
#include "presentation/Brand.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

namespace Agreement {

namespace {

constexpr qreal kTab = 18;

using Kit::systemFont;

struct Style {
    QFont regular;
    QFont bold;
    QColor colour;
};

QTextBlockFormat paragraph(qreal before, qreal after, qreal head = 0, qreal firstLine = 0)
{
    QTextBlockFormat f;
    f.setLineHeight(2, QTextBlockFormat::LineDistanceHeight);
    f.setTopMargin(before);
    f.setBottomMargin(after);
    f.setLeftMargin(head);
    f.setTextIndent(firstLine - head);
    f.setTabPositions({QTextOption::Tab(head, QTextOption::LeftTab)});
    return f;
}

// The link a run's "a" names, when it reads as an absolute address.
std::optional<QUrl> linkOf(const Run& run)
{
    if (!run.a)
        return std::nullopt;
    const QUrl url(*run.a, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

class Writer {
public:
    explicit Writer(QTextDocument* doc) : cursor_(doc) {}

    // Starts a paragraph: the first one reuses the document's empty block.
    void begin(const QTextBlockFormat& format)
    {
        if (started_)
            cursor_.insertBlock(format, QTextCharFormat());
        else
            cursor_.setBlockFormat(format);
        started_ = true;
    }

    void text(const QString& s, const QFont& font, const QColor& colour)
    {
        QTextCharFormat f;
        f.setFont(font);
        f.setForeground(colour);
        cursor_.insertText(s, f);
    }

    void run(const Run& r, const Style& style)
    {
        QFont font = r.b ? style.bold : style.regular;
        if (r.i)
            font.setItalic(true);
        QTextCharFormat f;
        f.setFont(font);
        f.setForeground(style.colour);
        if (const auto url = linkOf(r)) {
            QString tip = *r.a;
            if (tip.startsWith(QLatin1String("mailto:")))
                tip = tip.mid(7);
            f.setAnchor(true);
            f.setAnchorHref(url->toString(QUrl::FullyEncoded));
            f.setToolTip(tip);
            f.setForeground(Brand::accent());
            f.setFontUnderline(true);
        }
        cursor_.insertText(r.s, f);
    }

    void runs(const QList<Run>& list, const Style& style)
    {
        for (const Run& r : list)
            run(r, style);
    }

private:
    QTextCursor cursor_;
    bool started_ = false;
};

} // namespace

QTextDocument* rendered(const Doc& doc, QObject* parent)
{
    auto* out = new QTextDocument(parent);
    out->setDocumentMargin(0);
    out->setDefaultFont(systemFont(13, QFont::Normal));
    Writer write(out);

    const QFont body = systemFont(13, QFont::Normal);
    const QFont bodyBold = systemFont(13, QFont::DemiBold);
    const QColor ink = Brand::ink();
    const QColor mute = Brand::mute();

    for (qsizetype n = 0; n < doc.blocks.size(); ++n) {
        const Block& block = doc.blocks[n];
        const QString& t = block.t;
        const QList<Run> runs = block.runs.value_or(QList<Run>());

        if (t == QLatin1String("h1") || t == QLatin1String("h2") || t == QLatin1String("h3")
            || t == QLatin1String("h4")) {
            qreal size = 13.5, before = n == 0 ? 0 : 8, after = 4;
            if (t == QLatin1String("h1"))
                size = 19, before = 0, after = 2;
            else if (t == QLatin1String("h2"))
                size = 15, before = n == 0 ? 0 : 14, after = 6;
            // Headings are bold whether or not a run asks for it.
            const QFont display = Brand::display(size, QFont::Bold);
            write.begin(paragraph(before, after));
            write.runs(runs, Style{display, display, ink});
        } else if (t == QLatin1String("updated")) {
            write.begin(paragraph(0, 12));
            write.runs(runs, Style{systemFont(12.5, QFont::Normal), systemFont(12.5, QFont::DemiBold), mute});
        } else if (t == QLatin1String("li")) {
            const int depth = block.level && *block.level >= 1 ? *block.level : 1;
            write.begin(paragraph(0, 5, depth * kTab, (depth - 1) * kTab));
            write.text(QStringLiteral("•\t"), body, mute);
            write.runs(runs, Style{body, bodyBold, ink});
        } else if (t == QLatin1String("row") || t == QLatin1String("head")) {
            const QList<QList<Run>> cells = block.cells.value_or(QList<QList<Run>>());
            for (qsizetype c = 0; c < cells.size(); ++c) {
                const bool last = c == cells.size() - 1;
                if (c == 0) {
                    write.begin(paragraph(4, last ? 6 : 1));
                    write.runs(cells[c], Style{bodyBold, bodyBold, ink});
                } else {
                    write.begin(paragraph(0, last ? 6 : 1, 14, 14));
                    write.runs(cells[c], Style{body, bodyBold, ink});
                }
            }
        } else {
            const bool afterItem = n > 0 && doc.blocks[n - 1].t == QLatin1String("li");
            write.begin(paragraph(afterItem ? 6 : 0, 9));
            write.runs(runs, Style{body, bodyBold, ink});
        }
    }
    return out;
}

} // namespace Agreement
