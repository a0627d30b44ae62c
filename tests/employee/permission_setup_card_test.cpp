// The Home tab's permission tiles over scripted location and camera layers and an in-memory
// preferences store: the states each answer gives, the settings pages they open, what is
// remembered of the camera, busy tiles, resumes and a card that goes away mid-request.
#include "attendance/camera_rig.h"
#include "attendance/scripted_location.h"
#include "design_system/glass_card.h"
#include "employee/permission_setup_card.h"
#include "l10n/app_tr.h"
#include "platform/preferences.h"
#include "shared/one_shot_promise.h"
#include "support/app_harness.h"
#include "support/task_runner.h"
#include "support/ui_wait.h"

#include <QPointer>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Tests use this key to see what a request stored and to change the stored value without the card
// taking part.
const QString kKey = QString::fromLatin1(PermissionSetupCard::kCameraStateKey);

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// A location layer whose permission check waits until the test lets it answer.
class HeldLocation : public ScriptedLocation {
public:
    // Counted on entry, before the wait, so a test can tell a check that is under way from one
    // that never started.
    int checks = 0;
    // A settled gate lets every later check straight through. A test that wants to hold the next
    // check has to put a new gate here first.
    std::shared_ptr<OneShotPromise<bool>> gate = std::make_shared<OneShotPromise<bool>>();
    QCoro::Task<LocationPermission> checkPermission() override {
        ++checks;
        // The local copy keeps this promise alive while the coroutine is suspended, even if the
        // test replaces the gate meanwhile.
        const auto held = gate;
        co_await held->future();
        // Read after the wait, so the answer is the permission set at release time, not the one at
        // the start of the check.
        co_return LocationPermission(permission);
    }
};

// A camera layer whose camera list waits until the test lets it answer.
class HeldCameras : public RigLayer {
public:
    using RigLayer::RigLayer;
    int lists = 0;
    std::shared_ptr<OneShotPromise<bool>> gate = std::make_shared<OneShotPromise<bool>>();
    QCoro::Task<QList<CameraDescription>> availableCameras() override {
        ++lists;
        const auto held = gate;
        co_await held->future();
        // Once released, the rig's own list answers, so the rest of a camera request runs as it
        // does without the gate.
        co_return co_await RigLayer::availableCameras();
    }
};

// Holds one set of scripted layers per test. The language is global to the application, so each
// test starts in English and hands Arabic back afterwards.
class PermissionCardTest : public ::testing::Test {
protected:
    void SetUp() override { setAppLanguage(QStringLiteral("en")); }
    void TearDown() override {
        // Runs what is still queued while the fixture's layers exist, since members are destroyed
        // only after TearDown.
        deliverPostedEvents();
        setAppLanguage(QStringLiteral("ar"));
    }

    // Built from the members as they are at the call, so a test that replaces a layer must do so
    // before it asks for a card.
    PermissionSetupOptions options() const { return {location, camera, preferences}; }

    // A shown card whose first reading has ended.
    std::unique_ptr<PermissionSetupCard> shownCard(PermissionSetupOptions o) {
        auto card = std::make_unique<PermissionSetupCard>(std::move(o));
        card->resize(600, 80);
        card->show();
        // One delivery is enough only for layers that answer without waiting. A card over an
        // unsettled gate would still be reading here, so tests with held layers build their card
        // themselves and use waitUntil.
        deliverPostedEvents();
        return card;
    }
    std::unique_ptr<PermissionSetupCard> shownCard() { return shownCard(options()); }

    std::shared_ptr<ScriptedLocation> location = std::make_shared<ScriptedLocation>();
    // Must stay declared before the camera layer, whose initializer uses it; members are
    // initialized in declaration order.
    std::shared_ptr<CameraRig> rig = std::make_shared<CameraRig>();
    std::shared_ptr<CameraLayer> camera = std::make_shared<RigLayer>(rig);
    std::shared_ptr<Preferences> preferences = Preferences::open(QString());
};

