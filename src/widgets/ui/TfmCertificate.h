#pragma once
// The certificate dialog ("证书") shown after a TLS handshake of the control connection. Its
// verdict comes from the real verification (chain and host name), not from comparing names.
#include <QDialog>

#include "client/UiPrompts.h"

class QLabel;

namespace tarnwick {

class TfmCertificate final : public QDialog {
    Q_OBJECT
public:
    TfmCertificate(const TCertificateView& certificate, QWidget* parent = nullptr);
    QString Verdict() const;

private:
    QLabel* verdict_;
};

} // namespace tarnwick
