#include "station/station_setup_screen.h"

#include "auth/mobile_auth_failure.h"
#include "design_system/glass_card.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_field.h"
#include "design_system/linear_progress.h"
#include "l10n/app_tr.h"
#include "shared/errors.h"
#include "station/station_chip_selector.h"
#include "station/station_key_storage.h"
#include "station/station_screen.h"

#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kInvalidCredentials = QStringLiteral("Invalid station credentials.");
const QString kCashierPrefix = QStringLiteral("كاشير ");

QString saveFailedText() {
    return appTr(QStringLiteral("تعذّر حفظ الإعداد."),
                 QStringLiteral("Could not save. Please retry."));
}

// The answer's "station_id" compared as a number with the expected id.
bool answerIsFor(const Json& answer, qint64 stationId) {
    if (!answer.is_object()) {
        return false;
    }
    const auto it = answer.find("station_id");
    if (it == answer.end() || !it->is_number()) {
        return false;
    }
    return it->get<double>() == double(stationId);
}

std::optional<qint64> parseStationNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok);
    if (!ok || value < 1 || value > 4294967295LL) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> statusOf(const std::exception& error) {
    if (const auto* failure = dynamic_cast<const MobileAuthFailure*>(&error)) {
        return failure->statusCode();
    }
    return std::nullopt;
}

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
    page_ = new GlassPage(this);
    stack_->addWidget(page_);
    auto* bar = new GlassTopBar(
        appTr(QStringLiteral("إعداد محطة الحضور"), QStringLiteral("Station setup")), page_);
    bar->setTransparent(true);
    bar->setBackVisible(!onSignOut_);
    connect(bar, &GlassTopBar::backRequested, this, [this] {
        if (PageNavigator* navigator = PageNavigator::of(this)) {
            navigator->maybePop();
        }
    });
    const auto addAction = [bar](const QString& name, const QString& text, const QString& tip,
                                 std::function<void()> action) {
        auto* button = new KitButton(text, ButtonVariant::Text, QString(), bar);
        button->setObjectName(name);
        button->setToolTip(tip);
        QObject::connect(button, &QAbstractButton::clicked, bar, [action] { action(); });
        bar->addAction(button);
    };
    if (onChangeLanguage_) {
        addAction(QStringLiteral("StationSetupLanguage"),
                  appTr(QStringLiteral("English"), QStringLiteral("العربية")),
                  appTr(QStringLiteral("English"), QStringLiteral("العربية")), onChangeLanguage_);
    }
    if (onChangeAppearance_) {
        const QString tip =
            appTr(QStringLiteral("تغيير المظهر"), QStringLiteral("Change appearance"));
        addAction(QStringLiteral("StationSetupAppearance"), tip, tip, onChangeAppearance_);
    }
    if (onSignOut_) {
        const QString tip = appTr(QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out"));
        addAction(QStringLiteral("StationSetupSignOut"), tip, tip, onSignOut_);
    }
    page_->setTopBar(bar);
    step_ = new GuardedStep(this);
    // Manager mode shows only its own texts for a failed prepare; a registration shows the
    // service's message.
    step_->setUseServerMessage(isKioskMode());
    connect(step_, &GuardedStep::busyChanged, this, [this] { render(); });
    connect(step_, &GuardedStep::errorChanged, this, [this] { render(); });
    render();
    QTimer::singleShot(0, this, [self = QPointer<StationSetupScreen>(this)] {
        if (self) {
            [](QPointer<StationSetupScreen> screen) -> QCoro::Task<> {
                if (screen) {
                    co_await screen->initStation();
                }
            }(self);
        }
    });
}

StationSetupScreen::StationSetupScreen(MobileAuthApi api, MobileSession session,
                                       std::function<void()> onSignOut,
                                       std::function<void()> onChangeLanguage,
                                       std::function<void()> onChangeAppearance, QWidget* parent)
    : StationSetupScreen(std::move(api), std::move(session), StorageOptions{}, std::move(onSignOut),
                         std::move(onChangeLanguage), std::move(onChangeAppearance), parent) {}