TEST_F(PermissionCardTest, BothTilesAskForSetupUntilAnswered) {
    auto held = std::make_shared<HeldLocation>();
    PermissionSetupCard card({held, camera, preferences});
    EXPECT_EQ(card.locationText(), "Tap to setup");
    EXPECT_EQ(card.cameraText(), "Tap to setup");
    card.show();
    // The check has been entered but its gate is closed, so the text compared next belongs to a
    // reading in progress.
    ASSERT_TRUE(waitUntil([&] { return held->checks == 1; }));
    EXPECT_EQ(card.locationText(), "Tap to setup") << "still waiting for the platform";
    held->gate->settle(true);
    ASSERT_TRUE(waitUntil([&] { return card.locationState() == PermState::granted; }));
    EXPECT_EQ(card.locationText(), "Enabled");
    EXPECT_EQ(card.cameraText(), "Tap to setup") << "nothing stored yet";

    setAppLanguage(QStringLiteral("ar"));
    EXPECT_EQ(PermissionSetupCard::statusInfo(PermState::unknown).text, str("اضغط للتجهيز"));
    EXPECT_EQ(PermissionSetupCard::statusInfo(PermState::unavailable).text, str("غير متاح"));
}

TEST_F(PermissionCardTest, LocationAnswers) {
    struct Case {
        const char* name;
        LocationPermission permission;
        // What the prompt changes the permission to. It is empty in the rows that expect no
        // prompt.
        std::optional<LocationPermission> afterRequest;
        bool serviceOn;
        const char* text;
        int requests;
        int appSettings;
        // Apart from the permission: with the service off the tile still says "Enabled", yet a tap
        // opens the location settings once.
        int locationSettings;
    };
    const Case cases[] = {
        {"while in use", LocationPermission::WhileInUse, std::nullopt, true, "Enabled", 0, 0, 0},
        {"always", LocationPermission::Always, std::nullopt, true, "Enabled", 0, 0, 0},
        {"unable to determine", LocationPermission::UnableToDetermine, std::nullopt, true,
         "Tap to setup", 0, 0, 0},
        {"denied, then denied forever", LocationPermission::Denied,
         LocationPermission::DeniedForever, true, "Open Settings", 1, 1, 0},
        {"denied forever", LocationPermission::DeniedForever, std::nullopt, true, "Open Settings",
         0, 1, 0},
        {"denied again", LocationPermission::Denied, LocationPermission::Denied, true,
         "Denied · Tap", 1, 0, 0},
        {"denied, then granted", LocationPermission::Denied, LocationPermission::WhileInUse, true,
         "Enabled", 1, 0, 0},
        {"granted with the service off", LocationPermission::WhileInUse, std::nullopt, false,
         "Enabled", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new layer for each row, because the expected counts are absolute and must start from
        // zero.
        location = std::make_shared<ScriptedLocation>();
        location->permission = c.permission;
        location->afterRequest = c.afterRequest;
        location->enabled = c.serviceOn;
        auto card = shownCard();
        // The counts below cover the first reading as well as this request. "Denied, then denied
        // forever" checks, prompts once, gets DeniedForever and opens the app settings once. In
        // "denied again" a prompt during the reading would raise the count to 2.
        runTask(card->requestLocation());
        EXPECT_EQ(card->locationText(), QString::fromUtf8(c.text));
        EXPECT_FALSE(card->isLocationBusy());
        EXPECT_EQ(location->permissionRequests, c.requests);
        EXPECT_EQ(location->appSettingsOpened, c.appSettings);
        EXPECT_EQ(location->locationSettingsOpened, c.locationSettings);
    }
}

TEST_F(PermissionCardTest, NoLocationFacilityIsUnavailableAtOnce) {
    auto card = shownCard({nullptr, camera, preferences});
    EXPECT_EQ(card->locationText(), "Unavailable");
    harness::tap(card->locationTile());
    EXPECT_EQ(card->locationState(), PermState::unavailable);
}

TEST_F(PermissionCardTest, CameraOutcomes) {
    struct Case {
        const char* name;
        bool cameras;
        // Thrown by the rig when a controller initializes; empty lets it succeed.
        std::function<void()> failure;
        const char* text;
        const char* stored;
        int appSettings;
        // What a card made afterwards reads from the stored value.
        const char* recreated;
    };
    // The lambda keeps only the pointer, which is enough because the codes are string literals and
    // live as long as the program.
    const auto failWith = [](const char* code) {
        return
            [code] { throw CameraFailure(QString::fromLatin1(code), QStringLiteral("refused")); };
    };
    const Case cases[] = {
        {"no cameras", false, {}, "Unavailable", "unavailable", 0, "Tap to setup"},
        {"opened", true, {}, "Enabled", "granted", 0, "Enabled"},
        {"denied without prompt", true, failWith("CameraAccessDeniedWithoutPrompt"),
         "Open Settings", "deniedForever", 1, "Open Settings"},
        {"restricted", true, failWith("CameraAccessRestricted"), "Open Settings", "deniedForever",
         1, "Open Settings"},
        {"denied", true, failWith("CameraAccessDenied"), "Denied · Tap", "denied", 0,
         "Denied · Tap"},
        {"another camera code", true, failWith("CameraInUse"), "Unavailable", "unavailable", 0,
         "Tap to setup"},
        {"another failure", true, [] { throw std::runtime_error("driver crashed"); },
         "Denied · Tap", "denied", 0, "Denied · Tap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh store for each row, or the first card would start from the outcome the previous
        // row left behind.
        preferences = Preferences::open(QString());
        location = std::make_shared<ScriptedLocation>();
        rig = std::make_shared<CameraRig>();
        if (!c.cameras)
            rig->cameras.clear();
        rig->initializeFailure = c.failure;
        // Rebuilt along with the rig, because the old layer still belongs to the previous row's
        // rig.
        camera = std::make_shared<RigLayer>(rig);
        {
            // This card is gone at the end of the block, so the one made later can learn the
            // outcome only from the preferences.
            auto card = shownCard();
            runTask(card->requestCamera());
            EXPECT_EQ(card->cameraText(), QString::fromUtf8(c.text));
            EXPECT_FALSE(card->isCameraBusy());
        }
        EXPECT_EQ(preferences->getString(kKey), QString::fromLatin1(c.stored));
        EXPECT_EQ(location->appSettingsOpened, c.appSettings);
        // Holds for the failing rows too: a controller whose initialization threw must still be
        // disposed.
        EXPECT_EQ(rig->disposed, int(rig->opened.size())) << "every controller is disposed";
        if (c.cameras) {
            // Stops the test if no preset was recorded, since first() needs a non-empty list.
            ASSERT_EQ(rig->presets.size(), 1);
            EXPECT_EQ(rig->presets.first(), CameraResolutionPreset::Low);
        }
        // "granted" comes back as "Enabled", but "unavailable" comes back as "Tap to setup", so a
        // camera that was missing or in use can be tried again.
        auto again = shownCard();
        EXPECT_EQ(again->cameraText(), QString::fromUtf8(c.recreated));
    }
}

TEST_F(PermissionCardTest, NoCameraFacilityStoresUnavailable) {
    auto card = shownCard({location, nullptr, preferences});
    // Unlike a missing location layer, a missing camera layer shows only after a request.
    EXPECT_EQ(card->cameraText(), "Tap to setup");
    runTask(card->requestCamera());
    EXPECT_EQ(card->cameraText(), "Unavailable");
    EXPECT_EQ(preferences->getString(kKey), QStringLiteral("unavailable"));
    auto again = shownCard({location, nullptr, preferences});
    EXPECT_EQ(again->cameraText(), "Tap to setup") << "a stored \"unavailable\" is not taken over";
}

TEST_F(PermissionCardTest, BusyTilesIgnoreTaps) {
    auto held = std::make_shared<HeldLocation>();
    held->gate->settle(true); // the first reading answers at once
    auto heldCameras = std::make_shared<HeldCameras>(rig);
    PermissionSetupCard busy({held, heldCameras, preferences});
    busy.show();
    // The first reading must be over before the gate is swapped, so that the next check counted is
    // the tap's.
    ASSERT_TRUE(waitUntil([&] { return held->checks == 1 && !busy.isLocationBusy(); }));
    held->gate = std::make_shared<OneShotPromise<bool>>();

    harness::tap(busy.locationTile());
    harness::tap(busy.cameraTile());
    ASSERT_TRUE(waitUntil([&] { return busy.isLocationBusy() && busy.isCameraBusy(); }));
    harness::tap(busy.locationTile());
    harness::tap(busy.cameraTile());
    // Gives a wrongly started second request the chance to reach the layers before the counts are
    // compared.
    deliverPostedEvents();
    EXPECT_EQ(held->checks, 2) << "one check at start, one for the first tap";
    EXPECT_EQ(heldCameras->lists, 1);

    held->gate->settle(true);
    heldCameras->gate->settle(true);
    ASSERT_TRUE(waitUntil([&] { return !busy.isLocationBusy() && !busy.isCameraBusy(); }));
    EXPECT_EQ(busy.cameraText(), "Enabled");
    harness::tap(busy.cameraTile());
    EXPECT_EQ(heldCameras->lists, 2) << "a granted tile runs the request again";
    heldCameras->gate->settle(true);
}

TEST_F(PermissionCardTest, ResumeReadsLocationAndTheStoredCameraAgain) {
    rig->initializeFailure = [] {
        throw CameraFailure(QStringLiteral("CameraAccessDeniedWithoutPrompt"),
                            QStringLiteral("no"));
    };
    auto host = std::make_unique<QWidget>();
    // The host owns the card, and hiding and showing the host is what the card sees as a resume.
    auto* card = new PermissionSetupCard(options(), host.get());
    host->resize(600, 100);
    host->show();
    ASSERT_TRUE(waitUntil([&] { return card->locationState() == PermState::granted; }));
    runTask(card->requestCamera());
    EXPECT_EQ(card->cameraText(), "Open Settings");

    // Meanwhile the user changed both in the system settings.
    location->permission = LocationPermission::DeniedForever;
    // A probe would now succeed and turn the tile to "Enabled", so an unchanged text proves that
    // none ran.
    rig->initializeFailure = {};
    host->hide();
    host->show();
    ASSERT_TRUE(waitUntil([&] { return card->locationState() == PermState::deniedForever; }));
    EXPECT_EQ(card->cameraText(), "Open Settings") << "the camera is not probed on a resume";
    EXPECT_EQ(rig->opened.size(), 1);

    // Written past the card, so the new text can come only from reading the store again.
    preferences->setString(kKey, QStringLiteral("denied"));
    location->permission = LocationPermission::Always;
    // The second way to resume, with no hiding or showing. Location goes back to granted at the
    // same time, which gives the test a change to wait for.
    card->lifecycleChanged(AppLifecycleState::Resumed);
    ASSERT_TRUE(waitUntil([&] { return card->locationState() == PermState::granted; }));
    EXPECT_EQ(card->cameraText(), "Denied · Tap");
}

TEST_F(PermissionCardTest, ACardThatWentAwayDropsItsResults) {
    auto heldCameras = std::make_shared<HeldCameras>(rig);
    QPointer<PermissionSetupCard> card =
        new PermissionSetupCard({location, heldCameras, preferences});
    card->show();
    // The test holds the task itself, so the request can outlive the card that started it.
    QCoro::Task<> request = card->requestCamera();
    ASSERT_TRUE(waitUntil([&] { return heldCameras->lists == 1; }));
    // Deleted while the request is suspended in the camera list. From here on the request must not
    // touch the widget.
    delete card.data();
    heldCameras->gate->settle(true);
    runTask(std::move(request));
    // Only the card's side is dropped: the request runs to its end, stores the outcome and
    // disposes the controller it opened after the card had gone.
    EXPECT_EQ(preferences->getString(kKey), QStringLiteral("granted"));
    EXPECT_EQ(rig->disposed, 1);
}

} // namespace
