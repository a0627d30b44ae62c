/*
 * Shows one attendance request as text lines, evidence badges and an optional position, and passes
 * decisions on to the two callbacks. The constructor builds the widgets once; render() then fills
 * them from the stored item, so giving the card another item reuses all of them except the badges,
 * which renderBadges() deletes and makes anew. Optional parts are hidden rather than removed, and
 * the text getters read back what the widgets show. The busy flag is separate from the item and
 * outlives a change of item.
 */
#include "approvals/approval_attendance_card.h"

#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/text_input_dialog.h"
#include "design_system/time_format.h"
#include "l10n/app_tr.h"
#include "platform/settings.h"
#include "shared/async.h"
#include "shared/external_link.h"
#include "shared/whole_numbers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>

namespace {

bool arabic() {
    return appLanguage() == QLatin1String("ar");
}

// The shortest text that reads back as the same real; an integral value keeps ".0".
QByteArray shortestReal(double value) {
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out.
    // to_chars writes no terminating zero, which is why the length is taken from the returned
    // pointer.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QByteArray text(buffer, int(result.ptr - buffer));
    // For example 24 becomes "24.0", while 24.5 and 1e+30 stay as they are.
    if (!text.contains('.') && !text.contains('e') && !text.contains("inf") &&
        !text.contains("nan"))
        text += ".0";
    return text;
}

// application/x-www-form-urlencoded: a space becomes "+".
QByteArray formEncoded(const QString& value) {
    // A literal "+" has already become "%2B" and a literal "%" has become "%25", so each "%20"
    // found here stands for a real space: "A+B C" gives "A%2BB+C".
    return QUrl::toPercentEncoding(value).replace("%20", "+");
}

} // namespace

ApprovalStatusBadge::ApprovalStatusBadge(const QString& text, const QColor& color,
                                         const QString& iconName, QWidget* parent)
    : StatusPill(text, color, iconName, parent) {
    setObjectName(QStringLiteral("ApprovalStatusBadge"));
    setCompact(true);
}

ApprovalAttendanceCard::ApprovalAttendanceCard(ApprovalAttendanceItem item, bool busy,
                                               ApproveHandler onApprove, RejectForHandler onReject,
                                               QWidget* parent)
    : ApprovalCardFrame(QStringLiteral("ApprovalAttendanceCard"),
                        {QStringLiteral("clock"), QColor(0x63, 0x66, 0xF1), 20, 8,
                         QStringLiteral("ApprovalCardName"), QStringLiteral("ApprovalCardHeader")},
                        parent)
    , item_(std::move(item))
    , busy_(busy)
    , onApprove_(std::move(onApprove))
    , onReject_(std::move(onReject)) {
    reason_ = textLabel(card());
    reason_->setObjectName(QStringLiteral("ApprovalCardReason"));
    column()->addWidget(reason_);

    badgeRow_ = new QWidget(card());
    badgeLayout_ = new QHBoxLayout(badgeRow_);
    badgeLayout_->setContentsMargins(0, 0, 0, 0);
    badgeLayout_->setSpacing(6);
    // The stretch stays last: renderBadges() inserts the badges in front of it, which keeps them
    // together at the start of the row.
    badgeLayout_->addStretch(1);
    column()->addWidget(badgeRow_);

    punch_ = textLabel(card(), QStringLiteral("muted"));
    punch_->setObjectName(QStringLiteral("ApprovalCardPunch"));
    column()->addWidget(punch_);

    positionRow_ = new GlassCard(card(), GlassSurface::Clear);
    static_cast<GlassCard*>(positionRow_)->setRadius(12);
    static_cast<GlassCard*>(positionRow_)->setPadding(8);
    auto* position = new QHBoxLayout;
    position->setSpacing(8);
    static_cast<GlassCard*>(positionRow_)->contentLayout()->addLayout(position);
    position->addWidget(new KitIconView(QStringLiteral("location"), 16, positionRow_));
    position_ = new QLabel(positionRow_);
    position_->setObjectName(QStringLiteral("ApprovalCardPosition"));
    position_->setTextFormat(Qt::PlainText);
    // Coordinates read left to right in every language.
    position_->setLayoutDirection(Qt::LeftToRight);
    position_->setFont(kaveloraMonospaceFont());
    position_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    position->addWidget(position_, 1);
    map_ = new KitButton({}, ButtonVariant::Text, QStringLiteral("open_in_new"), positionRow_);
    map_->setObjectName(QStringLiteral("ApprovalCardMap"));
    position->addWidget(map_);
    column()->addWidget(positionRow_);
    connect(map_, &QPushButton::clicked, this, [this] {
        // Built from the item at the moment of the click, so a reused card opens the position it
        // shows now.
        const QUrl link = mapLink(item_);
        if (!link.isEmpty())
            fireAndForget(openExternalLink(this, link), "ApprovalAttendanceCard", "map");
    });

    QWidget* decisions = addDecisionRow();
    reject_ = addDecision(decisions, false, QStringLiteral("ApprovalCardReject"));
    approve_ = addDecision(decisions, true, QStringLiteral("ApprovalCardApprove"));
    connect(reject_, &QPushButton::clicked, this, [this] { showRejectDialog(); });
    connect(approve_, &QPushButton::clicked, this, [this] {
        // The id is also read at the click, so an approval goes to the request on display.
        if (onApprove_ && !busy_)
            onApprove_(item_.id);
    });

    // Needs all the widgets above, and also applies the `busy` argument, which has only been
    // stored so far.
    render();
}

