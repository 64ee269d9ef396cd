#pragma once
// The prompts of the screenshot command: nothing waits for a person. Notices are printed,
// questions are answered "no", a certificate is accepted only when it verified; balloons and
// tray notices, which wait for nobody, show as usual through Shown (the window's own prompts).
#include "client/UiPrompts.h"

namespace tarnwick {

class TScreenshotPrompts final : public UiPrompts {
public:
    UiPrompts* Shown = nullptr;

    void InfoBox(const std::string& text, const std::string& caption) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    void ControlBalloon(TUiControl control, const std::string& text, int icon, bool focus,
                        const std::string& title) override;
    void TrayBalloon(const std::string& title, const std::string& text, int timeoutMs, int icon) override;
    bool CertificateDialog(const TCertificateView& certificate) override;
    bool ReloginDialog(TReloginData& data) override;
    void AskText(TTextQuestion question, const std::string& caption, const std::string& prompt,
                 std::function<void(const std::string&)> answered) override;
};

} // namespace tarnwick
