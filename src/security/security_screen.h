#pragma once

#include "auth/mobile_auth_api.h"
#include "security/security_api.h"
#include "security/security_models.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class GlassPage;
class GuardedStep;
class SecurityCenterView;
class StateView;

// The security center: the store's offline-work policy and its current alerts, read-only.
// Only the title, the refresh tooltip and the retry button under a failure follow the
// language; the rest is Arabic.
class SecurityScreen : public QWidget {
    Q_OBJECT
public:
    explicit SecurityScreen(MobileSession session, QWidget* parent = nullptr);

    // Loads the report again (ignored while loading); true when it came.
    QCoro::Task<bool> fetch();

    const MobileSession& session() const { return session_; }
    bool isLoading() const;
    QString errorText() const;
    const std::optional<SecurityPolicyReport>& report() const { return report_; }
    // The origin the client calls: the session's store, else the default service origin.
    QUrl clientOrigin() const;
    StateView* stateView() const { return state_; }
    SecurityCenterView* centerView() const { return view_; }
    GlassIconButton* refreshButton() const { return refresh_; }

    static QString failureText();

protected:
    void changeEvent(QEvent* event) override;

private:
    SecurityApiClient client();
    void render();
    void retranslate();

    MobileSession session_;
    std::optional<SecurityApiClient> client_;
    std::optional<SecurityPolicyReport> report_;
    bool started_ = false;

    GuardedStep* step_;
    GlassPage* page_;
    GlassIconButton* refresh_;
    StateView* state_;
    SecurityCenterView* view_ = nullptr;
};
