#include "presentation/kit/ViewFactories.h"

#include "presentation/kit/Dialogs.h"
#include "presentation/kit/Kit.h"

#include <QFontMetricsF>
#include <QPainter>

namespace {

QString css(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// A wrapping label of runs; its HTML is made again when the colours change.
class RichLabel : public QLabel {
public:
    RichLabel(const QString& source, qreal size) : source_(source), size_(size)
    {
        setTextFormat(Qt::RichText);
        setFont(Kit::systemFont(size));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setWordWrap(true);
        refresh();
    }

protected:
    void paintEvent(QPaintEvent* e) override
    {
        refresh();
        QLabel::paintEvent(e);
    }

private:
    void refresh()
    {
        const QString html = Label::richHtml(source_, size_);
        if (html != text())
            setText(html);
    }
    QString source_;
    qreal size_;
};

} // namespace

// --- BrandLabel -------------------------------------------------------------

BrandLabel::BrandLabel(const QString& text, Brand::Role role, const QFont& font, Lines lines, QWidget* parent)
    : QLabel(text, parent)
    , role_(role)
    , lines_(lines)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setTextInteractionFlags(Qt::NoTextInteraction);
    if (lines == Lines::wrap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true); // wrapped text: as tall as its width needs
        setSizePolicy(policy);
        setWordWrap(true);
    } else {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    Kit::keepColour(this, QPalette::WindowText, Brand::color(role_));
}

void BrandLabel::setRole(Brand::Role role)
{
    role_ = role;
    update();
}

QFont BrandLabel::shownFont() const
{
    QFont shown = font();
    if (lines_ != Lines::one || shrinkFloor_ <= 0 || shown.pixelSize() <= 0)
        return shown;
    const int room = contentsRect().width();
    while (shown.pixelSize() > shrinkFloor_ && QFontMetricsF(shown).horizontalAdvance(text()) > room)
        shown.setPixelSize(shown.pixelSize() - 1);
    return shown;
}

QString BrandLabel::shownText() const
{
    if (lines_ == Lines::wrap)
        return text();
    return QFontMetrics(shownFont()).elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize BrandLabel::minimumSizeHint() const
{
    if (lines_ == Lines::one)
        return {0, QLabel::minimumSizeHint().height()};
    return QLabel::minimumSizeHint();
}

void BrandLabel::paintEvent(QPaintEvent* e)
{
    Kit::keepColour(this, QPalette::WindowText, Brand::color(role_));
    if (lines_ == Lines::wrap) {
        QLabel::paintEvent(e);
        return;
    }
    QPainter p(this);
    p.setFont(shownFont());
    p.setPen(Brand::color(role_));
    p.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

// --- Label ------------------------------------------------------------------

namespace Label {

BrandLabel* micro(const QString& text)
{
    return new BrandLabel(text, Brand::Role::mute, Kit::systemFont(11.5), BrandLabel::Lines::wrap);
}

BrandLabel* help(const QString& text)
{
    return new BrandLabel(text, Brand::Role::mute, Kit::systemFont(12.5), BrandLabel::Lines::wrap);
}

BrandLabel* row(const QString& text)
{
    return new BrandLabel(text, Brand::Role::ink, Kit::systemFont(14, QFont::Medium), BrandLabel::Lines::one);
}

BrandLabel* title(const QString& text)
{
    return new BrandLabel(text, Brand::Role::ink, Brand::display(21, QFont::DemiBold), BrandLabel::Lines::one);
}

BrandLabel* heading(const QString& text)
{
    return new BrandLabel(text, Brand::Role::ink, Brand::display(14.5, QFont::DemiBold), BrandLabel::Lines::one);
}

std::vector<Run> richRuns(const QString& text)
{
    std::vector<Run> runs;
    const QStringList pieces = text.split(QStringLiteral("**"));
    for (qsizetype i = 0; i < pieces.size(); ++i)
        if (!pieces[i].isEmpty())
            runs.push_back({pieces[i], i % 2 == 1});
    return runs;
}

QString richHtml(const QString& text, qreal size)
{
    const int px = Kit::systemFont(size).pixelSize();
    QString html = QStringLiteral("<p style=\"-qt-line-height-type:line-distance;line-height:2px;"
                                  "font-size:%1px;color:%2;\">")
                       .arg(px)
                       .arg(css(Brand::mute()));
    for (const Run& run : richRuns(text)) {
        const QString escaped = run.text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (run.emphasis)
            html += QStringLiteral("<span style=\"font-weight:600;color:%1;\">%2</span>").arg(css(Brand::ink()), escaped);
        else
            html += escaped;
    }
    return html + QStringLiteral("</p>");
}

QLabel* rich(const QString& text, qreal size)
{
    return new RichLabel(text, size);
}

} // namespace Label

// --- Buttons ----------------------------------------------------------------

namespace Buttons {

namespace {
TextButton* textButton(const QString& title, std::function<void()> action, Brand::Role tint)
{
    auto* b = new TextButton(title, std::move(action));
    b->setFont(Kit::systemFont(12.5));
    b->setTint(tint);
    return b;
}
} // namespace

TextButton* link(const QString& title, std::function<void()> action)
{
    return textButton(title, std::move(action), Brand::Role::accent);
}

TextButton* quiet(const QString& title, std::function<void()> action)
{
    return textButton(title, std::move(action), Brand::Role::mute);
}

IconChip* pencil(std::function<void()> action)
{
    return new IconChip(QStringLiteral("pencil"), QStringLiteral("Edit"), std::move(action), QFont::Black, 12);
}

IconChip* bin(std::function<void()> action)
{
    return new IconChip(QStringLiteral("trash"), QStringLiteral("Delete"), std::move(action), QFont::Bold, 10.5);
}

} // namespace Buttons

// --- Stack ------------------------------------------------------------------

KitStack* Stack::tight(const QList<QWidget*>& views, int spacing)
{
    auto* stack = new KitStack(spacing);
    for (QWidget* v : views)
        stack->add(v);
    return stack;
}

// --- RecommendedOff ---------------------------------------------------------

namespace RecommendedOff {

Asked question(const QString& name, const QString& loss)
{
    QString lowered = name;
    if (!lowered.isEmpty())
        lowered[0] = lowered[0].toLower();
    return {QStringLiteral("Turn off %1?").arg(lowered),
            loss + QStringLiteral(" We recommend keeping it on. You can turn it back on at any time."),
            {QStringLiteral("Keep On"), QStringLiteral("Turn Off")}};
}

void confirm(const QString& name, const QString& loss, QWidget* from, std::function<void(bool)> done)
{
    const Asked a = question(name, loss);
    Kit::Alerts::shared().ask({a.message, a.informative, a.buttons}, from, [done = std::move(done)](int button) {
        // Only "Turn Off" turns it off: Escape or closing the question keeps it on.
        if (done)
            done(button != 1);
    });
}

} // namespace RecommendedOff
