#pragma once

#include "security/security_models.h"

#include <QWidget>

// The report as the security center shows it: the offline-work policy, then the alerts.
// Its texts are Arabic in every language.
class SecurityCenterView : public QWidget {
    Q_OBJECT
public:
    explicit SecurityCenterView(SecurityPolicyReport report, QWidget* parent = nullptr);

    const SecurityPolicyReport& report() const { return report_; }

private:
    SecurityPolicyReport report_;
};
