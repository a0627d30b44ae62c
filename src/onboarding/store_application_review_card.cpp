/*
 * Shows one store application as a card and asks the administrator to confirm before a decision
 * leaves it. The constructor reads the values from the JSON object once and builds the labels in
 * the language of that moment, so a language change needs a new card. Approve and Decline both go
 * through confirm(), which opens the matching dialog and passes "approved" or "rejected" to the
 * owner's callback. The card makes no service call itself; the owner does that and reports back
 * through setBusy().
 */
#include "onboarding/store_application_review_card.h"

#include "design_system/confirm_dialog.h"
#include "design_system/kit_button.h"
#include "design_system/reading_alignment.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The card shows every value as text; the service sends the text keys, a number or a flag in
// their place is shown as it came.
QString textOf(const Json& application, const char* key) {
    const auto it = application.find(key);
    // A missing key and a null both give an empty string, so the label is still created, only
    // without text.
    if (it == application.end() || it->is_null())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    // Any other type is written as its JSON text: the number 5 shows as "5", the flag true as
    // "true".
    return QString::fromStdString(it->dump());
}

// Plain text format matters because the values come from applicants: with Qt's automatic
// detection, markup typed into a name would be rendered instead of shown as typed.
QLabel* line(const QString& text, QWidget* parent, bool selectable = false) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return label;
}

} // namespace

StoreApplicationReviewCard::StoreApplicationReviewCard(Json application, bool busy,
                                                       Decision onDecision, QWidget* parent)
    : GlassCard(parent)
    , application_(std::move(application))
    , onDecision_(std::move(onDecision)) {
    setObjectName(QStringLiteral("StoreApplicationReviewCard"));
    QVBoxLayout* column = contentLayout();
    column->setSpacing(6);

    // Only "cafe" selects the café label. Any other value, or none, shows as a restaurant.
    const bool cafe = json::text(application_, "kind") == QStringLiteral("cafe");
    const QString kind = cafe ? appTr(QStringLiteral("مقهى"), QStringLiteral("Café"))
                              : appTr(QStringLiteral("مطعم"), QStringLiteral("Restaurant"));
    // Names may be in either script; isolated, they leave the line in the screen's direction.
    auto* title = line(joinedLine({isolatedRun(textOf(application_, "store_name")), kind}), this);
    title->setObjectName(QStringLiteral("ReviewCardTitle"));
    title->setProperty("kitRole", QStringLiteral("heading"));
    column->addWidget(title);

    auto* name = line(textOf(application_, "name"), this);
    name->setObjectName(QStringLiteral("ReviewCardName"));
    column->addWidget(name);
    auto* email = line(textOf(application_, "email"), this, true);
    email->setObjectName(QStringLiteral("ReviewCardEmail"));
    column->addWidget(email);
    // Unlike the lines above, this one is left out when there is nothing to show. It reads the key
    // as text rather than through textOf, so it does not show a JSON dump.
    const std::optional<QString> phone = json::text(application_, "phone");
    if (phone && !phone->isEmpty()) {
        auto* phoneLine = line(*phone, this, true);
        phoneLine->setObjectName(QStringLiteral("ReviewCardPhone"));
        column->addWidget(phoneLine);
    }
    // Two isolated names and nothing else: only the line's mark gives it the screen's
    // direction.
    auto* place = line(joinedLine({isolatedRun(textOf(application_, "province")),
                                   isolatedRun(textOf(application_, "address"))}),
                       this);
    place->setObjectName(QStringLiteral("ReviewCardPlace"));
    column->addWidget(place);
    if (const std::optional<QDateTime> when = submittedAt(application_)) {
        auto* date = line(shortDate(*when, appLanguage()), this);
        date->setObjectName(QStringLiteral("ReviewCardDate"));
        date->setProperty("kitRole", QStringLiteral("muted"));
        column->addWidget(date);
    }

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    approve_ = new KitButton(appTr(QStringLiteral("موافقة"), QStringLiteral("Approve")),
                             ButtonVariant::Filled, QStringLiteral("check"), this);
    approve_->setObjectName(QStringLiteral("ReviewCardApprove"));
    decline_ = new KitButton(appTr(QStringLiteral("رفض"), QStringLiteral("Decline")),
                             ButtonVariant::Outlined, QStringLiteral("close"), this);
    decline_->setObjectName(QStringLiteral("ReviewCardDecline"));
    // Needs both buttons to exist already, since setBusy() uses the two pointers unchecked.
    setBusy(busy);
    connect(approve_, &QPushButton::clicked, this, [this] { confirm(true); });
    connect(decline_, &QPushButton::clicked, this, [this] { confirm(false); });
    buttons->addWidget(approve_);
    buttons->addWidget(decline_);
    buttons->addStretch();
    column->addSpacing(6);
    column->addLayout(buttons);
}

