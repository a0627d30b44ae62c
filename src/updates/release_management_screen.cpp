/*
 * Lets an administrator view and publish the release data of three platforms, one tab each. The
 * constructor builds the tabs and pages, then starts a first load; refreshing and publishing go
 * through the same request(), which runs its network call inside step_ so that one request is
 * active at a time. The server's "platforms" object replaces platforms_, and the cards and forms
 * are then filled from it. refreshState mirrors the busy flag, error and loaded state into the
 * widgets, both on signals from step_ and after a successful answer.
 */
#include "updates/release_management_screen.h"

#include "app/screen_frame.h"
#include "auth/mobile_json_request.h"
#include "auth/store_origin.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/glass_top_bar.h"
#include "design_system/guarded_step.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "l10n/app_tr.h"
#include "platform/settings.h"
#include "shared/async.h"
#include "shared/errors.h"
#include "updates/published_release_card.h"
#include "updates/release_publish_form.h"
#include "updates/release_upload.h"

#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

// This order is shared by the tabs, the stacked pages, cards_ and forms_: index 1 is android in
// each of them. Build and fill them by looping over this array, or a tab will show another
// platform's page.
constexpr ReleasePlatform kPlatforms[] = {ReleasePlatform::ios, ReleasePlatform::android,
                                          ReleasePlatform::windows};
constexpr int kPageWidth = 680;

QString tabLabel(ReleasePlatform platform) {
    switch (platform) {
    case ReleasePlatform::ios:
        return appTr(QStringLiteral("آيفون"), QStringLiteral("iPhone"));
    case ReleasePlatform::android:
        return appTr(QStringLiteral("أندرويد"), QStringLiteral("Android"));
    case ReleasePlatform::windows:
        break;
    }
    return appTr(QStringLiteral("ويندوز"), QStringLiteral("Windows"));
}

QString tabIcon(ReleasePlatform platform) {
    switch (platform) {
    case ReleasePlatform::ios:
        return QStringLiteral("smartphone");
    case ReleasePlatform::android:
        return QStringLiteral("android");
    case ReleasePlatform::windows:
        break;
    }
    return QStringLiteral("desktop");
}

// Position in kPlatforms, used to look up cards_ and forms_. The loop bound must follow the
// array's length; a platform not found would land on index 0.
int indexOf(ReleasePlatform platform) {
    for (int i = 0; i < 3; ++i)
        if (kPlatforms[i] == platform)
            return i;
    return 0;
}

} // namespace

ReleaseManagementScreen::ReleaseManagementScreen(MobileSession session, QWidget* parent)
    : QWidget(parent)
    , session_(std::move(session))
    , step_(new GuardedStep(this, QStringLiteral("ReleaseManagement"))) {
    setObjectName(QStringLiteral("ReleaseManagementScreen"));
    const ScreenFrame frame = addScreenFrame(this);
    refresh_ = addRefreshAction(this, frame.bar, QStringLiteral("ReleaseRefresh"), [this] {
        // The coroutine lambda takes the screen as a parameter instead of capturing it: parameters
        // are copied into the coroutine frame, while captures would vanish with the temporary
        // lambda at the first suspension.
        fireAndForget(
            [](QPointer<ReleaseManagementScreen> self) -> QCoro::Task<> {
                if (self)
                    co_await self->request();
            }(this),
            "ReleaseManagement", "refresh");
    });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    tabs_ = new GlassTabBar(body);
    tabs_->setObjectName(QStringLiteral("ReleaseTabs"));
    column->addWidget(tabs_);
    errorLabel_ = new QLabel(body);
    errorLabel_->setObjectName(QStringLiteral("ReleaseError"));
    errorLabel_->setProperty("kitRole", QStringLiteral("error"));
    errorLabel_->setTextFormat(Qt::PlainText);
    errorLabel_->setWordWrap(true);
    errorLabel_->setVisible(false);
    alignToReading(errorLabel_);
    column->addWidget(errorLabel_);
    pages_ = new QStackedWidget(body);
    // Hidden until the first successful answer, when refreshState shows it.
    pages_->setVisible(false);
    column->addWidget(pages_, 1);
    for (ReleasePlatform platform : kPlatforms)
        pages_->addWidget(buildPage(platform, tabLabel(platform)));
    connect(tabs_, &GlassTabBar::tabClicked, this, [this](int index) {
        tabs_->setCurrentIndex(index);
        pages_->setCurrentIndex(index);
    });
    GlassPage::BodyOptions options;
    // Each page brings its own QScrollArea, so the frame must not add a second one around them.
    options.scrollable = false;
    setPageBody(frame.page, body, PageKind::List, options);

    connect(step_, &GuardedStep::busyChanged, this, [this] { refreshState(); });
    connect(step_, &GuardedStep::errorChanged, this, [this] { refreshState(); });
    // The tabs must exist before one can be selected, so this comes before setCurrentIndex.
    retranslate();
    tabs_->setCurrentIndex(0);
    refreshState();
    // Started last, because the request can run up to its first suspension right here, and the
    // state signals it may raise reach refreshState, which uses the forms, label and pages built
    // above.
    fireAndForget(
        [](QPointer<ReleaseManagementScreen> self) -> QCoro::Task<> {
            if (self)
                co_await self->request();
        }(this),
        "ReleaseManagement", "load");
}

