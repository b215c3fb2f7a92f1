#include "settings_window/SettingsKit.h"

#include "presentation/Brand.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPainter>
#include <QRegularExpression>
#include <QTabBar>
#include <QVBoxLayout>

namespace SettingsKit {

namespace {

QFont systemFont(qreal size, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(qRound(size));
    font.setWeight(weight);
    return font;
}

QLabel* label(const QString& text, const QFont& font, Brand::Role colour, bool wraps)
{
    auto* view = new QLabel(text);
    view->setFont(font);
    view->setWordWrap(wraps);
    view->setTextFormat(Qt::PlainText);
    QPalette palette = view->palette();
    palette.setColor(QPalette::WindowText, Brand::color(colour));
    view->setPalette(palette);
    if (!wraps)
        view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return view;
}

QPushButton* textButton(const QString& title, Brand::Role colour)
{
    auto* button = new QPushButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(systemFont(12.5));
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; color: %1; text-align: left; }")
                              .arg(Brand::color(colour).name()));
    return button;
}

} // namespace

Band::Band(std::function<QColor()> colour, QWidget* parent) : QWidget(parent), colour_(std::move(colour)) {}

void Band::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), colour_());
}

Card::Card(Style style, int spacing, QWidget* parent) : QFrame(parent), stack_(new QVBoxLayout(this))
{
    const int inset = style == Style::padded ? 15 : 0;
    stack_->setContentsMargins(inset, inset, inset, inset);
    stack_->setSpacing(style == Style::padded ? spacing : 1);
}

void Card::add(QWidget* view)
{
    stack_->addWidget(view);
}

void Card::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Brand::line(), 1));
    painter.setBrush(Brand::panel());
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

QLabel* title(const QString& text, int size)
{
    return label(text, Brand::display(size, QFont::DemiBold), Brand::Role::ink, false);
}

QLabel* heading(const QString& text)
{
    return label(text, Brand::display(14.5, QFont::DemiBold), Brand::Role::ink, false);
}

QLabel* row(const QString& text)
{
    return label(text, systemFont(14, QFont::Medium), Brand::Role::ink, false);
}

QLabel* help(const QString& text)
{
    return label(text, systemFont(12.5), Brand::Role::mute, true);
}

QLabel* micro(const QString& text)
{
    return label(text, systemFont(11.5), Brand::Role::mute, true);
}

QLabel* rich(const QString& text, qreal size)
{
    QString html = text.toHtmlEscaped();
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    html.replace(bold, QStringLiteral("<b>\\1</b>"));
    QLabel* view = label(QString(), systemFont(size), Brand::Role::ink, true);
    view->setTextFormat(Qt::RichText);
    view->setText(html);
    return view;
}

QLabel* figures(const QString& text, qreal size, QFont::Weight weight)
{
    return label(text, Brand::figures(size, weight), Brand::Role::ink, false);
}

QWidget* tight(const QList<QWidget*>& views, int spacing)
{
    auto* stack = new QWidget;
    auto* layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* view : views)
        layout->addWidget(view);
    return stack;
}

QWidget* sideBySide(QWidget* left, QWidget* right, const QMargins& insets, int spacing)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(insets);
    layout->setSpacing(spacing);
    layout->addWidget(left, 1);
    layout->addWidget(right, 0, Qt::AlignVCenter);
    return row;
}

QPushButton* link(const QString& title)
{
    return textButton(title, Brand::Role::accent);
}

QPushButton* quiet(const QString& title)
{
    return textButton(title, Brand::Role::mute);
}

QPushButton* filled(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(systemFont(12.5, QFont::DemiBold));
    button->setFixedHeight(32);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 12px;"
                                         " padding: 0 16px; } QPushButton:disabled { background: %3; }")
                              .arg(Brand::accent().name(), Brand::accentInk().name(), Brand::line().name()));
    return button;
}

QPushButton* outline(const QString& title)
{
    auto* button = new QPushButton(title);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(systemFont(12.5));
    button->setFixedHeight(28);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3;"
                                         " border-radius: 8px; padding: 0 14px; }")
                              .arg(Brand::panel().name(), Brand::ink().name(), Brand::line().name()));
    return button;
}

