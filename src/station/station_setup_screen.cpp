/*
 * Gets a signing key for an attendance station into storage and then hands over to the station
 * display. initStation first looks for a stored active key; manager mode then lists approved
 * stations and prepares the one whose number is entered, while kiosk mode without a key asks for
 * its station's status and fetches the key, shows the pending approval or offers registration. The
 * coroutines change members and call render, which rebuilds the page from them. An issued key
 * stays in pendingCredentials_ until it reads back from storage, and canGoBack refuses meanwhile.
 */
#include "station/station_setup_screen.h"

#include "app/screen_frame.h"
#include "auth/mobile_auth_failure.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/inline_banner.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_text_field.h"
#include "design_system/linear_progress.h"
#include "design_system/progress_ring.h"
#include "l10n/app_tr.h"
#include "shared/errors.h"
#include "station/station_chip_selector.h"
#include "station/station_key_storage.h"
#include "station/station_screen.h"

#include <QComboBox>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// loadKioskStatus compares this with the text of a caught FormatError to choose the save-failed
// message. The match is exact, so a changed wording on either side sends that failure to the
// connection message instead.
const QString kInvalidCredentials = QStringLiteral("Invalid station credentials.");
// Put before a branch name to suggest a station name; the trailing space separates the two.
const QString kCashierPrefix = QStringLiteral("كاشير ");

// One text for a key that did not get stored and for failures without a status of their own in
// mapError.
QString saveFailedText() {
    return appTr(QStringLiteral("تعذّر حفظ الإعداد."),
                 QStringLiteral("Could not save. Please retry."));
}

// The answer's "station_id" compared as a number with the expected id.
bool answerIsFor(const Json& answer, qint64 stationId) {
    // Anything but an object with a numeric "station_id" counts as an answer for another station,
    // so a text such as "7" does not match id 7.
    if (!answer.is_object()) {
        return false;
    }
    const auto it = answer.find("station_id");
    if (it == answer.end() || !it->is_number()) {
        return false;
    }
    // Comparing as double lets 7 and 7.0 both match id 7. Ids that parseStationNumber accepts end
    // at 4294967295, far below 2^53, up to which a double holds whole numbers exactly.
    return it->get<double>() == double(stationId);
}

// Turns the typed text into a station id from 1 to 4294967295, the unsigned 32-bit maximum, or
// nothing. " 42 " gives 42 and "007" gives 7; "0", "-3" and "4294967296" give nothing.
std::optional<qint64> parseStationNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    // toLongLong would accept a sign, so "+5" has to be turned away here. Digits of other scripts,
    // such as Arabic-Indic ones, are refused too.
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    // A run of digits too long for 64 bits leaves ok false, so overflow ends as an invalid number
    // and not as a wrong id.
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok || value < 1 || value > 4294967295LL) {
        return std::nullopt;
    }
    return value;
}

// The HTTP status if the failure is a MobileAuthFailure, else nothing. For nothing, as with a
// FormatError from storage, mapError falls to its default text.
std::optional<int> statusOf(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const MobileAuthFailure*>(&error)) {
        return failure->statusCode();
    }
    return std::nullopt;
}

// A message of only blanks counts as none, so the caller's fallback text is shown and not an empty
// error. The trim is for the test only; the message is returned as it came.
std::optional<QString> serverMessageOf(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const MobileAuthFailure*>(&error)) {
        if (failure->serverMessage() && !failure->serverMessage()->trimmed().isEmpty()) {
            return failure->serverMessage();
        }
    }
    return std::nullopt;
}

} // namespace

