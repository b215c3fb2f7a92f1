// The settings window's try boxes: the commands try box over a command
// sandbox, and the "Try it" chip that hangs a try box in a drawer under a
// list row.
#include "commands/CommandSandbox.h"
#include "commands/VoiceCommands.h"
#include "presentation/kit/ColouredView.h"
#include "presentation/kit/KitStack.h"
#include "presentation/kit/ViewFactories.h"
#include "settings_window/SettingsWindow.h"
#include "settings_window/TryArea.h"

#include <QBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString nothingWaiting = QStringLiteral(
    "Nothing is waiting. Talk while no text box has the cursor, then click here and say “Pellix, paste here”.");

} // namespace

TryArea* SettingsWindow::makeCommandsTry(const QString& placeholder)
{
    auto sandbox = std::make_shared<CommandSandbox>();
    QPointer<SettingsWindow> self(this);
    auto* area = new TryArea(placeholder, 64, true, [self, sandbox](const QString& text, TryArea* box) {
        if (!self || !box)
            return;
        const Settings copy = self->settings;
        const QStringList disabled = copy.voice.disabled;
        const QList<VoiceCommands::Item> items = VoiceCommands::parse(
            text, VoiceCommands::Rule::wake, copy.resolvedWakeWord(), copy.resolvedCustom(), {},
            [disabled](const VoiceCommands::Command& command) { return !disabled.contains(command.key()); });
        if (text == box->text().trimmed()) {
            // Return on what was typed: played as if said into an empty box.
            *sandbox = CommandSandbox();
        } else {
            sandbox->adopt(box->text(), box->selectedRange());
        }
        CommandSandbox::Outcome outcome = sandbox->apply(items);
        if (outcome.ask == CommandSandbox::Ask::pasteHere) {
            const std::optional<QString> waiting = TryArea::takeWaiting ? TryArea::takeWaiting() : std::nullopt;
            if (waiting) {
                CommandSandbox::Outcome added = sandbox->apply({VoiceCommands::Item::makeText(*waiting)});
                outcome.select = added.select;
                outcome.said = QStringLiteral("Pasted what was waiting.");
            } else {
                outcome.said = nothingWaiting;
            }
        } else if (outcome.ask == CommandSandbox::Ask::showCommands) {
            if (TryArea::showCommands)
                TryArea::showCommands();
        }
        box->apply(sandbox->text, outcome.select);
        if (outcome.style)
            box->toggle(outcome.style->style, outcome.style->range);
        box->say(outcome.said);
    });
    area->onClear = [sandbox] { *sandbox = CommandSandbox(); };
    return area;
}

IconChip* SettingsWindow::tryButton()
{
    auto* chip = new IconChip(QStringLiteral("play.fill"), QStringLiteral("Try it"), {}, QFont::Bold, 10.5);
    chip->setFixedSize(30, 22);
    QPointer<SettingsWindow> self(this);
    QPointer<IconChip> pressed(chip);
    QObject::connect(chip, &QAbstractButton::clicked, this, [self, pressed] {
        if (self && pressed)
            self->toggleTry(pressed);
    });
    return chip;
}

QWidget* SettingsWindow::tryDrawer(TryArea* box)
{
    auto* drawer = new ColouredView([] { return Brand::panel(); });
    drawer->setObjectName(QStringLiteral("tryDrawer"));
    auto* layout = new QVBoxLayout(drawer);
    layout->setContentsMargins(16, 2, 16, 10);
    layout->addWidget(Stack::tight({Label::micro(QStringLiteral("Dictate or type here, then press Return. Only this box changes.")),
                                    box},
                                   8));
    return drawer;
}

void SettingsWindow::toggleTry(IconChip* button)
{
    if (openTry) {
        const OpenTry open = *std::exchange(openTry, std::nullopt);
        if (open.row && open.row->parentWidget())
            if (auto* stack = dynamic_cast<StackLayout*>(open.row->parentWidget()->layout()))
                stack->setSpacingAfter(open.row, -1);
        if (open.drawer) {
            open.drawer->hide();
            open.drawer->deleteLater();
        }
        if (open.button) {
            open.button->setActive(false);
            open.button->setAccessibleName(QStringLiteral("Try it"));
        }
        if (open.button == button)
            return;
    }
    const auto hook = std::find_if(tryHooks.begin(), tryHooks.end(),
                                   [button](const TryHook& h) { return h.button && h.button.data() == button; });
    if (hook == tryHooks.end() || !hook->row || !hook->make || !hook->row->parentWidget())
        return;
    QWidget* row = hook->row;
    QLayout* layout = row->parentWidget()->layout();
    const int index = layout ? layout->indexOf(row) : -1;
    if (index < 0)
        return;
    auto* stack = dynamic_cast<StackLayout*>(layout);
    auto* box = qobject_cast<QBoxLayout*>(layout);
    if (!stack && !box)
        return;

    TryArea* area = hook->make();
    if (!area)
        return;
    QWidget* drawer = tryDrawer(area);
    if (stack) {
        stack->insertWidget(index + 1, drawer);
        stack->setSpacingAfter(row, 0);
    } else {
        // The spacing after the row follows the drawer, so it hangs from the row.
        box->insertWidget(index + 1, drawer);
    }
    button->setActive(true);
    button->setAccessibleName(QStringLiteral("Close the try box"));
    openTry = OpenTry{button, drawer, row};

    QPointer<SettingsWindow> self(this);
    QPointer<QWidget> shown(drawer);
    QPointer<TryArea> made(area);
    QTimer::singleShot(0, this, [self, shown, made] {
        if (!self || !shown)
            return;
        self->layout()->activate();
        self->scroll->ensureWidgetVisible(shown, 0, 0);
        if (made)
            made->box->setFocus(Qt::OtherFocusReason);
    });
}

void SettingsWindow::hookTry(IconChip* button, QWidget* row, std::function<TryArea*()> make)
{
    // Rows rebuilt in place take their chips with them; their hooks go too.
    std::erase_if(tryHooks, [](const TryHook& hook) { return !hook.button || !hook.row; });
    tryHooks.push_back({button, row, std::move(make)});
}