StationSetupScreen::~StationSetupScreen() = default;

bool StationSetupScreen::canGoBack() const {
    return !step_->isBusy() && !pendingCredentials_;
}

bool StationSetupScreen::isBusy() const {
    return step_->isBusy();
}

QString StationSetupScreen::error() const {
    return step_->error();
}

StationKeyStorage* StationSetupScreen::keyStorage() {
    if (!storage_) {
        if (!storageOptions_.secure || !storageOptions_.preferences) {
            throw StateError(QStringLiteral("No station key storage."));
        }
        storage_ = std::make_unique<StationKeyStorage>(api_.origin(), storageOptions_);
    }
    return storage_.get();
}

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

void StationSetupScreen::setStationNumber(const QString& text) {
    stationNumber_ = text;
    render();
}

void StationSetupScreen::setStationName(const QString& text) {
    stationName_ = text;
}

void StationSetupScreen::setCreatingNew(bool creatingNew) {
    creatingNew_ = creatingNew;
    render();
}

void StationSetupScreen::becomeActive(const OpticalProofSigner& signer) {
    keyStorage()->saveActiveId(signer.stationId());
    signer_ = signer;
    saved_ = true;
    stationNumber_ = QString::number(signer.stationId());
}

std::optional<OpticalProofSigner> StationSetupScreen::storeIssued(const Json& credentials) {
    pendingCredentials_ = credentials;
    try {
        keyStorage()->save(credentials);
    } catch (const FormatError&) {
        // A key refused as invalid can never be stored; holding it would lock the page.
        pendingCredentials_.reset();
        throw;
    }
    const auto stationId = StationKeyStorage::decode(credentials).stationId();
    auto signer = keyStorage()->load(stationId);
    // Held until it reads back, so a failed secure write loses nothing.
    if (signer) {
        pendingCredentials_.reset();
    }
    return signer;
}

