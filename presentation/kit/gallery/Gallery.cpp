// pellix-gallery: every control of the kit in both themes and both
// appearances, for screenshots. Not installed.
//
//   pellix-gallery            shows the four looks side by side
//   pellix-gallery --save DIR writes gallery-<theme>-<mode>.png into DIR and exits
#include "presentation/Brand.h"
#include "presentation/kit/Boxes.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/ColouredView.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/PaddedField.h"
#include "presentation/kit/SegmentTabs.h"
#include "presentation/kit/Sidebar.h"
#include "presentation/kit/Switches.h"
#include "presentation/kit/ViewFactories.h"
#include "presentation/kit/NoticeCard.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <cstdio>

namespace {

// The page of every control, in the window background.
class Page : public QWidget {
public:
    Page()
    {
        auto* stack = new KitStack(14, this);
        stack->setInsets(QMargins(24, 24, 24, 24));
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(stack);

        stack->add(Label::title(QStringLiteral("Control kit")));
        stack->add(Label::rich(QStringLiteral("Every window is built from these. Say **Pellix, scratch that** to undo."), 13));

        auto* buttons = new QWidget;
        auto* row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new FilledButton(QStringLiteral("Continue")));
        auto* disabled = new FilledButton(QStringLiteral("Disabled"));
        disabled->setEnabled(false);
        row->addWidget(disabled);
        row->addWidget(new OutlineButton(QStringLiteral("Later")));
        row->addWidget(Buttons::link(QStringLiteral("Try again")));
        row->addWidget(Buttons::quiet(QStringLiteral("Cancel")));
        row->addWidget(Buttons::pencil());
        row->addWidget(Buttons::bin());
        auto* active = new IconChip(QStringLiteral("play.fill"), QStringLiteral("Try it"), {}, QFont::Bold, 10.5);
        active->setActive(true);
        row->addWidget(active);
        row->addStretch(1);
        stack->add(buttons);

        auto* card = new Card(Card::Style::padded, 12);
        card->add(Label::heading(QStringLiteral("A padded card")));
        card->add(new SwitchRow(QStringLiteral("Show the bird"), QStringLiteral("The bird shows that Pellix is listening."),
                                true, QStringLiteral("You lose the bird."), false, {}));
        card->add(new SwitchRow(QStringLiteral("Play sounds"), QStringLiteral("A short sound when listening starts."),
                                false, std::nullopt, false, {}));
        auto* field = new PaddedField(QStringLiteral("what you say"));
        field->setPrefix(QStringLiteral("Pellix,"));
        card->add(field);
        card->add(new MenuButton({{QStringLiteral("Clear"), QStringLiteral("clear")}, {QStringLiteral("Sharp"), QStringLiteral("sharp")}},
                                 QStringLiteral("clear"), 200, std::nullopt, {}));
        card->add(new ProgressLine(0.62));
        stack->add(card);

        auto* list = new Card(Card::Style::list);
        for (const char* text : {"First row of a list card", "Second row"}) {
            auto* rowView = new ColouredView([] { return Brand::panel(); });
            auto* inner = new SideBySide(Label::row(QString::fromUtf8(text)), new Badge(QStringLiteral("Recommended")),
                                         QMargins(16, 13, 16, 14), 16, rowView);
            auto* fill = new QVBoxLayout(rowView);
            fill->setContentsMargins(0, 0, 0, 0);
            fill->addWidget(inner);
            list->add(rowView);
        }
        stack->add(list);

        stack->add(new SegmentTabs({QStringLiteral("Words"), QStringLiteral("Badges"), QStringLiteral("Usage")}, 1, {}));

        auto* flow = new FlowView;
        for (const char* word : {"Pellix", "whisper", "Kubernetes", "Debian", "dictation", "AT-SPI"})
            flow->addView(new Chip(QString::fromUtf8(word), {}));
        stack->add(flow);

        auto* sideRow = new QWidget;
        auto* side = new QHBoxLayout(sideRow);
        side->setContentsMargins(0, 0, 0, 0);
        auto* general = new SidebarButton(QStringLiteral("General"), {});
        general->setSelected(true);
        side->addWidget(general);
        side->addWidget(new SidebarButton(QStringLiteral("Voice actions"), {}));
        auto* chevron = new ChevronGlyph;
        chevron->setOpen(true, false);
        side->addWidget(chevron);
        side->addWidget(new ChevronGlyph);
        auto* box2 = new BorderedBox;
        box2->setFixedSize(90, 30);
        side->addWidget(box2);
        stack->add(sideRow);

        NoticeCard::Content notice{QStringLiteral("Fix it with your voice"),
                                   QStringLiteral("Made a mistake? Say \u201CPellix, scratch that\u201D and it\u2019s gone."),
                                   QStringLiteral("See all commands"), {}};
        stack->add(new NoticeCard::CardView(notice));
        stack->add(Label::help(QStringLiteral("Help text wraps over as many lines as it needs, in the mute colour.")));
        stack->add(Label::micro(QStringLiteral("Small print.")));
        setFixedWidth(560);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Brand::bg()); }
};

struct Look {
    Brand::Theme theme;
    Brand::Mode mode;
    const char* name;
};

const Look kLooks[] = {
    {Brand::Theme::moss, Brand::Mode::light, "moss-light"},
    {Brand::Theme::moss, Brand::Mode::dark, "moss-dark"},
    {Brand::Theme::vorp, Brand::Mode::light, "vorp-light"},
    {Brand::Theme::vorp, Brand::Mode::dark, "vorp-dark"},
};

QImage renderLook(Page& page, const Look& look)
{
    Brand::theme = look.theme;
    Brand::apply(look.mode);
    page.adjustSize();
    page.resize(560, page.heightForWidth(560) > 0 ? page.heightForWidth(560) : page.sizeHint().height());
    QImage image(page.size(), QImage::Format_ARGB32);
    image.fill(Brand::bg());
    // Twice: labels take their colours at the first paint, the second shows them.
    page.render(&image);
    image.fill(Brand::bg());
    page.render(&image);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Page page;
    page.show();
    page.hide();

    const QStringList args = app.arguments();
    const qsizetype save = args.indexOf(QStringLiteral("--save"));
    if (save >= 0) {
        const QString dir = save + 1 < args.size() ? args[save + 1] : QStringLiteral(".");
        QDir().mkpath(dir);
        for (const Look& look : kLooks) {
            const QString file = dir + QStringLiteral("/gallery-%1.png").arg(QString::fromLatin1(look.name));
            if (!renderLook(page, look).save(file)) {
                std::fprintf(stderr, "pellix-gallery: cannot write %s\n", qPrintable(file));
                return 1;
            }
            std::printf("%s\n", qPrintable(file));
        }
        return 0;
    }

    auto* sheet = new QWidget;
    auto* grid = new QGridLayout(sheet);
    for (int i = 0; i < 4; ++i) {
        auto* shot = new QLabel;
        shot->setPixmap(QPixmap::fromImage(renderLook(page, kLooks[i])));
        grid->addWidget(shot, i / 2, i % 2);
    }
    Brand::theme = Brand::Theme::moss;
    Brand::apply(Brand::Mode::system);
    QScrollArea area;
    area.setWindowTitle(QStringLiteral("Pellix control kit"));
    area.setWidget(sheet);
    area.resize(1180, 900);
    area.show();
    return app.exec();
}
