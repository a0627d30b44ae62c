#pragma once

#include "auth/mobile_auth_api.h"
#include "station/optical_proof_signer.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class GlassPage;
class GlassTopBar;
class KitButton;
class Preferences;
class QTimer;
class StationClockCard;
class StationCodeDisplay;
class StationGuideCard;
class StationHeaderCard;

// What tests put in place of the wall clock and the running timers.
struct StationScreenOptions {
    // The local time; empty: the system's.
    std::function<QDateTime()> now;
    // False: the timers are made but not started; the test calls stepFrame and tickClock.
    bool startTimers = true;
};

// The station display: the current proof as a ring code (or QR Code or Code 128) that moves
// on every 250 ms, the clock with the countdown to the next proof, the station's identity,
// the instruction for the user and, where the station's account may see it, the kiosk menu.
// Needs no network; the session only refreshes the menu rights and the offline catalog. The
// signer holds the key; the screen keeps and shows only the signed proofs.
class StationScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameMilliseconds = 250;
    static constexpr int kClockMilliseconds = 1000;
    static constexpr int kWideFrom = 860;
    static constexpr int kFilledMenuFrom = 600;
    static constexpr int kNarrowSize = 340;

    StationScreen(OpticalProofSigner signer, std::optional<MobileSession> session,
                  std::optional<MobileAuthApi> api, std::shared_ptr<Preferences> preferences,
                  std::function<void()> onSignOut = {}, std::function<void()> onChangeLanguage = {},
                  std::function<void()> onChangeAppearance = {}, StationScreenOptions options = {},
                  QWidget* parent = nullptr);
    ~StationScreen() override;

    // One step of each timer.
    void stepFrame();
    void tickClock();

    // Pushes the kiosk menu over the screen; nothing without a session.
    void openMenu();

    // The texts of the clock card.
    static QString formatTime(const QTime& time);
    static QString formatDate(const QDate& date);
    // 15 in the first second of a window down to 1 in its last.
    static int secondsLeft(const QDateTime& now);

    const QDateTime& now() const { return now_; }
    qint64 currentWindow() const { return currentWindow_; }
    const QStringList& frames() const { return frames_; }
    const QString& standardProof() const { return standardProof_; }
    int frameIndex() const { return frameIndex_; }
    bool canViewMenu() const { return canViewMenu_; }
    bool canManageMenu() const { return canManageMenu_; }
    bool isWide() const { return wide_; }
    qreal codeSize() const;

    QTimer* frameTimer() const { return frameTimer_; }
    QTimer* clockTimer() const { return clockTimer_; }
    GlassPage* page() const { return page_; }
    GlassTopBar* topBar() const { return bar_; }
    KitButton* menuButton() const { return menuButton_; }
    GlassIconButton* menuIconButton() const { return menuIconButton_; }
    GlassIconButton* languageButton() const { return languageButton_; }
    GlassIconButton* appearanceButton() const { return appearanceButton_; }
    GlassIconButton* signOutButton() const { return signOutButton_; }
    KitButton* openMenuButton() const { return openMenuButton_; }
    StationCodeDisplay* codeDisplay() const { return display_; }
    StationHeaderCard* headerCard() const { return header_; }
    StationClockCard* clockCard() const { return clock_; }
    StationGuideCard* guideCard() const { return guide_; }

Q_SIGNALS:
    // Tests wait on these; they carry no outcome (failures are silent by design).
    void permissionsRefreshEnded();
    void menuPrewarmEnded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    static QCoro::Task<> syncSessionPermissions(QPointer<StationScreen> self, MobileAuthApi api,
                                                MobileSession session);
    static QCoro::Task<> prewarmOfflineMenu(QPointer<StationScreen> self,
                                            std::shared_ptr<Preferences> preferences,
                                            MobileSession session);
    void refreshProof(const QDateTime& t);
    void redraw();
    void retranslate();
    void updateTopBar();
    void applyLayout();
    QDateTime currentTime() const;

    OpticalProofSigner signer_;
    std::optional<MobileSession> session_;
    std::optional<MobileAuthApi> api_;
    std::shared_ptr<Preferences> preferences_;
    std::function<void()> onSignOut_;
    std::function<void()> onChangeLanguage_;
    std::function<void()> onChangeAppearance_;
    StationScreenOptions options_;

    QDateTime now_;
    qint64 currentWindow_ = 0;
    QStringList frames_;
    QString standardProof_;
    int frameIndex_ = 0;
    bool canViewMenu_ = false;
    bool canManageMenu_ = false;
    bool wide_ = false;
    std::optional<bool> laidOutWide_;

    QTimer* frameTimer_;
    QTimer* clockTimer_;
    GlassPage* page_ = nullptr;
    GlassTopBar* bar_ = nullptr;
    KitButton* menuButton_ = nullptr;
    GlassIconButton* menuIconButton_ = nullptr;
    GlassIconButton* languageButton_ = nullptr;
    GlassIconButton* appearanceButton_ = nullptr;
    GlassIconButton* signOutButton_ = nullptr;
    KitButton* openMenuButton_ = nullptr;
    QWidget* content_ = nullptr;
    StationCodeDisplay* display_ = nullptr;
    StationHeaderCard* header_ = nullptr;
    StationClockCard* clock_ = nullptr;
    StationGuideCard* guide_ = nullptr;
};