void confirmOff(const QString& name, const QString& loss, QWidget* from, std::function<void(bool)> done)
{
    const QString lowered = name.isEmpty() ? name : name.left(1).toLower() + name.mid(1);
    auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Pellix"),
                                QStringLiteral("Turn off ") + lowered + QStringLiteral("?"), QMessageBox::NoButton,
                                from ? from->window() : nullptr);
    box->setInformativeText(loss
                            + QStringLiteral(" We recommend keeping it on. You can turn it back on at any time."));
    QAbstractButton* keep = box->addButton(QStringLiteral("Keep On"), QMessageBox::AcceptRole);
    box->addButton(QStringLiteral("Turn Off"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, keep, done = std::move(done)](int) { done(box->clickedButton() == keep); });
    box->open();
}

QWidget* switchRow(const QString& name, const QString& helpText, bool on, const QString& loss,
                   std::function<void(bool)> changed)
{
    QWidget* titleLine = row(name);
    if (!loss.isEmpty()) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        QLabel* badge = micro(QStringLiteral("Recommended"));
        badge->setWordWrap(false);
        layout->addWidget(titleLine);
        layout->addWidget(badge);
        layout->addStretch(1);
        titleLine = line;
    }
    auto* toggle = new QCheckBox;
    toggle->setAccessibleName(name);
    toggle->setChecked(on);
    toggle->setCursor(Qt::PointingHandCursor);
    QObject::connect(toggle, &QCheckBox::clicked, toggle, [toggle, name, loss, changed](bool checked) {
        if (checked || loss.isEmpty()) {
            changed(checked);
            return;
        }
        toggle->setChecked(true);
        confirmOff(name, loss, toggle, [toggle, changed](bool keep) {
            if (keep)
                return;
            toggle->setChecked(false);
            changed(false);
        });
    });
    return sideBySide(tight({titleLine, help(helpText)}, 3), toggle, {}, 16);
}

QWidget* menuButton(const QList<QPair<QString, QString>>& options, const QString& selected, int width,
                    std::function<void(const QString&)> onPick)
{
    auto* menu = new QComboBox;
    for (const auto& [label, value] : options)
        menu->addItem(label, value);
    const int at = menu->findData(selected);
    menu->setCurrentIndex(at < 0 ? 0 : at);
    if (width > 0)
        menu->setFixedWidth(width);
    QObject::connect(menu, &QComboBox::activated, menu,
                     [menu, onPick = std::move(onPick)](int index) { onPick(menu->itemData(index).toString()); });
    return menu;
}

QWidget* segmentTabs(const QStringList& titles, int selected, std::function<void(int)> onPick)
{
    auto* tabs = new QTabBar;
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    for (const QString& title : titles)
        tabs->addTab(title);
    tabs->setCurrentIndex(selected);
    QObject::connect(tabs, &QTabBar::tabBarClicked, tabs, [onPick = std::move(onPick)](int index) {
        if (index >= 0)
            onPick(index);
    });
    return tabs;
}

QPushButton* sidebarButton(const QString& title, std::function<void()> action)
{
    auto* button = new QPushButton(title);
    button->setCheckable(true);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(systemFont(13.5, QFont::Medium));
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px 14px; border: none;"
                                         " border-radius: 8px; color: %1; }"
                                         " QPushButton:checked { background: %2; color: %3; }")
                              .arg(Brand::ink().name(), Brand::accentWash().name(), Brand::accent().name()));
    QObject::connect(button, &QPushButton::clicked, button, [action = std::move(action)] { action(); });
    return button;
}

QFrame* borderedBox(int width, int height)
{
    auto* box = new QFrame;
    box->setFixedSize(width, height);
    box->setStyleSheet(QStringLiteral("QFrame { background: %1; border: 1px solid %2; border-radius: 8px; }")
                           .arg(Brand::panel().name(), Brand::line().name()));
    return box;
}

QWidget* rule()
{
    auto* line = new Band([] { return Brand::line(); });
    line->setFixedHeight(1);
    return line;
}

} // namespace SettingsKit
