#pragma once

#include "onboarding/store_application_api.h"
#include "platform/secure_storage.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassPage;
class GuardedStep;
class InlineBanner;
class LinearProgress;
class QVBoxLayout;
class StoreActivationForm;
class StoreApplicationForm;

// The applicant's page: apply, follow the review, and once approved activate the account and
// the store. The tracking value in secure storage is the applicant's only credential. The
// page closes with the activated store's origin only through "Continue to sign in".
class StoreApplicationScreen : public QWidget {
    Q_OBJECT
public:
    explicit StoreApplicationScreen(std::shared_ptr<SecureStorage> storage,
                                    QWidget* parent = nullptr);

    // The page's operations, each through the guarded step; true when it ran and succeeded
    // while the page stayed shown. `restore` runs when the page first shows.
    QCoro::Task<bool> restore();
    QCoro::Task<bool> refresh();
    QCoro::Task<bool> submit(TextFields request);
    QCoro::Task<bool> sendCode();
    QCoro::Task<bool> activate(TextFields request);
    QCoro::Task<bool> startNewApplication();
    QCoro::Task<bool> continueToSignIn();

    bool isBusy() const;
    QString message() const;
    bool messageIsNotice() const { return notice_; }
    const std::optional<QString>& trackingValue() const { return tracking_; }
    StoreApplicationStatus status() const;
    // The form on the page now, or none.
    StoreApplicationForm* applicationForm() const;
    StoreActivationForm* activationForm() const;
    GlassPage* page() const { return page_; }

    // Chosen between Arabic and English alone: Urdu gets the English text.
    static QString fallbackText();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<bool> run(std::function<QCoro::Task<>()> operation);
    StoreApplicationApi client();
    void render();
    void renderContent();
    void retranslate();

    std::shared_ptr<SecureStorage> storage_;
    std::optional<StoreApplicationApi> client_;
    std::optional<QString> tracking_;
    std::optional<Json> status_;
    bool notice_ = false;
    bool restored_ = false;

    GuardedStep* step_;
    GlassPage* page_;
    LinearProgress* progress_;
    InlineBanner* banner_;
    QVBoxLayout* contentLayout_;
    QPointer<QWidget> content_;
    // The kind of content shown, so that a form is kept (with what was typed) across renders.
    int contentKind_ = -1;
};
