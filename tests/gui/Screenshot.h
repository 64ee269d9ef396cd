#pragma once
// Pictures of windows and dialogs for people to look at. Grabbing always happens (it paints the
// widget, which is worth doing in a test); the file is kept only when TARNWICK_SCREENSHOT_DIR names
// a folder, so test runs leave nothing in the folder they run from.
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdlib>

namespace tarnwick::test {

inline bool KeepScreenshot(const QPixmap& picture, const QString& name) {
    const char* folder = std::getenv("TARNWICK_SCREENSHOT_DIR");
    if (picture.isNull())
        return false;
    if (!folder || !*folder)
        return true;
    return picture.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name);
}

inline bool KeepScreenshot(QWidget* widget, const QString& name) {
    return KeepScreenshot(widget->grab(), name);
}

} // namespace tarnwick::test