QWidget* ReleaseManagementScreen::buildPage(ReleasePlatform platform, const QString& label) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("ReleasePage_") + releasePlatformName(platform));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QWidget;
    outer->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(0, 0, 0, 16);
    auto* content = new QWidget(outer);
    content->setMaximumWidth(kPageWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    centre->addStretch(1);
    // The 1:100:1 stretch gives the content nearly all the width until its maximum of 680 is
    // reached, then the side stretches share the rest. In 1000 pixels that leaves about 160 on
    // each side.
    centre->addWidget(content, 100);
    centre->addStretch(1);

    auto* card = new PublishedReleaseCard(label, std::nullopt, content);
    // Appended in the order the pages are built, which has to match indexOf; the same holds for
    // forms_ below.
    cards_.append(card);
    column->addWidget(card);

    // The form keeps this handler, so it watches the screen through a QPointer and answers false
    // once the screen is gone.
    const QPointer<ReleaseManagementScreen> self(this);
    const ReleasePublishForm::PublishHandler publish =
        [self](QString manifest) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        co_return co_await self->request(std::move(manifest));
    };
    // Stays empty for ios, which has no upload function here. The other two capture the origin and
    // token by value, so a running upload does not reach back into the screen.
    ReleasePublishForm::UploadHandler upload;
    const QUrl origin = session_.origin.value_or(appSettings().serviceOrigin);
    const QString token = session_.token;
    if (platform == ReleasePlatform::android)
        upload = [origin, token](QString path, UploadProgress progress) {
            return uploadAndroidApk(origin, token, std::move(path), std::move(progress));
        };
    else if (platform == ReleasePlatform::windows)
        upload = [origin, token](QString path, UploadProgress progress) {
            return uploadWindowsInstaller(origin, token, std::move(path), std::move(progress));
        };
    auto* form = new ReleasePublishForm(platform, label, std::nullopt, publish, upload, content);
    forms_.append(form);
    column->addWidget(form);
    column->addStretch(1);
    scroll->setWidget(outer);
    return scroll;
}

ReleasePublishForm* ReleaseManagementScreen::form(ReleasePlatform platform) const {
    return forms_.value(indexOf(platform));
}

PublishedReleaseCard* ReleaseManagementScreen::card(ReleasePlatform platform) const {
    return cards_.value(indexOf(platform));
}

bool ReleaseManagementScreen::isBusy() const {
    return step_->isBusy();
}

QString ReleaseManagementScreen::error() const {
    return step_->error();
}

// None when the platform is missing from the last answer or its value is not an object; before the
// first successful answer there is nothing to find.
std::optional<Json> ReleaseManagementScreen::publishedEntry(ReleasePlatform platform) const {
    const auto it = platforms_.find(releasePlatformName(platform).toStdString());
    if (it == platforms_.end() || !it->is_object())
        return std::nullopt;
    return *it;
}