StationSetupScreen::StationSetupScreen(MobileAuthApi api, MobileSession session,
                                       StorageOptions storage, std::function<void()> onSignOut,
                                       std::function<void()> onChangeLanguage,
                                       std::function<void()> onChangeAppearance, QWidget* parent)
    : QWidget(parent)
    , api_(std::move(api))
    , session_(std::move(session))
    , storageOptions_(std::move(storage))
    , onSignOut_(std::move(onSignOut))
    , onChangeLanguage_(std::move(onChangeLanguage))
    , onChangeAppearance_(std::move(onChangeAppearance)) {
    setObjectName(QStringLiteral("StationSetupScreen"));
    stack_ = new QStackedLayout(this);
    // The setup page and, once a kiosk's key is ready, the station display in its place.
    auto* pane = new QWidget(this);
    const ScreenFrame frame = addScreenFrame(pane);
    page_ = frame.page;
    bar_ = frame.bar;
    stack_->addWidget(pane);
    bar_->setTransparent(true);
    // A screen with a sign-out callback shows no back button: the user leaves by signing out.
    // Without the callback it is the other way round.
    bar_->setBackVisible(!onSignOut_);
    // Each button exists only if its callback was given, which is why retranslate and
    // updateAppearanceIcon test the pointers first.
    if (onChangeLanguage_) {
        languageButton_ = new GlassIconButton(QStringLiteral("language"), {}, bar_);
        languageButton_->setObjectName(QStringLiteral("StationSetupLanguage"));
        // A click takes the focus too, as a key does: the change keeps it on the button, not
        // on whatever had it before.
        languageButton_->setFocusPolicy(Qt::StrongFocus);
        connect(languageButton_, &QAbstractButton::clicked, this, [this] { onChangeLanguage_(); });
        bar_->addAction(languageButton_);
    }
    if (onChangeAppearance_) {
        appearanceButton_ = new GlassIconButton(QStringLiteral("dark_mode"), {}, bar_);
        appearanceButton_->setObjectName(QStringLiteral("StationSetupAppearance"));
        appearanceButton_->setFocusPolicy(Qt::StrongFocus);
        connect(appearanceButton_, &QAbstractButton::clicked, this,
                [this] { onChangeAppearance_(); });
        bar_->addAction(appearanceButton_);
    }
    if (onSignOut_) {
        signOutButton_ = new GlassIconButton(QStringLiteral("logout"), {}, bar_);
        signOutButton_->setObjectName(QStringLiteral("StationSetupSignOut"));
        signOutButton_->setIconColor(QColor::fromRgba(KitColors::red));
        connect(signOutButton_, &QAbstractButton::clicked, this, [this] { onSignOut_(); });
        bar_->addAction(signOutButton_);
    }
    // Must exist before the first render, because both page bodies read isBusy and error through
    // it.
    step_ = new GuardedStep(this);
    // Manager mode shows only its own texts for a failed prepare; a registration shows the
    // service's message.
    step_->setUseServerMessage(isKioskMode());
    // Enabled states and the error label are set only while a body is built, so each change of the
    // step has to rebuild the page to become visible.
    connect(step_, &GuardedStep::busyChanged, this, [this] { render(); });
    connect(step_, &GuardedStep::errorChanged, this, [this] { render(); });
    retranslate();
    render();
    // Started from the event loop, after the constructor has returned, so the creator can connect
    // to stateChanged before the first look for a key ends.
    QTimer::singleShot(0, this, [self = QPointer<StationSetupScreen>(this)] {
        if (self) {
            // The pointer is a parameter because a coroutine copies its parameters into its frame,
            // while captures stay in the lambda object, which is gone once this statement ends.
            // The other click handlers that start a coroutine do the same.
            [](QPointer<StationSetupScreen> screen) -> QCoro::Task<> {
                if (screen) {
                    co_await screen->initStation();
                }
            }(self);
        }
    });
}

// Delegates with default StorageOptions. If these bring no secure store or no preferences, the
// first use of keyStorage throws.
StationSetupScreen::StationSetupScreen(MobileAuthApi api, MobileSession session,
                                       std::function<void()> onSignOut,
                                       std::function<void()> onChangeLanguage,
                                       std::function<void()> onChangeAppearance, QWidget* parent)
    : StationSetupScreen(std::move(api), std::move(session), StorageOptions{}, std::move(onSignOut),
                         std::move(onChangeLanguage), std::move(onChangeAppearance), parent) {}

StationSetupScreen::~StationSetupScreen() = default;

// False while a step runs or an issued key has not read back from storage. Leaving then would drop
// the only copy held here, and asking again can be answered with 409, key already issued.
bool StationSetupScreen::canGoBack() const {
    return !step_->isBusy() && !pendingCredentials_;
}

bool StationSetupScreen::isBusy() const {
    return step_->isBusy();
}

QString StationSetupScreen::error() const {
    return step_->error();
}

// Builds the storage on first use, tied to the API's origin, and keeps it for the life of the
// screen; the caller gets a borrowed pointer. It throws without a secure store or preferences, so
// call it, and becomeActive and storeIssued which use it, where exceptions are caught.
StationKeyStorage* StationSetupScreen::keyStorage() {
    if (!storage_) {
        if (!storageOptions_.secure || !storageOptions_.preferences) {
            throw StateError(QStringLiteral("No station key storage."));
        }
        storage_ = std::make_unique<StationKeyStorage>(api_.origin(), storageOptions_);
    }
    return storage_.get();
}

// Texts for a failed prepare by HTTP status. A missing status becomes 0 and takes the default, so
// failures outside HTTP, such as a key that was not saved, read as a failed save.
QString StationSetupScreen::mapError(std::optional<int> statusCode) {
    switch (statusCode.value_or(0)) {
    case 401:
        return appTr(QStringLiteral("سجّل الدخول مجددًا."), QStringLiteral("Sign in again."));
    case 403:
        return appTr(QStringLiteral("يتطلب صلاحية الأجهزة."),
                     QStringLiteral("Device management required."));
    case 404:
        return appTr(QStringLiteral("المحطة غير موجودة أو غير معتمدة."),
                     QStringLiteral("Station not found."));
    case 409:
        return appTr(QStringLiteral("صدر مفتاح المحطة مسبقًا."),
                     QStringLiteral("Key already issued."));
    default:
        return saveFailedText();
    }
}

// Renders, unlike typing in the field, because the number comes from elsewhere, such as a chip,
// and the field has to show it.
void StationSetupScreen::setStationNumber(const QString& text) {
    stationNumber_ = text;
    render();
}

void StationSetupScreen::setStationName(const QString& text) {
    stationName_ = text;
}

// Besides choosing the form in kioskBody, the flag keeps loadKioskStatus from fetching a key for
// an approved station, so a refresh does not take the user out of the form.
void StationSetupScreen::setCreatingNew(bool creatingNew) {
    creatingNew_ = creatingNew;
    render();
}