void ApprovalAttendanceCard::setItem(ApprovalAttendanceItem item) {
    // The busy flag is not reset here; an owner that reuses the card for another request has to
    // call setBusy() itself.
    item_ = std::move(item);
    render();
}

void ApprovalAttendanceCard::setBusy(bool busy) {
    busy_ = busy;
    reject_->setEnabled(!busy_);
    approve_->setEnabled(!busy_);
}

QString ApprovalAttendanceCard::nameText() const {
    return nameLabel()->text();
}
QString ApprovalAttendanceCard::headerLine() const {
    return subtitleLabel()->text();
}
QString ApprovalAttendanceCard::reasonText() const {
    return reason_->text();
}
QList<ApprovalStatusBadge*> ApprovalAttendanceCard::badges() const {
    return badges_;
}
QString ApprovalAttendanceCard::punchLine() const {
    // isHidden() tells whether the label itself was hidden, whereas isVisible() would also be
    // false while the card is not on screen. The check is needed because render() leaves the
    // previous item's text in a hidden label.
    return punch_->isHidden() ? QString() : punch_->text();
}
QString ApprovalAttendanceCard::positionText() const {
    return positionRow_->isHidden() ? QString() : position_->text();
}

std::optional<QString> ApprovalAttendanceCard::roundedMetres(double metres) {
    // NaN and the infinities have no whole-metre value; the caller then leaves the badge out.
    if (!std::isfinite(metres))
        return std::nullopt;
    // For example 12.4 gives 12 and 12.5 gives 13.
    return wholeNumbers::text(std::round(metres)); // halves away from zero
}

