#pragma once

#include "app/page_navigator.h"
#include "attendance/station/mobile_station_api.h"
#include "auth/mobile_auth_api.h"
#include "platform/storage_options.h"
#include "shared/json.h"
#include "station/optical_proof_signer.h"
#include "station/station_api.h"

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class GlassPage;
class GlassTopBar;
class GuardedStep;
class QStackedLayout;
class StationKeyStorage;

// Turns this machine into an attendance station: gets the station's key onto the machine and
// then shows the station display. Kiosk mode registers the kiosk's own station and waits for
// its approval; manager mode prepares an approved station by its number.
class StationSetupScreen : public QWidget, public BackGuard {
    Q_OBJECT
public:
    StationSetupScreen(MobileAuthApi api, MobileSession session, StorageOptions storage = {},
                       std::function<void()> onSignOut = {},
                       std::function<void()> onChangeLanguage = {},
                       std::function<void()> onChangeAppearance = {}, QWidget* parent = nullptr);
    StationSetupScreen(MobileAuthApi api, MobileSession session, std::function<void()> onSignOut,
                       std::function<void()> onChangeLanguage = {},
                       std::function<void()> onChangeAppearance = {}, QWidget* parent = nullptr);
    ~StationSetupScreen() override;

    const MobileAuthApi& api() const { return api_; }
    const MobileSession& session() const { return session_; }
    // Kiosk mode: a kiosk session, or a sign-out callback was given.
    bool isKioskMode() const { return session_.isKiosk || bool(onSignOut_); }
    // Refused while a prepare or registration runs, and while an issued key is not stored.
    bool canGoBack() const override;

    // The screen's steps; each finishes without touching a closed screen.
    QCoro::Task<> initStation();
    QCoro::Task<> loadApprovedStations(bool silent = false);
    QCoro::Task<> prepare();
    QCoro::Task<> loadKioskStatus();
    QCoro::Task<> registerKioskStation();
    void chooseBranch(qint64 branchId);

    static QString mapError(std::optional<int> statusCode);

    QString stationNumber() const { return stationNumber_; }
    void setStationNumber(const QString& text);
    QString stationName() const { return stationName_; }
    void setStationName(const QString& text);
    bool isInitializing() const { return initializing_; }
    bool isBusy() const;
    bool isLoading() const { return loading_; }
    bool isSaved() const { return saved_; }
    bool hasPendingCredentials() const { return pendingCredentials_.has_value(); }
    const std::optional<OpticalProofSigner>& signer() const { return signer_; }
    QString error() const;
    GuardedStep* step() const { return step_; }
    const QList<StationItem>& stations() const { return stations_; }
    const std::optional<StationStatusResult>& status() const { return status_; }
    std::optional<qint64> selectedBranch() const { return selectedBranch_; }
    bool isCreatingNew() const { return creatingNew_; }
    void setCreatingNew(bool creatingNew);
    // The station display, once a kiosk's key is ready.
    QWidget* stationDisplay() const { return display_; }

Q_SIGNALS:
    void stateChanged();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void updateAppearanceIcon();
    StationKeyStorage* keyStorage();
    // Stores an issued key and reads it back; keeps it held when it does not read back and
    // drops it when it is refused as invalid.
    std::optional<OpticalProofSigner> storeIssued(const Json& credentials);
    void becomeActive(const OpticalProofSigner& signer);
    void render();
    QWidget* managerBody();
    QWidget* kioskBody();

    MobileAuthApi api_;
    MobileSession session_;
    StorageOptions storageOptions_;
    std::function<void()> onSignOut_;
    std::function<void()> onChangeLanguage_;
    std::function<void()> onChangeAppearance_;
    std::unique_ptr<StationKeyStorage> storage_;

    QString stationNumber_;
    QString stationName_;
    bool initializing_ = true;
    bool loading_ = false;
    bool saved_ = false;
    std::optional<OpticalProofSigner> signer_;
    std::optional<Json> pendingCredentials_;
    QList<StationItem> stations_;
    std::optional<StationStatusResult> status_;
    std::optional<qint64> selectedBranch_;
    bool creatingNew_ = false;

    // Runs prepare and registration: busy, the error shown and the wait on the page.
    GuardedStep* step_ = nullptr;
    QStackedLayout* stack_ = nullptr;
    GlassPage* page_ = nullptr;
    GlassTopBar* bar_ = nullptr;
    GlassIconButton* languageButton_ = nullptr;
    GlassIconButton* appearanceButton_ = nullptr;
    GlassIconButton* signOutButton_ = nullptr;
    QWidget* display_ = nullptr;
};