// Makes a signer the one in use. Its key must already be in storage, since only the id is saved
// here; the callers pass signers that were just loaded. Does not render, so the caller has to.
void StationSetupScreen::becomeActive(const OpticalProofSigner& signer) {
    // First, because it can throw: signer_ and saved_ then stay as they were.
    keyStorage()->saveActiveId(signer.stationId());
    signer_ = signer;
    saved_ = true;
    stationNumber_ = QString::number(signer.stationId());
}

// Stores an issued key and loads it back; an empty result means that the write did not hold and
// the key still waits in pendingCredentials_. The argument may refer to pendingCredentials_
// itself, as in loadKioskStatus, so it must not be read after a reset.
std::optional<OpticalProofSigner> StationSetupScreen::storeIssued(const Json& credentials) {
    // Set before the save, so that a storage error thrown there still leaves the key in memory for
    // another try.
    pendingCredentials_ = credentials;
    try {
        keyStorage()->save(credentials);
    } catch (const FormatError&) {
        // A key refused as invalid can never be stored; holding it would lock the page.
        pendingCredentials_.reset();
        throw;
    }
    // The id comes from the credentials themselves, so the read-back looks up the station the key
    // was issued for, whatever the number field holds.
    const auto stationId = StationKeyStorage::decode(credentials).stationId();
    auto signer = keyStorage()->load(stationId);
    // Held until it reads back, so a failed secure write loses nothing.
    if (signer) {
        pendingCredentials_.reset();
    }
    return signer;
}