QUrl ApprovalAttendanceCard::mapLink(const ApprovalAttendanceItem& item) {
    // Tests whether the coordinates are present, not their value, so a latitude or longitude of 0
    // still gives a link.
    if (!item.latitude || !item.longitude)
        return {};
    QString name = item.userName;
    if (item.branchName)
        name += QStringLiteral(" (") + *item.branchName + QLatin1Char(')');
    // Each part is made ASCII before joining: the host in its ACE form, the numbers at full
    // precision, unlike the five decimals on the card, and the name form-encoded. A user "A" at
    // branch "B" gives "name=A+%28B%29".
    const QByteArray link = "https://" + QUrl::toAce(appSettings().mapServiceHost) +
                            "/location?lat=" + shortestReal(*item.latitude) +
                            "&lng=" + shortestReal(*item.longitude) + "&name=" + formEncoded(name);
    // The text is already encoded, so it is parsed as such; strict mode does not try to repair
    // mistakes in it.
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

void ApprovalAttendanceCard::render() {
    const bool ar = arabic();
    nameLabel()->setText(item_.userName);

    // The kind label comes from the service in its own language: isolated, it no longer sets
    // the direction of the line.
    QStringList header;
    header << (item_.kind == QLatin1String("location")
                   ? appTr(QStringLiteral("مراجعة حضور"), QStringLiteral("Attendance review"))
                   : isolatedRun(item_.kindLabel));
    const QString shift = QStringLiteral("#") + QString::number(item_.shiftId);
    // The work date takes the place of the shift number, which appears only when there is no date.
    if (item_.workDate)
        header << leftToRightRun(*item_.workDate);
    else if (ar)
        header << QStringLiteral("وردية ") + leftToRightRun(shift);
    else // the word and its number one left-to-right run, also inside Urdu
        header << leftToRightRun(QStringLiteral("Shift ") + shift);
    if (item_.branchName)
        header << isolatedRun(*item_.branchName);
    subtitleLabel()->setText(joinedLine(header));

    reason_->setText(item_.reason);
    renderBadges();

    // Visibility is set on both paths, because the previous item may have left the line hidden or
    // shown.
    punch_->setVisible(bool(item_.occurredAt));
    if (item_.occurredAt) {
        QStringList punch;
        // Any other action adds no word, and the line then holds the time alone.
        if (item_.action == QLatin1String("in"))
            punch << appTr(QStringLiteral("حضور"), QStringLiteral("Clock in"));
        else if (item_.action == QLatin1String("out"))
            punch << appTr(QStringLiteral("انصراف"), QStringLiteral("Clock out"));
        punch << isolatedRun(formatTime12(*item_.occurredAt, ar));
        punch_->setText(joinedLine(punch));
    }

    const bool position = item_.latitude && item_.longitude;
    positionRow_->setVisible(position);
    // Five decimals for reading: 24.713552 is shown as "24.71355". Without a position the old text
    // stays in the hidden row.
    if (position)
        position_->setText(QString::number(*item_.latitude, 'f', 5) + QStringLiteral(", ") +
                           QString::number(*item_.longitude, 'f', 5));
    map_->setText(appTr(QStringLiteral("عرض على Mivoro"), QStringLiteral("View on Mivoro")));
    reject_->setText(appTr(QStringLiteral("رفض"), QStringLiteral("Reject")));
    approve_->setText(appTr(QStringLiteral("اعتماد"), QStringLiteral("Approve")));
    // Puts the stored flag on the decision buttons; on the first render this is what disables them
    // for a card created busy.
    setBusy(busy_);
}

void ApprovalAttendanceCard::renderBadges() {
    // Deleted at once rather than later: a destroyed widget leaves its layout, so the row holds
    // only the stretch again and new badges can count their places from 0.
    for (ApprovalStatusBadge* badge : badges_)
        delete badge;
    badges_.clear();
    const auto add = [this](const QString& text, const QColor& color, const char* icon) {
        auto* badge = new ApprovalStatusBadge(text, color, QString::fromLatin1(icon), badgeRow_);
        // The number of badges so far is the index just before the stretch, so they appear in the
        // order they are added.
        badgeLayout_->insertWidget(int(badges_.size()), badge);
        badges_.append(badge);
    };

    // An empty optional equals neither false nor true, so an unknown enrolment adds no badge.
    if (item_.deviceEnrolled == false) {
        add(appTr(QStringLiteral("جهاز غير معتمد"), QStringLiteral("Unenrolled device")), kRed,
            "smartphone");
    } else if (item_.deviceEnrolled == true) {
        // English names no device; the name goes in after the translation.
        QString enrolled =
            item_.deviceName
                ? appTr(QStringLiteral("جهاز معتمد (%1)"), QStringLiteral("Enrolled device"))
                : appTr(QStringLiteral("جهاز معتمد"), QStringLiteral("Enrolled device"));
        // Only the Arabic text has a place for the name. The check keeps arg() from being called
        // on a text without a marker, for which Qt prints a warning.
        if (item_.deviceName && enrolled.contains(QLatin1String("%1")))
            enrolled = enrolled.arg(isolatedRun(*item_.deviceName));
        add(enrolled, kGreen, "shield_check");
    }

    if (item_.locationDistanceM) {
        const QString distance = leftToRightRun(QString::number(*item_.locationDistanceM));
        // Only an explicit true counts as outside; with a distance but no flag the badge reads as
        // within the radius.
        if (item_.outsideRadius != true) {
            add(appTr(QStringLiteral("ضمن النطاق (%1 م)"), QStringLiteral("Within radius (%1 m)"))
                    .arg(distance),
                kGreen, "location");
        } else {
            // English leaves the allowed radius out.
            QString outside = item_.branchRadiusM
                                  ? appTr(QStringLiteral("خارج النطاق بـ %1 م (المسموح %2 م)"),
                                          QStringLiteral("Outside radius: %1 m"))
                                  : appTr(QStringLiteral("خارج النطاق بـ %1 م"),
                                          QStringLiteral("Outside radius: %1 m"));
            // The distance goes in first, through arg(). The allowed radius follows through
            // replace(), which quietly changes nothing where the text has no "%2". With a distance
            // of 180 and a radius of 100, the English badge reads "Outside radius: 180 m" and the
            // Arabic one holds both numbers.
            outside = outside.arg(distance);
            if (item_.branchRadiusM)
                outside.replace(QLatin1String("%2"),
                                leftToRightRun(QString::number(*item_.branchRadiusM)));
            add(outside, kAmber, "location_off");
        }
    } else if (item_.kind == QLatin1String("location") &&
               item_.locationStatus != QLatin1String("available")) {
        // Reached only without a distance, and only for location reviews: other kinds of request
        // get no badge for a missing location.
        add(appTr(QStringLiteral("الموقع غير متاح"), QStringLiteral("Location unavailable")), kRed,
            "location_off");
    }

    if (item_.locationAccuracy) {
        // A reading of 12.4 gives "GPS: 12 m"; one that is not finite adds nothing.
        if (const std::optional<QString> metres = roundedMetres(*item_.locationAccuracy))
            add(appTr(QStringLiteral("دقة GPS: %1 م"), QStringLiteral("GPS: %1 m"))
                    .arg(leftToRightRun(*metres)),
                kBlue, "info");
    }
    // An empty row is hidden so that it takes no space in the column.
    badgeRow_->setVisible(!badges_.isEmpty());
}

TextInputDialog* ApprovalAttendanceCard::showRejectDialog() {
    // Callers have to expect null here: no dialog opens while a decision is in progress.
    if (busy_)
        return nullptr;
    // A reused card may show another request by the time the dialog answers: the note goes to
    // the request it was asked for.
    const QPointer<ApprovalAttendanceCard> self(this);
    const qint64 askedFor = item_.id;
    return openRejectDialog(
        appTr(QStringLiteral("رفض طلب الحضور"), QStringLiteral("Reject Attendance Request")),
        kMaxNoteLength, true, [self, askedFor](std::optional<QString> note) {
            // If the card is gone when the dialog answers, the answer is dropped. The handler is
            // read from the card only after that check.
            if (self && self->onReject_)
                self->onReject_(askedFor, std::move(note));
        });
}
