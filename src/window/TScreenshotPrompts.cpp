/*
 * Answers the window's prompts without waiting for anyone. Notices and yes/no questions are
 * printed to standard output as "[caption] text", questions and re-login get "no", and a
 * certificate passes only when its Valid flag is set. Text questions are dropped without calling
 * the callback, and balloons go to Shown when it is set.
 */
#include "window/TScreenshotPrompts.h"

#include <QString>
#include <QTextStream>

namespace tarnwick {

namespace {

void Print(const std::string& caption, const std::string& text) {
    QTextStream(stdout) << "[" << QString::fromStdString(caption) << "] " << QString::fromStdString(text)
                        << Qt::endl;
}

} // namespace

void TScreenshotPrompts::InfoBox(const std::string& text, const std::string& caption) {
    Print(caption, text);
}

bool TScreenshotPrompts::AskYesNo(const std::string& text, const std::string& caption) {
    Print(caption, text);
    return false;
}

void TScreenshotPrompts::ControlBalloon(TUiControl control, const std::string& text, int icon, bool focus,
                                        const std::string& title) {
    // Shown stays null until TScreenshots sets it in its constructor; until then, balloons and
    // tray notices are dropped.
    if (Shown)
        Shown->ControlBalloon(control, text, icon, focus, title);
}

void TScreenshotPrompts::TrayBalloon(const std::string& title, const std::string& text, int timeoutMs,
                                     int icon) {
    if (Shown)
        Shown->TrayBalloon(title, text, timeoutMs, icon);
}

bool TScreenshotPrompts::CertificateDialog(const TCertificateView& certificate) {
    return certificate.Valid;
}

bool TScreenshotPrompts::ReloginDialog(TReloginData&) {
    return false;
}

void TScreenshotPrompts::AskText(TTextQuestion, const std::string&, const std::string&,
                                 std::function<void(const std::string&)>) {}

} // namespace tarnwick
