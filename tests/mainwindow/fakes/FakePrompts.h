#pragma once
// Prompts answered from scripted values; every question and notice is recorded.
#include <functional>
#include <string>
#include <vector>

#include "client/UiPrompts.h"

namespace tarnwick::test {

struct FakePrompts : UiPrompts {
    std::vector<std::string> Infos, Questions, Balloons, Trays;
    std::vector<TUiControl> BalloonControls;
    bool Answer = false;           // for AskYesNo
    bool AcceptCertificate = true; // for CertificateDialog
    std::vector<TCertificateView> Certificates;
    bool ReloginOk = false;
    TReloginData Relogin;
    int ReloginShown = 0;
    bool ReloginOffered = false; // the last re-login dialog offered TLS
    std::string TextAnswer;
    bool TextOk = true;

    void InfoBox(const std::string& text, const std::string&) override { Infos.push_back(text); }
    bool AskYesNo(const std::string& text, const std::string&) override {
        Questions.push_back(text);
        return Answer;
    }
    void ControlBalloon(TUiControl control, const std::string& text, int, bool, const std::string&) override {
        Balloons.push_back(text);
        BalloonControls.push_back(control);
    }
    void TrayBalloon(const std::string& title, const std::string&, int, int) override {
        Trays.push_back(title);
    }
    bool CertificateDialog(const TCertificateView& c) override {
        Certificates.push_back(c);
        return AcceptCertificate;
    }
    bool ReloginDialog(TReloginData& data) override {
        ++ReloginShown;
        ReloginOffered = data.OfferTls;
        if (ReloginOk)
            data = Relogin;
        return ReloginOk;
    }
    void AskText(TTextQuestion, const std::string&, const std::string&,
                 std::function<void(const std::string&)> answered) override {
        if (TextOk)
            answered(TextAnswer);
    }
};

} // namespace tarnwick::test
