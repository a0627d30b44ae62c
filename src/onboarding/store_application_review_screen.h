#pragma once

#include "auth/mobile_auth_api.h"
#include "onboarding/store_application_api.h"

#include <QList>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class GlassPage;
class GuardedStep;
class LinearProgress;
class QLabel;
class QVBoxLayout;
class StoreApplicationReviewCard;

// The platform administrators' review of store applications: the service's whole list,
// each approved or declined with a reason. It loads when it opens, after every decision and
// on refresh; nothing is kept beyond the page.
class StoreApplicationReviewScreen : public QWidget {
    Q_OBJECT
public:
    StoreApplicationReviewScreen(MobileSession session, QUrl origin, QWidget* parent = nullptr);

    // Runs the load through the guarded step (ignored while busy).
    QCoro::Task<bool> reload();
    // A card's decision. Ignored while busy and for an application without an integer id.
    QCoro::Task<bool> review(qint64 id, QString decision, std::optional<QString> reason);

    bool isBusy() const;
    QString error() const;
    const QList<Json>& applications() const { return applications_; }
    QList<StoreApplicationReviewCard*> cards() const;
    GlassIconButton* refreshButton() const { return refresh_; }
    const QUrl& origin() const { return origin_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<bool> perform(std::function<QCoro::Task<>()> action);
    StoreApplicationApi client();
    void render();
    void renderCards();
    void retranslate();

    MobileSession session_;
    QUrl origin_;
    std::optional<StoreApplicationApi> client_;
    QList<Json> applications_;
    bool started_ = false;

    GuardedStep* step_;
    GlassPage* page_;
    GlassIconButton* refresh_;
    LinearProgress* progress_;
    QLabel* error_;
    QLabel* empty_;
    QVBoxLayout* cardsLayout_;
};
