#include "settings_window/CommandsPanel.h"

#include "platform/FloatingWindow.h"
#include "presentation/Brand.h"
#include "presentation/kit/Buttons.h"
#include "presentation/kit/Kit.h"
#include "presentation/kit/KitStack.h"
#include "presentation/kit/ViewFactories.h"

#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QPointer<CommandsPanel> g_current;
CommandsPanel::MonitorMaker g_monitorMaker;

constexpr int kWidth = 920;
constexpr int kInner = 864; // the width less the 28-point sides
constexpr int kColumn = 267; // a third of the 800 left between two 32-point gaps

BrandLabel* wrapping(const QString& text, qreal size, QFont::Weight weight, Brand::Role role, int width)
{
    auto* label = new BrandLabel(text, role, Kit::systemFont(size, weight), BrandLabel::Lines::wrap);
    label->setFixedWidth(width);
    return label;
}

QWidget* divider()
{
    auto* line = new QWidget;
    line->setFixedSize(kInner, 1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Brand::line());
    line->setPalette(palette);
    return line;
}

QWidget* groupView(const CommandsPanel::Group& group)
{
    QList<QWidget*> views;
    views.push_back(new BrandLabel(group.title.toUpper(), Brand::Role::mute, Kit::systemFont(11.5, QFont::DemiBold),
                                   BrandLabel::Lines::one));
    for (const CommandsPanel::Line& line : group.lines) {
        QWidget* phrase = wrapping(line.phrase, 14, QFont::Medium, Brand::Role::ink, kColumn);
        if (line.note.isEmpty())
            views.push_back(phrase);
        else
            views.push_back(Stack::tight({phrase, wrapping(line.note, 12.5, QFont::Normal, Brand::Role::mute, kColumn)}, 1));
    }
    QWidget* stack = Stack::tight(views, 12);
    stack->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return stack;
}

// "Start with “Pellix”, then any line below. …" in the panel's colours. The
// wake word is the user's own text, so it is escaped before it becomes markup.
QString ruleMarkup(const CommandsPanel::Content& content)
{
    const QString mute = Brand::mute().name(QColor::HexArgb);
    const QString accent = Brand::accent().name(QColor::HexArgb);
    QString html = QStringLiteral("<span style=\"color:%1\">").arg(mute);
    if (content.wake) {
        html += QStringLiteral("Start with </span><span style=\"color:%1; font-weight:600\">“%2”</span>"
                               "<span style=\"color:%3\">")
                    .arg(accent, content.wake->toHtmlEscaped(), mute);
    }
    return html + content.ruleLine.toHtmlEscaped() + QStringLiteral("</span>");
}

} // namespace

int CommandsPanel::weight(const Group& group)
{
    int total = 2;
    for (const Line& line : group.lines)
        total += line.note.size() > 34 ? 3 : 2;
    return total;
}

QList<QList<int>> CommandsPanel::columns(const QList<Group>& groups)
{
    QList<QList<int>> out(3);
    int total = 0;
    for (const Group& group : groups)
        total += weight(group);
    int column = 0;
    int filled = 0;
    for (int i = 0; i < groups.size(); ++i) {
        const int m = weight(groups[i]);
        if (column < 2 && filled > 0 && double(total) / 3 < filled + double(m) / 2) {
            ++column;
            filled = 0;
        }
        out[column].push_back(i);
        filled += m;
    }
    return out;
}

QPoint CommandsPanel::place(const QSize& size, const QRect& visible)
{
    const double x = visible.x() + (visible.width() - size.width()) / 2.0;
    // The design raises the panel above the middle by 8 % of the visible height.
    double y = visible.y() + visible.height() / 2.0 - size.height() / 2.0 - 0.08 * visible.height();
    // Never past the screen's free area, its top edge least of all.
    y = std::max(std::min(y, double(visible.y() + visible.height() - size.height())), double(visible.y()));
    return {int(std::lround(x)), int(std::lround(y))};
}

void CommandsPanel::setMonitorMaker(MonitorMaker maker)
{
    g_monitorMaker = std::move(maker);
}

CommandsPanel* CommandsPanel::current()
{
    return g_current.data();
}