// Looks for the active key before any network call, so a device already set up starts offline. A
// storage error is logged and treated as no key, and the load for the current mode follows.
QCoro::Task<> StationSetupScreen::initStation() {
    const QPointer<StationSetupScreen> self(this);
    try {
        if (auto signer = keyStorage()->loadActive()) {
            signer_ = signer;
            saved_ = true;
            stationNumber_ = QString::number(signer->stationId());
            // Cleared before render, which otherwise would show only the waiting ring again.
            initializing_ = false;
            render();
            // The key is already usable, so the list is refreshed silently, without the progress
            // bar. Kiosk mode needs no list and ends here.
            if (!isKioskMode()) {
                co_await loadApprovedStations(true);
            }
            co_return;
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << "[StationSetup] error loading active signer:" << error.what();
    }
    initializing_ = false;
    render();
    if (isKioskMode()) {
        co_await loadKioskStatus();
    } else {
        co_await loadApprovedStations(false);
    }
}

// Fills the list from the cache first and then from the service. With silent set, loading_ is left
// alone, so the chips stay visible during the fetch.
QCoro::Task<> StationSetupScreen::loadApprovedStations(bool silent) {
    const QPointer<StationSetupScreen> self(this);
    if (!silent) {
        loading_ = true;
        render();
    }
    try {
        // Cached stations give a usable number at once. While loading_ is set, managerBody draws
        // the progress bar in place of the chips, so at first only the prefilled number shows. A
        // cache that fails to load is skipped, as the fetch follows anyway.
        const auto items = StationItem::listFrom(keyStorage()->loadCachedStations());
        if (!items.isEmpty()) {
            stations_ = items;
            // Only an empty number is filled in, so one that was typed or taken from a stored key
            // is kept.
            if (stationNumber_.isEmpty()) {
                stationNumber_ = QString::number(items.first().id);
            }
            render();
        }
    } catch (const std::exception&) {
    }
    try {
        // A copy in the coroutine's frame stays alive during the wait even if the screen is
        // deleted meanwhile.
        const MobileAuthApi api = api_;
        const QList<Json> fresh = co_await api.fetchApprovedStationsOrFail(session_);
        // The screen may have been deleted during the wait, so no member may be touched before
        // this test. The same holds after each co_await that is followed by member access.
        if (!self) {
            co_return;
        }
        std::vector<Json> list(fresh.begin(), fresh.end());
        // Replaces the cache with the fresh answers, also with an empty list, so stations no
        // longer approved do not return from it on the next start.
        keyStorage()->saveCachedStations(list);
        stations_ = StationItem::listFrom(list);
        if (!stations_.isEmpty() && stationNumber_.isEmpty()) {
            stationNumber_ = QString::number(stations_.first().id);
        }
        // Recovers a device that has a key but no active id: the first listed station with a
        // stored key becomes active. With stations 3, 8 and 12 and keys for 8 and 12, that is 8. A
        // signer already in use is not replaced.
        if (!signer_) {
            for (const StationItem& item : stations_) {
                if (auto signer = keyStorage()->load(item.id)) {
                    becomeActive(*signer);
                    break;
                }
            }
        }
    } catch (const std::exception& error) {
        // A failed fetch keeps the cached chips and the stored list.
        qDebug().noquote() << "[StationSetup] fetchApprovedStations error:" << error.what();
    }
    // Tested again because a failed fetch arrives here through the catch, past the test inside the
    // try.
    if (!self) {
        co_return;
    }
    if (!silent) {
        loading_ = false;
    }
    render();
}

// Gets the key for the entered number and makes it active. Storage is tried first, then a key
// still pending, and only then the service, so pressing again after a failed save sends no second
// request.
QCoro::Task<> StationSetupScreen::prepare() {
    const auto number = parseStationNumber(stationNumber_);
    if (!number) {
        step_->setError(
            appTr(QStringLiteral("رقم المحطة غير صحيح."), QStringLiteral("Invalid station id.")));
        co_return;
    }
    const QPointer<StationSetupScreen> self(this);
    // Fixed before the step starts, so a later change of the number cannot mix two stations in one
    // run.
    const qint64 stationId = *number;
    // Named first: a temporary handed to a coroutine inside co_await is destroyed too early.
    GuardedStep::Operation operation = [self, stationId]() -> QCoro::Task<> {
        try {
            // A key stored earlier for this station is used as it is and needs no network.
            auto signer = self->keyStorage()->load(stationId);
            if (!signer) {
                Json answer;
                // Asking the service again could end in 409, as it has already issued this key.
                // The copy matters: storeIssued resets pendingCredentials_.
                if (self->pendingCredentials_) {
                    answer = *self->pendingCredentials_;
                } else {
                    const MobileAuthApi api = self->api_;
                    const MobileSession session = self->session_;
                    answer = co_await api.provisionStationKey(stationId, session);
                    if (!self) {
                        co_return;
                    }
                }
                // Checked before anything is stored. It also catches a pending key that belongs to
                // a station other than the entered one.
                if (!answerIsFor(answer, stationId)) {
                    throw FormatError(QStringLiteral("Station identity mismatch."));
                }
                signer = self->storeIssued(answer);
                // The key did not read back. It stays in pendingCredentials_, so the next press
                // retries the save; the error carries no status and maps to the save-failed text.
                if (!signer) {
                    throw FormatError(QStringLiteral("Station key was not saved."));
                }
            }
            // Comes after the key was loaded from storage, so the active id points to a key that
            // was there.
            self->keyStorage()->saveActiveId(stationId);
            self->signer_ = signer;
            self->saved_ = true;
        } catch (const std::exception& error) {
            qDebug().noquote() << "[StationSetup] error:" << error.what();
            // Logged here and passed on, since the step has to see the failure to report it.
            throw;
        }
    };
    // Chooses the text by status: a 403 asks for device management, while a FormatError has no
    // status and gives the save-failed text.
    GuardedStep::Fallback fallback = [](const std::exception& error) {
        return mapError(statusOf(error));
    };
    co_await step_->run(std::move(operation), std::move(fallback));
}

// Asks for the kiosk's station and acts on it: an approved one gets its key and becomes active,
// otherwise the answer is kept for kioskBody. Runs at start, from the retry and refresh buttons
// and at the end of a registration.
QCoro::Task<> StationSetupScreen::loadKioskStatus() {
    const QPointer<StationSetupScreen> self(this);
    loading_ = true;
    step_->clearError();
    render();
    try {
        // Kept per user id and written by registerKioskStation.
        const auto secret = loadKioskSecret(storageOptions_, session_.userId);
        const MobileStationApi stationApi(api_.origin(), session_);
        const StationStatusResult answer = co_await stationApi.getStatus(secret);
        if (!self) {
            co_return;
        }
        bool keyIssuedButNotStored = false;
        // A key is issued only for an approved station and not while the user is filling in a new
        // one. Otherwise the answer only updates the form or the pending view.
        if (answer.hasStation && answer.station && answer.station->isApproved && !creatingNew_) {
            const qint64 stationId = answer.station->id;
            auto signer = keyStorage()->load(stationId);
            if (!signer && pendingCredentials_ && answerIsFor(*pendingCredentials_, stationId)) {
                // A key issued earlier that did not read back is stored without a new request.
                signer = storeIssued(*pendingCredentials_);
                keyIssuedButNotStored = !signer;
            } else if (!signer) {
                // Copied for the same reason as in loadApprovedStations: the call outlasts this
                // line.
                const MobileAuthApi api = api_;
                const Json issued = co_await api.provisionStationKey(stationId, session_);
                if (!self) {
                    co_return;
                }
                // An answer for another station is not stored. signer then stays empty and the
                // next line reports it like a failed save.
                if (answerIsFor(issued, stationId)) {
                    signer = storeIssued(issued);
                }
                keyIssuedButNotStored = !signer;
            }
            // With a sign-out callback, this render switches to the station display. status_ is
            // left as it was, since the setup page is no longer needed.
            if (signer) {
                becomeActive(*signer);
                loading_ = false;
                render();
                co_return;
            }
        }
        if (keyIssuedButNotStored) {
            // Shown like a failed load: the previous status stays and a retry is offered.
            step_->setError(saveFailedText());
        } else {
            status_ = answer;
            // Only the first answer picks a branch; a later refresh keeps the user's choice.
            if (!selectedBranch_ && !answer.branches.isEmpty()) {
                selectedBranch_ = answer.branches.first().id;
            }
            // Suggests a name only while the field is empty, so a refresh does not overwrite typed
            // text. With branches 4 "A" and 9 "B" and 9 selected, the name ends in "B"; if the
            // selected id is not in the list, the first branch gives the name.
            if (stationName_.isEmpty() && !answer.branches.isEmpty()) {
                BranchOption branch = answer.branches.first();
                for (const BranchOption& option : answer.branches) {
                    if (option.id == selectedBranch_) {
                        branch = option;
                    }
                }
                stationName_ = kCashierPrefix + branch.name;
            }
        }
    } catch (const std::exception& error) {
        qDebug().noquote() << "[StationSetup] kiosk status error:" << error.what();
        // An exception can also come out of one of the waits, after the screen is gone. The log
        // above uses only the error, so it may run before this test.
        if (!self) {
            co_return;
        }
        // Credentials refused as invalid are a failed save, not a lost connection, so they get the
        // save text. Other failures show the service's message or, without one, the connection
        // hint.
        if (dynamic_cast<const FormatError*>(&error) &&
            QString::fromUtf8(error.what()) == kInvalidCredentials) {
            step_->setError(saveFailedText());
        } else {
            step_->setError(serverMessageOf(error).value_or(QStringLiteral(
                "تعذّر الاتصال بالسيرفر. تأكد من توفر الإنترنت عند التجهيز لأول مرة.")));
        }
    }
    if (!self) {
        co_return;
    }
    loading_ = false;
    render();
}

// Picks a branch and replaces the station name with its suggestion, even a typed one, unlike
// loadKioskStatus, which fills only an empty name. An id not in the list leaves the name alone.
void StationSetupScreen::chooseBranch(qint64 branchId) {
    selectedBranch_ = branchId;
    if (status_) {
        for (const BranchOption& option : status_->branches) {
            if (option.id == branchId) {
                stationName_ = kCashierPrefix + option.name;
            }
        }
    }
    render();
}

// Sends the chosen branch and name for approval, saves the returned secret and reloads the status,
// which then shows the pending view or, if already approved, fetches the key.
QCoro::Task<> StationSetupScreen::registerKioskStation() {
    if (!selectedBranch_) {
        step_->setError(
            appTr(QStringLiteral("يرجى اختيار الفرع."), QStringLiteral("Please select a branch.")));
        co_return;
    }
    if (stationName_.trimmed().isEmpty()) {
        step_->setError(appTr(QStringLiteral("يرجى إدخال اسم المحطة."),
                              QStringLiteral("Please enter a station name.")));
        co_return;
    }
    const QPointer<StationSetupScreen> self(this);
    // Branch and trimmed name are copied, so changes made while the request runs do not affect it.
    const qint64 branchId = *selectedBranch_;
    const QString name = stationName_.trimmed();
    GuardedStep::Operation operation = [self, branchId, name]() -> QCoro::Task<> {
        try {
            const MobileStationApi stationApi(self->api_.origin(), self->session_);
            const Json answer = co_await stationApi.registerStation(branchId, name);
            if (!self) {
                co_return;
            }
            // Saved before the status is loaded below, because that request reads the secret back
            // from storage. An answer without a secret leaves the stored one as it is.
            if (const auto secret =
                    json::optionalText(answer, "secret", QStringLiteral("Invalid registration"))) {
                saveKioskSecret(self->storageOptions_, self->session_.userId, *secret);
            }
        } catch (const std::exception& error) {
            qDebug().noquote() << "[StationSetup] register error:" << error.what();
            throw;
        }
        // Cleared first: while it is set, loadKioskStatus would not fetch the key of an approved
        // station and kioskBody would go on showing the form.
        self->creatingNew_ = false;
        // Still busy meanwhile, so the registration cannot be sent twice.
        co_await self->loadKioskStatus();
    };
    GuardedStep::Fallback fallback = [](const std::exception&) {
        return appTr(QStringLiteral("تعذّر إنشاء طلب المحطة."),
                     QStringLiteral("Failed to register station."));
    };
    co_await step_->run(std::move(operation), std::move(fallback));
}

void StationSetupScreen::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Change events can arrive before the constructor has built the bar, and the code below needs
    // it.
    if (!bar_) {
        return;
    }
    // The body's texts are fixed when it is built, so a new language needs a full rebuild. Number,
    // name and branch survive it, as they live in members and not in the widgets.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        render();
    } else if (event->type() == QEvent::PaletteChange) {
        updateAppearanceIcon();
    }
}

