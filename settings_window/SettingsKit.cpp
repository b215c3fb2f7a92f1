#include "settings_window/SettingsKit.h"

#include "presentation/Brand.h"
#include "presentation/kit/MenuButton.h"
#include "presentation/kit/Switches.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace SettingsKit {

QLabel* figures(const QString& text, qreal size, QFont::Weight weight)
{
    return new BrandLabel(text, Brand::Role::ink, Brand::figures(size, weight), BrandLabel::Lines::one);
}

QWidget* settingRow(const QString& name, QLabel* help, QWidget* control)
{
    return new SideBySide(Stack::tight({Label::row(name), help}, 3), control, {}, 16);
}

QWidget* switchRow(const QString& name, const QString& helpText, bool on, const QString& loss,
                   std::function<void(bool)> changed)
{
    return new SwitchRow(name, helpText, on, loss.isEmpty() ? std::nullopt : std::optional<QString>(loss), false,
                         std::move(changed));
}

QWidget* menuButton(const QList<QPair<QString, QString>>& options, const QString& selected, int width,
                    std::function<void(const QString&)> onPick)
{
    std::vector<MenuButton::Option> list;
    for (const auto& [label, value] : options)
        list.push_back({label, value});
    return new MenuButton(std::move(list), selected, width, std::nullopt, std::move(onPick));
}

BorderedBox* borderedBox(int width, int height)
{
    auto* box = new BorderedBox;
    box->setFixedSize(width, height);
    return box;
}

QWidget* rule()
{
    auto* line = new ColouredView([] { return Brand::line(); });
    line->setFixedHeight(1);
    return line;
}

void copyOnClick(QAbstractButton* button, const QString& text)
{
    copyOnClick(button, [text] {
        auto* data = new QMimeData;
        data->setText(text);
        return data;
    });
}

void copyOnClick(QAbstractButton* button, std::function<QMimeData*()> data)
{
    const QString title = button->text();
    auto* restore = new QTimer(button);
    restore->setSingleShot(true);
    restore->setInterval(1600);
    QObject::connect(restore, &QTimer::timeout, button, [button, title] { button->setText(title); });
    QObject::connect(button, &QAbstractButton::clicked, button, [button, restore, data] {
        QApplication::clipboard()->setMimeData(data());
        button->setText(QStringLiteral("Copied"));
        restore->start();
    });
}

} // namespace SettingsKit