CommandsPanel::CommandsPanel(const Content& content, std::function<void()> openSettings)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
    , openSettings_(std::move(openSettings))
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    setWindowTitle(QStringLiteral("What you can say"));
    setFixedWidth(kWidth);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(28, 26, 28, 22);
    main->setSpacing(24);

    auto* title = new BrandLabel(QStringLiteral("What you can say"), Brand::Role::ink, Brand::display(24, QFont::DemiBold),
                                 BrandLabel::Lines::one);
    auto* rule = new QLabel(ruleMarkup(content));
    rule->setTextFormat(Qt::RichText);
    rule->setWordWrap(true);
    rule->setFont(Kit::systemFont(14));
    rule->setFixedWidth(kInner);
    main->addWidget(Stack::tight({title, rule}, 8));
    main->addWidget(divider());

    auto* columnsRow = new QHBoxLayout;
    columnsRow->setSpacing(32);
    const QList<QList<int>> placed = columns(content.groups);
    for (const QList<int>& indices : placed) {
        auto* column = new QWidget;
        column->setFixedWidth(kColumn);
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(24);
        for (int index : indices)
            layout->addWidget(groupView(content.groups[index]));
        layout->addStretch(1);
        columnViews.push_back(column);
        columnsRow->addWidget(column, 0, Qt::AlignTop);
    }
    main->addLayout(columnsRow);
    main->addWidget(divider());

    auto* footer = new QHBoxLayout;
    footer->setSpacing(16);
    auto* literally = new BrandLabel(content.literally.value_or(QString()), Brand::Role::mute, Kit::systemFont(11.5),
                                     BrandLabel::Lines::wrap);
    literally->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The footer line takes the room the buttons leave; a wrapping label's
    // own width would be a few words.
    footer->addWidget(literally, 1);
    QPointer<CommandsPanel> self(this);
    auto* edit = Buttons::quiet(QStringLiteral("Edit commands"), [self] {
        if (self)
            self->editCommands();
    });
    auto* close = new OutlineButton(QStringLiteral("Close  esc"), [self] {
        if (self)
            self->closeNow();
    });
    edit->setFocusPolicy(Qt::NoFocus);
    close->setFocusPolicy(Qt::NoFocus);
    editButton = edit;
    closeButton = close;
    footer->addWidget(edit, 0, Qt::AlignVCenter);
    footer->addWidget(close, 0, Qt::AlignVCenter);
    main->addLayout(footer);

    adjustSize();
    setFixedHeight(sizeHint().height());
}

CommandsPanel::~CommandsPanel()
{
    if (monitor_)
        monitor_->stop();
}

void CommandsPanel::paintEvent(QPaintEvent*)
{
    Kit::paintSurface(this, 18, Brand::panel());
}

void CommandsPanel::show(const Content& content, std::function<void()> openSettings)
{
    if (g_current)
        g_current->dismiss();
    auto* panel = new CommandsPanel(content, std::move(openSettings));
    g_current = panel;

    platform::floatOnEveryWorkspace(panel);
    if (!platform::desktopComposites())
        panel->setMask(QRegion(Kit::roundedRect(QRectF(panel->rect()), 18).toFillPolygon().toPolygon()));
    // On the screen the pointer is on, else the primary one.
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        panel->move(place(panel->size(), screen->availableGeometry()));
    panel->QWidget::show();
    panel->raise();
    panel->watch();
}

void CommandsPanel::watch()
{
    monitor_ = g_monitorMaker ? g_monitorMaker() : platform::xinputMonitor(platform::WatchedKeys::escapeOnly);
    QPointer<CommandsPanel> self(this);
    if (monitor_ && !monitor_->start([self](platform::InputPress press) {
            if (press == platform::InputPress::keyDown)
                return; // only Escape and clicks close the panel
            if (self)
                self->dismiss();
        }))
        monitor_.reset();
    watching_ = monitor_ != nullptr;
}

void CommandsPanel::dismiss()
{
    // The monitor may be the caller: it is stopped now and freed with the
    // panel, once its handler has returned.
    if (monitor_)
        monitor_->stop();
    watching_ = false;
    if (g_current == this)
        g_current = nullptr;
    if (isVisible())
        hide();
    deleteLater();
}

void CommandsPanel::editCommands()
{
    auto open = openSettings_;
    dismiss();
    if (open)
        open();
}
