#include "settings_window/HelpPanel.h"

#include "foundation/Permissions.h"
#include "platform/SettingsLinks.h"
#include "presentation/Brand.h"
#include "settings_window/HelpTopics.h"
#include "settings_window/SettingsKit.h"
#include "settings_window/SettingsTexts.h"
#include "settings_window/SettingsWindow.h"

#include "presentation/BirdStage.h"
#include "presentation/kit/Sidebar.h"

#include <QAccessible>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QAbstractButton>
#include <QVBoxLayout>

// ---- Header -----------------------------------------------------------------

HelpRowHeader::HelpRowHeader(QWidget* parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

void HelpRowHeader::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void HelpRowHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

void HelpRowHeader::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool activation = key == Qt::Key_Return || key == Qt::Key_Space || key == Qt::Key_Enter;
    if (activation && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (onClick)
            onClick();
        return;
    }
    QWidget::keyPressEvent(event);
}

void HelpRowHeader::enterEvent(QEnterEvent*)
{
    setHovering(true);
}

void HelpRowHeader::leaveEvent(QEvent*)
{
    setHovering(false);
}

void HelpRowHeader::setHovering(bool on)
{
    if (hovering == on)
        return;
    hovering = on;
    if (onHover)
        onHover(on);
}

// ---- Row --------------------------------------------------------------------

HelpRow::HelpRow(const QString& symptom, const QString& fix, std::optional<Action> act, QWidget* parent)
    : QWidget(parent), action(std::move(act))
{
    Kit::installAccessibility();
    title = new QLabel(symptom);
    QFont font;
    font.setPixelSize(14);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    title->setWordWrap(true);
    glyph = new ChevronGlyph;

    head = new HelpRowHeader;
    head->setAccessibleName(symptom);
    auto* headLayout = new QHBoxLayout(head);
    headLayout->setContentsMargins(0, 18, 0, 18);
    headLayout->setSpacing(24);
    headLayout->addWidget(title, 1);
    headLayout->addWidget(glyph, 0, Qt::AlignVCenter);
    QPointer<HelpRow> self(this);
    head->onClick = [self] {
        if (self && self->onOpen)
            self->onOpen(self);
    };
    head->onHover = [self](bool) {
        if (self)
            self->recolour();
    };

    body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 2, 48, 22);
    bodyLayout->setSpacing(16);
    bodyLayout->addWidget(Label::rich(fix, 12.5));
    if (action) {
        QAbstractButton* button = new FilledButton(action->title);
        QObject::connect(button, &QAbstractButton::clicked, this, [self] {
            if (self)
                self->runAction();
        });
        bodyLayout->addWidget(button, 0, Qt::AlignLeft);
    }
    body->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(head);
    layout->addWidget(body);
    layout->addWidget(SettingsKit::rule());
    setAccessibleName(symptom);
    recolour();
}

void HelpRow::setOpen(bool open, bool animated)
{
    isOpen = open;
    glyph->setOpen(open, animated);
    if (fadeIn_)
        fadeIn_->stop();
    if (!open) {
        body->hide();
        body->setGraphicsEffect(nullptr);
        fade_ = nullptr;
    } else if (!animated || Kit::reduceMotion()) {
        body->show();
    } else {
        // The fix fades in over the body's own place, the way it opens.
        fade_ = new QGraphicsOpacityEffect(body);
        fade_->setOpacity(0);
        body->setGraphicsEffect(fade_);
        body->show();
        fadeIn_ = new QPropertyAnimation(fade_, "opacity", fade_);
        fadeIn_->setDuration(fadeMs);
        fadeIn_->setStartValue(0.0);
        fadeIn_->setEndValue(1.0);
        fadeIn_->setEasingCurve(QEasingCurve::OutCubic);
        QPointer<HelpRow> self(this);
        QObject::connect(fadeIn_, &QPropertyAnimation::finished, this, [self] {
            // Drawn plainly again once it is in: the effect costs every paint.
            if (self && self->isOpen && self->body) {
                self->body->setGraphicsEffect(nullptr);
                self->fade_ = nullptr;
            }
        });
        fadeIn_->start();
    }
    recolour();
    QAccessibleValueChangeEvent change(this, accessibleValue());
    QAccessible::updateAccessibility(&change);
}

bool HelpRow::fading() const
{
    return fadeIn_ && fadeIn_->state() == QAbstractAnimation::Running;
}

bool HelpRow::accessiblePress()
{
    if (onOpen)
        onOpen(this);
    return true;
}

void HelpRow::runAction()
{
    if (action && action->run)
        action->run();
}

void HelpRow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        recolour();
}

void HelpRow::recolour()
{
    const bool lit = isOpen || head->hovering;
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, lit ? Brand::accent() : Brand::ink());
    title->setPalette(palette);
    glyph->update();
}

// ---- List -------------------------------------------------------------------

HelpList::HelpList(QWidget* parent) : QWidget(parent), stack_(new QVBoxLayout)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(SettingsKit::rule());
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(0);
    layout->addLayout(stack_);
}

