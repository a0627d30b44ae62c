#pragma once

#include "design_system/glass_card.h"
#include "shared/json.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

class KitButton;

// One application awaiting review, with Approve and Decline. Each decision is confirmed in
// a dialog first; a decline needs a reason.
class StoreApplicationReviewCard : public GlassCard {
    Q_OBJECT
public:
    using Decision =
        std::function<void(const QString& decision, const std::optional<QString>& reason)>;

    StoreApplicationReviewCard(Json application, bool busy, Decision onDecision,
                               QWidget* parent = nullptr);

    // Opens the confirmation dialog; a yes hands the decision on.
    void confirm(bool approve);
    void setBusy(bool busy);

    KitButton* approveButton() const { return approve_; }
    KitButton* declineButton() const { return decline_; }
    const Json& application() const { return application_; }

    // The submission time of "created_at", or none when it does not parse.
    static std::optional<QDateTime> submittedAt(const Json& application);
    // The short date in the language's form (abbreviated month, day, year), in local time.
    static QString shortDate(const QDateTime& when, const QString& language);

private:
    Json application_;
    Decision onDecision_;
    KitButton* approve_;
    KitButton* decline_;
};