void StoreApplicationReviewCard::setBusy(bool busy) {
    approve_->setEnabled(!busy);
    decline_->setEnabled(!busy);
}

std::optional<QDateTime> StoreApplicationReviewCard::submittedAt(const Json& application) {
    const std::optional<QString> text = json::text(application, "created_at");
    if (!text)
        return std::nullopt;
    // Qt's ISO reader takes at most milliseconds; the service sends microseconds too.
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
    // Cuts the fraction to three digits without rounding: "10:20:30.123456" becomes
    // "10:20:30.123". The pattern needs at least four digits after the point, so a fraction of
    // three or fewer, or none, passes unchanged.
    QString normalised = *text;
    normalised.replace(fraction, QStringLiteral("\\1"));
    const QDateTime when = QDateTime::fromString(normalised, Qt::ISODateWithMs);
    if (!when.isValid())
        return std::nullopt;
    return when;
}

QString StoreApplicationReviewCard::shortDate(const QDateTime& when, const QString& language) {
    // The conversion to local time comes before the date is taken because it can move the day:
    // 22:30 UTC on 1 May is 01:30 on 2 May in a zone three hours ahead.
    const QDate date = when.toLocalTime().date();
    if (language == QLatin1String("ar"))
        return QLocale(QLocale::Arabic).toString(date, QStringLiteral("d MMM yyyy"));
    if (language == QLatin1String("ur"))
        return QLocale(QLocale::Urdu, QLocale::Pakistan)
            .toString(date, QStringLiteral("d MMM yyyy"));
    // Every language other than "ar" and "ur" gets the English form, for example "May 2, 2025".
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(date, QStringLiteral("MMM d, yyyy"));
}

// Returns as soon as the dialog is opened; the decision follows later from the dialog's callback.
// The list may be rebuilt in between, so the callbacks hold a guarded pointer to the card instead
// of a plain one.
void StoreApplicationReviewCard::confirm(bool approve) {
    const QPointer<StoreApplicationReviewCard> self(this);
    if (approve) {
        ConfirmOptions options;
        options.title = appTr(QStringLiteral("الموافقة على طلب الانضمام"),
                              QStringLiteral("Approve application"));
        options.message =
            appTr(QStringLiteral("سيتمكّن صاحب الطلب من تفعيل حسابه بعد التحقق من بريده."),
                  QStringLiteral(
                      "The applicant can activate their account after verifying their email."));
        options.confirmText = appTr(QStringLiteral("تأكيد"), QStringLiteral("Confirm"));
        options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
        ConfirmDialog::open(this, options, [self](bool yes) {
            // Visibility is checked as well as existence. The review screen hides a replaced card
            // at once but deletes it later, so an answer given for such a card in that interval is
            // dropped. The approval carries no reason.
            if (yes && self && self->isVisible() && self->onDecision_)
                self->onDecision_(QStringLiteral("approved"), std::nullopt);
        });
        return;
    }
    TextInputOptions options;
    options.title =
        appTr(QStringLiteral("رفض طلب الانضمام"), QStringLiteral("Decline application"));
    options.label = appTr(QStringLiteral("سبب الرفض"), QStringLiteral("Reason for declining"));
    options.maxLength = 500;
    options.maxLines = 3;
    options.requireText = true;
    options.requiredMessage =
        appTr(QStringLiteral("أدخل سببًا للرفض"), QStringLiteral("Enter a reason"));
    options.submitText = appTr(QStringLiteral("تأكيد"), QStringLiteral("Confirm"));
    options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    // An answer without a value leaves the application undecided. A value is handed on as the
    // reason together with "rejected", under the same checks on the card as for an approval.
    TextInputDialog::open(this, options, [self](const std::optional<QString>& reason) {
        // The dialog answers with the trimmed text.
        if (reason && self && self->isVisible() && self->onDecision_)
            self->onDecision_(QStringLiteral("rejected"), *reason);
    });
}
