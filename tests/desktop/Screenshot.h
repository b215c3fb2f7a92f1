// What the screen shows of a window, frame included, saved for review as
// NAME.png in the folder PELLIX_REVIEW_DIR names (nothing when it is unset).
#pragma once

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>

namespace testing_desktop {

inline void keepScreenshot(const QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("PELLIX_REVIEW_DIR");
    if (folder.isEmpty() || !QGuiApplication::primaryScreen())
        return;
    const QRect frame = window->frameGeometry();
    QGuiApplication::primaryScreen()
        ->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height())
        .save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace testing_desktop