QCoro::Task<> StationSetupScreen::initStation() {
    const QPointer<StationSetupScreen> self(this);
    try {
        if (auto signer = keyStorage()->loadActive()) {
            signer_ = signer;
            saved_ = true;
            stationNumber_ = QString::number(signer->stationId());
            initializing_ = false;
            render();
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

QCoro::Task<> StationSetupScreen::loadApprovedStations(bool silent) {
    const QPointer<StationSetupScreen> self(this);
    if (!silent) {
        loading_ = true;
        render();
    }
    try {
        const auto items = StationItem::listFrom(keyStorage()->loadCachedStations());
        if (!items.isEmpty()) {
            stations_ = items;
            if (stationNumber_.isEmpty()) {
                stationNumber_ = QString::number(items.first().id);
            }
            render();
        }
    } catch (const std::exception&) {
    }
    try {
        const MobileAuthApi api = api_;
        const QList<Json> fresh = co_await api.fetchApprovedStationsOrFail(session_);
        if (!self) {
            co_return;
        }
        std::vector<Json> list(fresh.begin(), fresh.end());
        keyStorage()->saveCachedStations(list);
        stations_ = StationItem::listFrom(list);
        if (!stations_.isEmpty() && stationNumber_.isEmpty()) {
            stationNumber_ = QString::number(stations_.first().id);
        }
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
    if (!self) {
        co_return;
    }
    if (!silent) {
        loading_ = false;
    }
    render();
}

QCoro::Task<> StationSetupScreen::prepare() {
    const auto number = parseStationNumber(stationNumber_);
    if (!number) {
        step_->setError(
            appTr(QStringLiteral("رقم المحطة غير صحيح."), QStringLiteral("Invalid station id.")));
        co_return;
    }
    const QPointer<StationSetupScreen> self(this);
    const qint64 stationId = *number;
    // Named first: a temporary handed to a coroutine inside co_await is destroyed too early.
    GuardedStep::Operation operation = [self, stationId]() -> QCoro::Task<> {
        try {
            auto signer = self->keyStorage()->load(stationId);
            if (!signer) {
                Json answer;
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
                if (!answerIsFor(answer, stationId)) {
                    throw FormatError(QStringLiteral("Station identity mismatch."));
                }
                signer = self->storeIssued(answer);
                if (!signer) {
                    throw FormatError(QStringLiteral("Station key was not saved."));
                }
            }
            self->keyStorage()->saveActiveId(stationId);
            self->signer_ = signer;
            self->saved_ = true;
        } catch (const std::exception& error) {
            qDebug().noquote() << "[StationSetup] error:" << error.what();
            throw;
        }
    };
    GuardedStep::Fallback fallback = [](const std::exception& error) {
        return mapError(statusOf(error));
    };
    co_await step_->run(std::move(operation), std::move(fallback));
}

QCoro::Task<> StationSetupScreen::loadKioskStatus() {
    const QPointer<StationSetupScreen> self(this);
    loading_ = true;
    step_->clearError();
    render();
    try {
        const auto secret = loadKioskSecret(storageOptions_, session_.userId);
        const MobileStationApi stationApi(api_.origin(), session_);
        const StationStatusResult answer = co_await stationApi.getStatus(secret);
        if (!self) {
            co_return;
        }
        bool keyIssuedButNotStored = false;
        if (answer.hasStation && answer.station && answer.station->isApproved && !creatingNew_) {
            const qint64 stationId = answer.station->id;
            auto signer = keyStorage()->load(stationId);
            if (!signer && pendingCredentials_ && answerIsFor(*pendingCredentials_, stationId)) {
                // A key issued earlier that did not read back is stored without a new request.
                signer = storeIssued(*pendingCredentials_);
                keyIssuedButNotStored = !signer;
            } else if (!signer) {
                const MobileAuthApi api = api_;
                const Json issued = co_await api.provisionStationKey(stationId, session_);
                if (!self) {
                    co_return;
                }
                if (answerIsFor(issued, stationId)) {
                    signer = storeIssued(issued);
                }
                keyIssuedButNotStored = !signer;
            }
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
            if (!selectedBranch_ && !answer.branches.isEmpty()) {
                selectedBranch_ = answer.branches.first().id;
            }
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
        if (!self) {
            co_return;
        }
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
    const qint64 branchId = *selectedBranch_;
    const QString name = stationName_.trimmed();
    GuardedStep::Operation operation = [self, branchId, name]() -> QCoro::Task<> {
        try {
            const MobileStationApi stationApi(self->api_.origin(), self->session_);
            const Json answer = co_await stationApi.registerStation(branchId, name);
            if (!self) {
                co_return;
            }
            if (const auto secret =
                    json::optionalText(answer, "secret", QStringLiteral("Invalid registration"))) {
                saveKioskSecret(self->storageOptions_, self->session_.userId, *secret);
            }
        } catch (const std::exception& error) {
            qDebug().noquote() << "[StationSetup] register error:" << error.what();
            throw;
        }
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

void StationSetupScreen::render() {
    if (signer_ && onSignOut_) {
        if (!display_) {
            display_ = new StationScreen(*signer_, session_, api_, storageOptions_.preferences,
                                         onSignOut_, onChangeLanguage_, onChangeAppearance_);
            stack_->addWidget(display_);
        }
        stack_->setCurrentWidget(display_);
        Q_EMIT stateChanged();
        return;
    }
    QWidget* body = nullptr;
    if (initializing_) {
        body = new QWidget;
        auto* layout = new QVBoxLayout(body);
        layout->addWidget(new LinearProgress(body));
    } else {
        body = isKioskMode() ? kioskBody() : managerBody();
    }
    page_->setBody(body);
    Q_EMIT stateChanged();
}

QWidget* StationSetupScreen::managerBody() {
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    if (loading_) {
        layout->addWidget(new LinearProgress(body));
    } else if (!stations_.isEmpty()) {
        layout->addWidget(new StationChipSelector(
            stations_, stationNumber_,
            [self = QPointer<StationSetupScreen>(this)](qint64 id) {
                if (self) {
                    self->setStationNumber(QString::number(id));
                }
            },
            body));
    }
    auto* field = new KitTextField(
        appTr(QStringLiteral("رقم المحطة المعتمدة"), QStringLiteral("Station number")), body);
    field->setObjectName(QStringLiteral("StationNumberField"));
    field->setText(stationNumber_);
    field->setEnabled(!isBusy() && !saved_ && !pendingCredentials_);
    connect(field, &KitTextField::textChanged, this,
            [this](const QString& text) { stationNumber_ = text; });
    layout->addWidget(field);
    if (saved_) {
        auto* notice = new QLabel(appTr(QStringLiteral("تم حفظ إعداد المحطة"),
                                        QStringLiteral("Station configuration saved")),
                                  body);
        notice->setObjectName(QStringLiteral("StationSavedNotice"));
        layout->addWidget(notice);
    } else {
        auto* button =
            new KitButton(appTr(QStringLiteral("تجهيز المحطة"), QStringLiteral("Prepare station")),
                          ButtonVariant::Filled, QString(), body);
        button->setObjectName(QStringLiteral("StationPrepare"));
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
    }
    if (signer_) {
        auto* preview = new KitButton(
            appTr(QStringLiteral("معاينة عرض الرمز"), QStringLiteral("Preview display")),
            ButtonVariant::Outlined, QString(), body);
        preview->setObjectName(QStringLiteral("StationPreview"));
        connect(preview, &QAbstractButton::clicked, this, [this] {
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
    if (isBusy()) {
        layout->addWidget(new LinearProgress(body));
    }
    if (!error().isEmpty()) {
        auto* label = new QLabel(error(), body);
        label->setObjectName(QStringLiteral("StationSetupError"));
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    return body;
}

QWidget* StationSetupScreen::kioskBody() {
    auto* card = new GlassCard;
    auto* layout = new QVBoxLayout(card);
    const auto addLabel = [&](const QString& name, const QString& text) {
        auto* label = new QLabel(text, card);
        label->setObjectName(name);
        label->setWordWrap(true);
        layout->addWidget(label);
        return label;
    };
    const auto addButton = [&](const QString& name, const QString& text, bool enabled,
                               std::function<void()> action) {
        auto* button = new KitButton(text, ButtonVariant::Filled, QString(), card);
        button->setObjectName(name);
        button->setEnabled(enabled);
        connect(button, &QAbstractButton::clicked, this, [action] { action(); });
        layout->addWidget(button);
    };
    const QPointer<StationSetupScreen> self(this);
    const auto reload = [self] {
        [](QPointer<StationSetupScreen> screen) -> QCoro::Task<> {
            if (screen) {
                co_await screen->loadKioskStatus();
            }
        }(self);
    };
    if (loading_ && !status_) {
        layout->addWidget(new LinearProgress(card));
        addLabel(QStringLiteral("StationKioskPreparing"),
                 QStringLiteral("جاري تجهيز محطة الحضور الخاصة بك..."));
    } else {
        const bool hasStation = status_ && status_->station;
        const bool approved = hasStation && status_->station->isApproved;
        if (creatingNew_ || !hasStation || approved) {
            addLabel(QStringLiteral("StationRegisterTitle"),
                     appTr(QStringLiteral("إنشاء محطة حضور جديدة"),
                           QStringLiteral("Register Attendance Station")));
            addLabel(
                QStringLiteral("StationRegisterLine"),
                appTr(QStringLiteral("سيتم ربط هذه المحطة بالمطعم والفرع الخاص بحسابك تلقائياً."),
                      QStringLiteral(
                          "This station will be linked to your assigned restaurant & branch.")));
            if (status_ && !status_->branches.isEmpty()) {
                addLabel(QStringLiteral("StationBranchLabel"),
                         appTr(QStringLiteral("الفرع المرتبط"), QStringLiteral("Branch")));
                auto* branches = new QComboBox(card);
                branches->setObjectName(QStringLiteral("StationBranchField"));
                for (const BranchOption& option : status_->branches) {
                    branches->addItem(option.name, option.id);
                    if (option.id == selectedBranch_) {
                        branches->setCurrentIndex(branches->count() - 1);
                    }
                }
                branches->setEnabled(!isBusy());
                connect(branches, &QComboBox::activated, this, [this, branches](int index) {
                    chooseBranch(branches->itemData(index).toLongLong());
                });
                layout->addWidget(branches);
                auto* name =
                    new KitTextField(appTr(QStringLiteral("اسم المحطة (مثال: كاشير الرئيسي)"),
                                           QStringLiteral("Station Name")),
                                     card);
                name->setObjectName(QStringLiteral("StationNameField"));
                name->setText(stationName_);
                name->setEnabled(!isBusy());
                connect(name, &KitTextField::textChanged, this,
                        [this](const QString& text) { stationName_ = text; });
                layout->addWidget(name);
                addButton(QStringLiteral("StationRegister"),
                          appTr(QStringLiteral("إنشاء وطلب اعتماد المحطة"),
                                QStringLiteral("Create & Request Approval")),
                          !isBusy(), [self] {
                              [](QPointer<StationSetupScreen> screen) -> QCoro::Task<> {
                                  if (screen) {
                                      co_await screen->registerKioskStation();
                                  }
                              }(self);
                          });
            } else {
                if (status_) {
                    addLabel(QStringLiteral("StationNoBranches"),
                             appTr(QStringLiteral("لا توجد فروع حضور مفعّلة لهذا المتجر حالياً."),
                                   QStringLiteral(
                                       "No active attendance branches found for this store.")));
                }
                addButton(QStringLiteral("StationRetryBranches"),
                          appTr(QStringLiteral("إعادة تحميل الفروع"),
                                QStringLiteral("Retry loading branches")),
                          !loading_, reload);
            }
            if (creatingNew_ && hasStation) {
                addButton(QStringLiteral("StationBackToCurrent"),
                          appTr(QStringLiteral("العودة للمحطة الحالية"), QStringLiteral("Back")),
                          true, [self] {
                              if (self) {
                                  self->setCreatingNew(false);
                              }
                          });
            }
            if (isBusy() || loading_) {
                layout->addWidget(new LinearProgress(card));
            }
        } else {
            const StationInfo& station = *status_->station;
            addLabel(QStringLiteral("StationPendingTitle"),
                     appTr(QStringLiteral("بانتظار اعتماد المحطة"),
                           QStringLiteral("Pending Station Approval")));
            addLabel(QStringLiteral("StationPendingLine"),
                     station.name + QStringLiteral(" • ") + station.branchName.value_or(QString()));
            if (station.pairCode && !station.pairExpired) {
                addLabel(QStringLiteral("StationPairCaption"),
                         appTr(QStringLiteral("رمز الربط والاعتماد (صالح لـ 10 دقائق):"),
                               QStringLiteral("Pairing Code:")));
                QLabel* code = addLabel(QStringLiteral("StationPairCode"), *station.pairCode);
                code->setTextInteractionFlags(Qt::TextSelectableByMouse);
                addLabel(QStringLiteral("StationPairHint"),
                         appTr(QStringLiteral("أعطِ هذا الرمز للمشرف لاعتماد المحطة من لوحة التحكم، "
                                              "ثم اضغط تحديث الحالة."),
                               QStringLiteral("Provide this code to your supervisor to approve.")));
            } else {
                addLabel(QStringLiteral("StationPairExpired"),
                         appTr(QStringLiteral("انتهت صلاحية رمز الربط، يمكنك إنشاء طلب جديد."),
                               QStringLiteral("Pairing code expired.")));
            }
            addButton(
                QStringLiteral("StationRefreshStatus"),
                appTr(QStringLiteral("تحديث حالة الاعتماد"), QStringLiteral("Refresh Status")),
                !loading_, reload);
            addButton(
                QStringLiteral("StationCreateNew"),
                appTr(QStringLiteral("إنشاء محطة جديدة"), QStringLiteral("Create New Station")),
                true, [self] {
                    if (self) {
                        self->setCreatingNew(true);
                    }
                });
        }
    }
    if (!error().isEmpty()) {
        addLabel(QStringLiteral("StationSetupError"), error())->setAlignment(Qt::AlignCenter);
    }
    return card;
}