void HelpList::add(HelpRow* row)
{
    rows.push_back(row);
    stack_->addWidget(row);
    QPointer<HelpList> self(this);
    row->onOpen = [self](HelpRow* clicked) {
        if (self)
            self->toggle(clicked);
    };
}

void HelpList::toggle(HelpRow* clicked)
{
    QList<bool> open;
    for (HelpRow* row : rows)
        open.push_back(row->isOpen);
    const QList<bool> next = HelpTopics::toggled(open, int(rows.indexOf(clicked)));
    for (int i = 0; i < rows.size(); ++i)
        if (next[i] != open[i])
            rows[i]->setOpen(next[i], true);
}

// ---- The panel ----------------------------------------------------------------

void SettingsWindow::buildHelp()
{
    QPointer<SettingsWindow> self(this);
    auto* card = new Card(Card::Style::padded, 12);
    QAbstractButton* quick = new FilledButton(QStringLiteral("Quick Test"));
    QObject::connect(quick, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->runCheck();
    });
    QAbstractButton* tourButton = new OutlineButton(QStringLiteral("Take the tour"));
    QObject::connect(tourButton, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->startTour();
    });
    auto* buttons = new QWidget;
    auto* buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(10);
    buttonRow->addWidget(quick);
    buttonRow->addWidget(tourButton);
    buttonRow->addStretch(1);
    auto* intro = new QWidget;
    auto* introRow = new QHBoxLayout(intro);
    introRow->setContentsMargins(0, 0, 0, 0);
    introRow->setSpacing(24);
    introRow->addWidget(new BirdStage(130, 96, 76), 0, Qt::AlignVCenter);
    introRow->addWidget(Stack::tight({Stack::tight({Label::heading(QStringLiteral("Something not working?")),
                                                    Label::help(SettingsTexts::quickTestHelp())},
                                                   5),
                                      buttons},
                                     16),
                        1, Qt::AlignVCenter);
    card->add(intro);
    add(card);
    spaceAfterLast(32);

    section(QStringLiteral("What’s wrong?"), QStringLiteral("Pick the one that sounds like yours. Each one opens with its fix."));

    helpList = new HelpList;
    for (const HelpTopics::Topic& topic : HelpTopics::topics()) {
        std::optional<HelpRow::Action> action;
        if (topic.action) {
            const HelpTopics::Go go = topic.action->go;
            action = HelpRow::Action{topic.action->title, [self, go] {
                                         if (!self)
                                             return;
                                         switch (go) {
                                         case HelpTopics::Go::accessibilitySettings:
                                             self->openAddress(Permissions::accessibilityPane);
                                             break;
                                         case HelpTopics::Go::microphoneSettings:
                                             self->openAddress(Permissions::microphonePane);
                                             break;
                                         case HelpTopics::Go::corrections: self->show(Panel::correcting); break;
                                         case HelpTopics::Go::model: self->show(Panel::model); break;
                                         case HelpTopics::Go::essentialCommands:
                                             self->voiceTab = VoiceTab::essentials;
                                             self->show(Panel::commands);
                                             break;
                                         case HelpTopics::Go::general: self->show(Panel::general); break;
                                         }
                                     }};
        }
        helpList->add(new HelpRow(topic.symptom, topic.fix, action));
    }
    add(helpList);
    spaceAfterLast(32);

    // Without a support address there is nobody to write to.
    if (!supportAddress().isEmpty()) {
        add(Stack::tight({Label::heading(QStringLiteral("Still stuck?"))}, 5));
        spaceAfterLast(12);
        auto* contact = new Card(Card::Style::padded, 12);
        QAbstractButton* write = new OutlineButton(QStringLiteral("Write to us"));
        QObject::connect(write, &QAbstractButton::clicked, this, [self] {
            if (self)
                self->emailSupport();
        });
        contact->add(new SideBySide(Stack::tight({Label::row(QStringLiteral("Email a person")),
                                                  Label::help(HelpTopics::supportHelp(supportAddress()))},
                                                 3),
                                    write, {}, 16));
        add(contact);
        spaceAfterLast(24);
    }

    auto* links = new QWidget;
    auto* linkRow = new QHBoxLayout(links);
    linkRow->setContentsMargins(0, 0, 0, 0);
    linkRow->setSpacing(16);
    const std::pair<const char*, void (SettingsWindow::*)()> entries[] = {
        {"Privacy", &SettingsWindow::openPrivacy},
        {"Terms", &SettingsWindow::openTerms},
        {"Licences", &SettingsWindow::openLicences},
    };
    for (const auto& entry : entries) {
        // A named copy: clang 14 cannot capture a structured binding.
        const auto action = entry.second;
        QAbstractButton* button = Buttons::quiet(QString::fromLatin1(entry.first));
        QObject::connect(button, &QAbstractButton::clicked, this, [self, action] {
            if (self)
                ((*self).*action)();
        });
        linkRow->addWidget(button);
    }
    linkRow->addStretch(1);
    add(links);
}