void StationSetupScreen::retranslate() {
    bar_->setTitle(appTr(QStringLiteral("إعداد محطة الحضور"), QStringLiteral("Station setup")));
    if (languageButton_) {
        // The arguments are swapped on purpose. appTr takes the Arabic text first, so the Arabic
        // screen offers "English" and the English one offers Arabic: the language a press leads
        // to.
        languageButton_->setToolTip(appTr(QStringLiteral("English"), QStringLiteral("العربية")));
    }
    if (appearanceButton_) {
        appearanceButton_->setToolTip(
            appTr(QStringLiteral("تغيير المظهر"), QStringLiteral("Change appearance")));
    }
    if (signOutButton_) {
        signOutButton_->setToolTip(
            appTr(QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out")));
    }
    updateAppearanceIcon();
}

void StationSetupScreen::updateAppearanceIcon() {
    // The mode a press would switch to.
    if (appearanceButton_) {
        appearanceButton_->setIconName(isDarkPalette(palette()) ? QStringLiteral("light_mode")
                                                                : QStringLiteral("dark_mode"));
    }
}

// Brings the window in line with the members; call it after changing one that the page shows.
// Because the body is built anew each time, whatever the user enters must be kept in a member or
// it is lost.
void StationSetupScreen::render() {
    // With a key and a sign-out callback, the display takes the place of the setup page. Without
    // the callback, the setup page stays and offers the display as a preview.
    if (signer_ && onSignOut_) {
        // Made once and from then on only brought to the front, so further renders do not restart
        // its timers. It keeps the signer it was made with.
        if (!display_) {
            display_ = new StationScreen(*signer_, session_, api_, storageOptions_.preferences,
                                         onSignOut_, onChangeLanguage_, onChangeAppearance_);
            stack_->addWidget(display_);
        }
        stack_->setCurrentWidget(display_);
        Q_EMIT stateChanged();
        return;
    }
    GlassPage::BodyOptions options;
    options.centreVertically = true;
    if (initializing_) {
        // Only the wait, without a top bar, until the first look for a key has ended.
        bar_->setVisible(false);
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("StationSetupStarting"));
        auto* layout = new QVBoxLayout(body);
        layout->addWidget(new ProgressRing(36, body), 0, Qt::AlignCenter);
        options.scrollable = false;
        setPageBody(page_, body, PageKind::Form, options);
    } else {
        bar_->setVisible(true);
        setPageBody(page_, isKioskMode() ? kioskBody() : managerBody(), PageKind::Form, options);
    }
    Q_EMIT stateChanged();
}

namespace {

// A wrapping label with an object name to find it by; a null role leaves the "kitRole" property
// unset.
QLabel* textLabel(const QString& name, const QString& text, const char* role, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Station names, pairing codes and service messages come from outside, so markup in them has
    // to appear as typed and not be rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (role) {
        label->setProperty("kitRole", QString::fromLatin1(role));
    }
    return label;
}

// The icon that heads a card, in a soft box of its accent.
KitIconView* headIcon(const QString& name, const QColor& accent, QWidget* parent) {
    auto* icon = new KitIconView(name, 28, parent);
    icon->setColor(accent);
    icon->setBox(56, KaveloraTheme::withOpacity(accent, 0.14), 16);
    return icon;
}

} // namespace

