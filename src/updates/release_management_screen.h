#pragma once

#include "auth/mobile_auth_api.h"
#include "shared/json.h"
#include "updates/app_release.h"

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class GlassTabBar;
class GuardedStep;
class PublishedReleaseCard;
class QLabel;
class QStackedWidget;
class ReleasePublishForm;

// The platform administrators' release publishing: what is published for iPhone, Android and
// Windows, and one form per platform to publish a new release ("admin/releases" on the
// session's store origin, the default service origin when it has none).
class ReleaseManagementScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReleaseManagementScreen(MobileSession session, QWidget* parent = nullptr);

    const MobileSession& session() const { return session_; }

    // GET without a manifest, POST {"manifest": text} with one; true when the reply was taken
    // over. Refused (false) while a request runs.
    QCoro::Task<bool> request(std::optional<QString> manifest = std::nullopt);

    bool isBusy() const;
    bool isLoaded() const { return loaded_; }
    QString error() const;
    const Json& platforms() const { return platforms_; }

    GlassIconButton* refreshButton() const { return refresh_; }
    GlassTabBar* tabBar() const { return tabs_; }
    QLabel* errorLabel() const { return errorLabel_; }
    QStackedWidget* pages() const { return pages_; }
    ReleasePublishForm* form(ReleasePlatform platform) const;
    PublishedReleaseCard* card(ReleasePlatform platform) const;

Q_SIGNALS:
    void requestEnded(bool taken);

private:
    QWidget* buildPage(ReleasePlatform platform, const QString& label);
    std::optional<Json> publishedEntry(ReleasePlatform platform) const;
    void refreshState();
    void retranslate();

    MobileSession session_;
    GuardedStep* step_;
    GlassIconButton* refresh_;
    GlassTabBar* tabs_;
    QLabel* errorLabel_;
    QStackedWidget* pages_;
    QList<ReleasePublishForm*> forms_;
    QList<PublishedReleaseCard*> cards_;
    Json platforms_ = Json::object();
    bool loaded_ = false;
};