// Without a manifest this reads the release data, with one it publishes; both expect the same
// answer, so publishing also refreshes the cards. Returns true only after the new data has been
// applied.
QCoro::Task<bool> ReleaseManagementScreen::request(std::optional<QString> manifest) {
    // A call during a running request is dropped, not queued, and does not emit requestEnded.
    if (step_->isBusy())
        co_return false;
    const QPointer<ReleaseManagementScreen> self(this);
    const QUrl origin = session_.origin.value_or(appSettings().serviceOrigin);
    const QString token = session_.token;
    // Shared with the operation, so the answer has a place to go that does not depend on the
    // screen still existing.
    auto reply = std::make_shared<Json>();
    // Named before the co_await: g++ 12 mishandles temporaries inside one.
    const GuardedStep::Operation operation = [origin, token, manifest, reply]() -> QCoro::Task<> {
        MobileJsonOptions options;
        if (manifest)
            options.data = Json{{"manifest", manifest->toStdString()}};
        // Checked inside the operation, so that an exception from it takes the same route as one
        // from the request itself.
        const QUrl checked = validateStoreOrigin(origin);
        const QString method = manifest ? QStringLiteral("POST") : QStringLiteral("GET");
        const QString path = QStringLiteral("admin/releases");
        const QString text = co_await mobileJsonRequest(checked, method, path, token, options);
        const Json answer = json::parse(text);
        const auto platforms = answer.is_object() ? answer.find("platforms") : answer.end();
        if (!answer.is_object() || platforms == answer.end() || !platforms->is_object())
            throw FormatError("Invalid release management response.");
        *reply = *platforms;
    };
    const GuardedStep::Fallback fallback = [](const std::exception&) {
        return appTr(QStringLiteral("تعذّر الاتصال بإدارة الإصدارات."),
                     QStringLiteral("Could not reach release management."));
    };
    const bool ok = co_await step_->run(operation, fallback);
    // The screen can be destroyed during the wait; from here on its members are reached only
    // through self, and a destroyed screen emits nothing.
    if (!self) {
        co_return false;
    }
    // platforms_ and loaded_ are left alone, so a failed refresh keeps the data of the last good
    // answer on display.
    if (!ok) {
        Q_EMIT self->requestEnded(false);
        co_return false;
    }
    // Must come before the loop, since publishedEntry reads platforms_.
    self->platforms_ = std::move(*reply);
    self->loaded_ = true;
    for (ReleasePlatform platform : kPlatforms) {
        self->card(platform)->setEntry(self->publishedEntry(platform));
        self->form(platform)->setPublished(self->publishedEntry(platform));
    }
    if (manifest)
        showSnackBar(self, appTr(QStringLiteral("تم نشر بيانات الإصدارات."),
                                 QStringLiteral("Release manifest published.")));
    // Needed although step_ triggers refreshes too: one that ran during the request saw the old
    // loaded_, and on the first load the pages would remain hidden.
    self->refreshState();
    // Emitted after everything is updated, so a listener sees the new state; the screen is not
    // touched after it.
    Q_EMIT self->requestEnded(true);
    co_return true;
}

void ReleaseManagementScreen::refreshState() {
    const bool busy = step_->isBusy();
    refresh_->setEnabled(!busy);
    for (ReleasePublishForm* form : std::as_const(forms_))
        form->setBusy(busy);
    errorLabel_->setText(step_->error());
    errorLabel_->setVisible(step_->hasError());
    pages_->setVisible(loaded_);
}

void ReleaseManagementScreen::retranslate() {
    if (auto* bar = findChild<GlassTopBar*>())
        bar->setTitle(
            appTr(QStringLiteral("إدارة الإصدارات"), QStringLiteral("Release management")));
    refresh_->setToolTip(
        appTr(QStringLiteral("تحديث القائمة"), QStringLiteral("Refresh releases")));
    // The list is rebuilt from kPlatforms, so the tab positions stay in line with the pages.
    QList<GlassTab> tabs;
    for (ReleasePlatform platform : kPlatforms)
        tabs.append({tabIcon(platform), {}, tabLabel(platform)});
    tabs_->setTabs(tabs);
}