// The manager's page: chips or the progress bar, the number field, then either the saved notice or
// the prepare button, and the preview once there is a signer.
QWidget* StationSetupScreen::managerBody() {
    auto* card = new GlassCard;
    card->setObjectName(QStringLiteral("StationSetupCard"));
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(14);
    if (loading_) {
        auto* progress = new LinearProgress(card);
        progress->setObjectName(QStringLiteral("StationListProgress"));
        layout->addWidget(progress);
    } else if (!stations_.isEmpty()) {
        // A pick goes through setStationNumber, whose render puts the number into the field below.
        layout->addWidget(new StationChipSelector(
            stations_, stationNumber_,
            [self = QPointer<StationSetupScreen>(this)](qint64 id) {
                if (self) {
                    self->setStationNumber(QString::number(id));
                }
            },
            card));
    }
    auto* field = new KitTextField(
        appTr(QStringLiteral("رقم المحطة المعتمدة"), QStringLiteral("Station number")), card);
    field->setObjectName(QStringLiteral("StationNumberField"));
    field->setLeftToRight(true);
    // Only a hint for on-screen keyboards. Other characters can still be typed or pasted, so
    // parseStationNumber does the checking.
    field->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setText(stationNumber_);
    // Also locked while a key is pending: that key fits one station only, and another number would
    // fail with an identity mismatch.
    field->setEnabled(!isBusy() && !saved_ && !pendingCredentials_);
    // Stored without render, because a rebuild at each keystroke would replace the field being
    // typed in. Connected after setText, so filling the field does not run it.
    connect(field, &KitTextField::textChanged, this,
            [this](const QString& text) { stationNumber_ = text; });
    layout->addWidget(field);
    if (saved_) {
        auto* notice = new InlineBanner(BannerKind::Success,
                                        appTr(QStringLiteral("تم حفظ إعداد المحطة"),
                                              QStringLiteral("Station configuration saved")),
                                        card);
        notice->setObjectName(QStringLiteral("StationSavedNotice"));
        notice->setIconName(QStringLiteral("check_circle"));
        layout->addWidget(notice);
    } else {
        auto* button =
            new KitButton(appTr(QStringLiteral("تجهيز المحطة"), QStringLiteral("Prepare station")),
                          ButtonVariant::Filled, QStringLiteral("download"), card);
        button->setObjectName(QStringLiteral("StationPrepare"));
        // Off while the step runs, so one press cannot be followed by a second request.
        button->setEnabled(!isBusy());
        connect(button, &QAbstractButton::clicked, this,
                [self = QPointer<StationSetupScreen>(this)] {
                    [](QPointer<StationSetupScreen> screen) -> QCoro::Task<> {
                        if (screen) {
                            co_await screen->prepare();
                        }
                    }(self);
                });
        layout->addWidget(button);
        // Enter in the number field prepares, as the button does.
        KitMainAction::set(card, button);
    }
    if (signer_) {
        auto* preview = new KitButton(
            appTr(QStringLiteral("معاينة عرض الرمز"), QStringLiteral("Preview display")),
            ButtonVariant::Outlined, QStringLiteral("qr_code"), card);
        preview->setObjectName(QStringLiteral("StationPreview"));
        connect(preview, &QAbstractButton::clicked, this, [this] {
            // Looked up at the press, not while building, as the body is built before the screen
            // need be inside a navigator.
            PageNavigator* navigator = PageNavigator::of(this);
            if (!navigator || !signer_) {
                return;
            }
            // A preview only: no session, web client or sign-out, so it shows a back button.
            navigator->push(new StationScreen(*signer_, std::nullopt, std::nullopt,
                                              storageOptions_.preferences, {}, onChangeLanguage_,
                                              onChangeAppearance_));
        });
        layout->addWidget(preview);
    }
    if (!error().isEmpty()) {
        auto* label = textLabel(QStringLiteral("StationSetupError"), error(), "error", card);
        layout->addWidget(label);
    }
    return card;
}

// The kiosk's page in one of three forms: the wait before the first status, the registration form,
// or the pending approval with its pairing code. A reload after the first status keeps the form on
// show and adds a progress bar.
QWidget* StationSetupScreen::kioskBody() {
    const KaveloraTheme& theme = themeFor(this);
    auto* card = new GlassCard;
    card->setObjectName(QStringLiteral("StationSetupCard"));
    QVBoxLayout* layout = card->contentLayout();
    layout->setSpacing(12);
    const auto addLabel = [&](const QString& name, const QString& text, const char* role,
                              bool centred = true) {
        QLabel* label = textLabel(name, text, role, card);
        if (centred) {
            label->setAlignment(Qt::AlignCenter);
        }
        layout->addWidget(label);
        return label;
    };
    const auto addButton = [&](const QString& name, const QString& text, const QString& icon,
                               ButtonVariant variant, bool enabled, std::function<void()> action) {
        // Qt buttons read a single ampersand as a shortcut mark, and texts such as "Create &
        // Request Approval" contain one, hence literalText.
        auto* button = new KitButton(KitButton::literalText(text), variant, icon, card);
        button->setObjectName(name);
        button->setEnabled(enabled);
        connect(button, &QAbstractButton::clicked, this, [action] { action(); });
        layout->addWidget(button);
        return button;
    };
    const QPointer<StationSetupScreen> self(this);
    // Shared by the retry and refresh buttons. It runs outside step_, so isBusy stays false during
    // it; those buttons therefore go by loading_ to block a second press.
    const auto reload = [self] {
        [](QPointer<StationSetupScreen> screen) -> QCoro::Task<> {
            if (screen) {
                co_await screen->loadKioskStatus();
            }
        }(self);
    };
    // After a failed first load, loading_ is false and status_ still empty, so the branch below
    // offers a retry.
    if (loading_ && !status_) {
        layout->addWidget(new ProgressRing(36, card), 0, Qt::AlignHCenter);
        addLabel(QStringLiteral("StationKioskPreparing"),
                 QStringLiteral("جاري تجهيز محطة الحضور الخاصة بك..."), "muted");
    } else {
        const bool hasStation = status_ && status_->station;
        const bool approved = hasStation && status_->station->isApproved;
        // Only a station that still waits for approval gets the pending view, and only while no
        // new one is being created. An approved one in status_ falls to the form.
        if (creatingNew_ || !hasStation || approved) {
            layout->addWidget(headIcon(QStringLiteral("storefront"), theme.primary, card), 0,
                              Qt::AlignHCenter);
            addLabel(QStringLiteral("StationRegisterTitle"),
                     appTr(QStringLiteral("إنشاء محطة حضور جديدة"),
                           QStringLiteral("Register Attendance Station")),
                     "title");
            addLabel(
                QStringLiteral("StationRegisterLine"),
                appTr(QStringLiteral("سيتم ربط هذه المحطة بالمطعم والفرع الخاص بحسابك تلقائياً."),
                      QStringLiteral(
                          "This station will be linked to your assigned restaurant & branch.")),
                "muted");
            if (status_ && !status_->branches.isEmpty()) {
                auto* branchList = new KitDropdown(
                    appTr(QStringLiteral("الفرع المرتبط"), QStringLiteral("Branch")), card);
                branchList->labelWidget()->setObjectName(QStringLiteral("StationBranchLabel"));
                QComboBox* branches = branchList->comboBox();
                branches->setObjectName(QStringLiteral("StationBranchField"));
                for (const BranchOption& option : status_->branches) {
                    // The branch id travels as the item's data, so the handler below does not
                    // depend on the order of the list.
                    branches->addItem(option.name, option.id);
                    if (option.id == selectedBranch_) {
                        branches->setCurrentIndex(branches->count() - 1);
                    }
                }
                branches->setEnabled(!isBusy());
                // activated comes only from a choice by the user, not from setCurrentIndex above;
                // otherwise building the page would overwrite a typed name through chooseBranch.
                connect(branches, &QComboBox::activated, this, [this, branches](int index) {
                    chooseBranch(branches->itemData(index).toLongLong());
                });
                layout->addWidget(branchList);
                auto* name =
                    new KitTextField(appTr(QStringLiteral("اسم المحطة (مثال: كاشير الرئيسي)"),
                                           QStringLiteral("Station Name")),
                                     card);
                name->setObjectName(QStringLiteral("StationNameField"));
                name->setText(stationName_);
                name->setEnabled(!isBusy());
                // No render here either, so the field keeps its cursor while the user types.
                connect(name, &KitTextField::textChanged, this,
                        [this](const QString& text) { stationName_ = text; });
                layout->addWidget(name);
                KitButton* create =
                    addButton(QStringLiteral("StationRegister"),
                              appTr(QStringLiteral("إنشاء وطلب اعتماد المحطة"),
                                    QStringLiteral("Create & Request Approval")),
                              QStringLiteral("add"), ButtonVariant::Filled, !isBusy(), [self] {
                                  [](QPointer<StationSetupScreen> screen) -> QCoro::Task<> {
                                      if (screen) {
                                          co_await screen->registerKioskStation();
                                      }
                                  }(self);
                              });
                // Enter in the name field registers, as the button does.
                KitMainAction::set(card, create);
            } else {
                // The warning needs an answer that really had no branches. After a failed load,
                // only the retry button and the error below are shown.
                if (status_) {
                    auto* none = new InlineBanner(
                        BannerKind::Warning,
                        appTr(
                            QStringLiteral("لا توجد فروع حضور مفعّلة لهذا المتجر حالياً."),
                            QStringLiteral("No active attendance branches found for this store.")),
                        card);
                    none->setObjectName(QStringLiteral("StationNoBranches"));
                    layout->addWidget(none);
                }
                addButton(QStringLiteral("StationRetryBranches"),
                          appTr(QStringLiteral("إعادة تحميل الفروع"),
                                QStringLiteral("Retry loading branches")),
                          QStringLiteral("refresh"), ButtonVariant::Filled, !loading_, reload);
            }
            // Shown only if there is a station to return to. Going back changes the view and sends
            // nothing.
            if (creatingNew_ && hasStation) {
                addButton(QStringLiteral("StationBackToCurrent"),
                          appTr(QStringLiteral("العودة للمحطة الحالية"), QStringLiteral("Back")),
                          QStringLiteral("arrow_back"), ButtonVariant::Text, true, [self] {
                              if (self) {
                                  self->setCreatingNew(false);
                              }
                          });
            }
        } else {
            const StationInfo& station = *status_->station;
            layout->addWidget(
                headIcon(QStringLiteral("shield"), QColor::fromRgba(KitColors::amber), card), 0,
                Qt::AlignHCenter);
            addLabel(QStringLiteral("StationPendingTitle"),
                     appTr(QStringLiteral("بانتظار اعتماد المحطة"),
                           QStringLiteral("Pending Station Approval")),
                     "title");
            addLabel(QStringLiteral("StationPendingLine"),
                     station.name + QStringLiteral(" • ") + station.branchName.value_or(QString()),
                     "muted");
            // Expiry is as the last status answer told it: nothing here counts the time down, so
            // an old code stays until a refresh. A station without a code gets the expired text
            // too.
            if (station.pairCode && !station.pairExpired) {
                addLabel(QStringLiteral("StationPairCaption"),
                         appTr(QStringLiteral("رمز الربط والاعتماد (صالح لـ 10 دقائق):"),
                               QStringLiteral("Pairing Code:")),
                         "fieldLabel");
                auto* codeBox = new GlassCard(card, GlassSurface::Tinted);
                codeBox->setTint(theme.primary);
                codeBox->setPadding(12);
                QLabel* code = textLabel(QStringLiteral("StationPairCode"), *station.pairCode,
                                         nullptr, codeBox);
                // A code reads left to right in every language, in large spaced letters.
                code->setLayoutDirection(Qt::LeftToRight);
                code->setAlignment(Qt::AlignCenter);
                code->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                              Qt::TextSelectableByKeyboard);
                QFont font = code->font();
                font.setPixelSize(34);
                font.setBold(true);
                font.setLetterSpacing(QFont::AbsoluteSpacing, 8);
                code->setFont(font);
                codeBox->contentLayout()->addWidget(code);
                layout->addWidget(codeBox);
                addLabel(QStringLiteral("StationPairHint"),
                         appTr(QStringLiteral("أعطِ هذا الرمز للمشرف لاعتماد المحطة من لوحة التحكم، "
                                              "ثم اضغط تحديث الحالة."),
                               QStringLiteral("Provide this code to your supervisor to approve.")),
                         "muted");
            } else {
                addLabel(QStringLiteral("StationPairExpired"),
                         appTr(QStringLiteral("انتهت صلاحية رمز الربط، يمكنك إنشاء طلب جديد."),
                               QStringLiteral("Pairing code expired.")),
                         "error");
            }
            // Once the supervisor has approved, this reload fetches the key and makes it active.
            addButton(
                QStringLiteral("StationRefreshStatus"),
                appTr(QStringLiteral("تحديث حالة الاعتماد"), QStringLiteral("Refresh Status")),
                QStringLiteral("refresh"), ButtonVariant::Filled, !loading_, reload);
            // Only opens the form. No request is sent until the user registers there, and the
            // current station can be brought back.
            addButton(
                QStringLiteral("StationCreateNew"),
                appTr(QStringLiteral("إنشاء محطة جديدة"), QStringLiteral("Create New Station")),
                QStringLiteral("add"), ButtonVariant::Outlined, true, [self] {
                    if (self) {
                        self->setCreatingNew(true);
                    }
                });
        }
        // A reload that already has a status keeps the old content readable and marks the wait
        // here.
        if (loading_) {
            auto* progress = new LinearProgress(card);
            progress->setObjectName(QStringLiteral("StationStatusProgress"));
            layout->addWidget(progress);
        }
    }
    // Last in the card, so it appears under whichever form is shown, the first wait included.
    if (!error().isEmpty()) {
        addLabel(QStringLiteral("StationSetupError"), error(), "error");
    }
    return card;
}
