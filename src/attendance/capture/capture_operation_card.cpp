/*
 * Builds a card for one stored attendance operation and reacts to taps on it. captureDisplayState
 * reduces the sync status and the receipt to one state, which chooses the label, the icon and the
 * colour shared by the action tile, the status pill and the painted frame. The constructor lays
 * out the widgets once; evidence appears only if the device payload parses, and the cancel,
 * clock-out and retry controls need a callback from the caller. After that the card only paints
 * itself and passes clicks on.
 */
#include "attendance/capture/capture_operation_card.h"

#include "attendance/capture/capture_formats.h"
#include "attendance/capture/device_capture.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "design_system/time_format.h"
#include "l10n/app_tr.h"
#include "platform/settings.h"
#include "platform/url_opener.h"
#include "shared/async.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QTimeZone>
#include <QVBoxLayout>
#include <optional>

namespace {

constexpr int kIndent = 42; // the action tile (32) and its gap (10)
const QColor kGreen(0x10, 0xB9, 0x81);
const QColor kBlue(0x60, 0xA5, 0xFA);
const QColor kRed(0xEF, 0x44, 0x44);
const QColor kAmber(0xF5, 0x9E, 0x0B);
const QColor kPin(0x8C, 0x7A, 0xFF);
// The stronger violet fills and borders the open-session strip; the lighter one below is for its
// icon and text.
const QColor kViolet(0x8B, 0x5C, 0xF6);
const QColor kVioletText(0xA7, 0x8B, 0xFA);

bool arabic() {
    return appLanguage() == QLatin1String("ar");
}

// The switch has no default, so a compiler that checks enum switches can point at a state added
// without a label. The empty text at the end is reached only by a value outside the enum.
QString stateLabel(CaptureDisplayState state) {
    switch (state) {
    case CaptureDisplayState::rejected:
        return appTr(QStringLiteral("مرفوض"), QStringLiteral("Rejected"));
    case CaptureDisplayState::needsReview:
        return appTr(QStringLiteral("تحتاج مراجعة"), QStringLiteral("Needs review"));
    case CaptureDisplayState::received:
        return appTr(QStringLiteral("تم الاستلام في السيرفر"),
                     QStringLiteral("Received by server"));
    case CaptureDisplayState::awaitingRetry:
        return appTr(QStringLiteral("بانتظار إعادة المحاولة"), QStringLiteral("Awaiting retry"));
    case CaptureDisplayState::uploading:
        return appTr(QStringLiteral("جارٍ الرفع"), QStringLiteral("Uploading"));
    case CaptureDisplayState::awaitingUpload:
        return appTr(QStringLiteral("بانتظار الرفع"), QStringLiteral("Awaiting upload"));
    }
    return {};
}

QString stateIcon(CaptureDisplayState state) {
    switch (state) {
    case CaptureDisplayState::rejected:
        return QStringLiteral("cancel");
    case CaptureDisplayState::needsReview:
        return QStringLiteral("hourglass");
    case CaptureDisplayState::received:
        return QStringLiteral("check_circle");
    case CaptureDisplayState::awaitingRetry:
        return QStringLiteral("warning");
    // These two states share their icon and their blue, so the label alone tells them apart.
    case CaptureDisplayState::uploading:
    case CaptureDisplayState::awaitingUpload:
        return QStringLiteral("cloud_upload");
    }
    return {};
}

// year/MM/dd and the 12-hour time of the device's local time; the raw text when it does not
// read as an instant.
QString timeText(const QString& occurredAt) {
    const std::optional<UtcInstant> instant = parseIsoInstant(occurredAt);
    if (!instant)
        return occurredAt;
    // The instant is stated as UTC first and then converted, so the date shown is the local one:
    // 22:30Z on the 5th reads as 01:30 on the 6th at +03:00. Microseconds are lost here, which the
    // minute display never shows.
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(unixMillis(*instant), QTimeZone::utc()).toLocalTime();
    return local.toString(QStringLiteral("yyyy/MM/dd ")) +
           formatTimeOfDay12(local.time().hour(), local.time().minute(), arabic());
}

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space is "+",
// every other byte of the UTF-8 form is percent-encoded.
QString formEncode(const QString& text) {
    QString out;
    // Works on UTF-8 bytes, not characters, so one letter can give several escapes: "é" becomes
    // %C3%A9.
    for (const char c : text.toUtf8()) {
        // char may be signed; without the cast a byte above 127 could be negative and would not
        // format as two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
            (byte >= '0' && byte <= '9') || byte == '*' || byte == '-' || byte == '.' ||
            byte == '_')
            out += QChar(byte);
        else if (byte == ' ')
            out += QLatin1Char('+');
        else
            out += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

QString shortest(double value) {
    // The fewest digits that still read back as the same double, so 24.7136 stays 24.7136 without
    // a tail of rounding noise.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

StatusPill* badge(const QString& text, const QColor& color, const QString& icon) {
    auto* pill = new StatusPill(text, color, icon);
    pill->setCompact(true);
    pill->setOpacities(0.14, 0.30);
    return pill;
}

void openMap(QUrl link) {
    // Handed over and forgotten: a failure to open shows nothing.
    const std::shared_ptr<UrlOpener> opener = urlOpener();
    // The opener and the link are parameters of the coroutine, not captures. Parameters are kept
    // in its frame, while the lambda itself is a temporary that is gone at the end of this
    // statement, when the coroutine may still be suspended.
    fireAndForget(
        [](std::shared_ptr<UrlOpener> opener, QUrl link) -> QCoro::Task<> {
            // Caught inside the coroutine, so that a standard exception from the opener ends here
            // and does not reach fireAndForget.
            try {
                co_await opener->openExternal(std::move(link));
            } catch (const std::exception&) {
            }
        }(opener, std::move(link)),
        "CaptureOperationCard", "map");
}

} // namespace

CaptureDisplayState captureDisplayState(const AttendanceOperation& operation) {
    switch (operation.status) {
    // Confirmed means that the server has answered, not that it accepted the punch; the receipt's
    // prefix tells which. "review:17" gives needsReview, while a receipt with neither prefix, or
    // none at all, counts as received.
    case AttendanceSyncStatus::confirmed: {
        const QString receipt = operation.receiptId.value_or(QString());
        if (receipt.startsWith(QLatin1String("rejected:")))
            return CaptureDisplayState::rejected;
        if (receipt.startsWith(QLatin1String("review:")))
            return CaptureDisplayState::needsReview;
        return CaptureDisplayState::received;
    }
    case AttendanceSyncStatus::failed:
        return CaptureDisplayState::awaitingRetry;
    case AttendanceSyncStatus::sending:
        return CaptureDisplayState::uploading;
    // Pending leaves the switch for the return at the end, which also serves a value outside the
    // enum.
    case AttendanceSyncStatus::pending:
        break;
    }
    return CaptureDisplayState::awaitingUpload;
}

QColor captureDisplayColor(CaptureDisplayState state) {
    switch (state) {
    // Both reds mean trouble, but only awaitingRetry can be tapped; label and icon carry the
    // difference.
    case CaptureDisplayState::rejected:
    case CaptureDisplayState::awaitingRetry:
        return kRed;
    case CaptureDisplayState::needsReview:
        return kAmber;
    case CaptureDisplayState::received:
        return kGreen;
    case CaptureDisplayState::uploading:
    case CaptureDisplayState::awaitingUpload:
        break;
    }
    return kBlue;
}

QUrl CaptureOperationCard::mapLinkFor(const QString& host, double latitude, double longitude,
                                      const QString& name) {
    QUrl link;
    link.setScheme(QStringLiteral("https"));
    link.setHost(host);
    link.setPath(QStringLiteral("/location"));
    // The values are encoded before they are joined, so an "&" or "=" in the name cannot start a
    // new parameter. StrictMode keeps QUrl from repairing text that is already encoded. The name
    // "Clock-in Location" ends up as name=Clock-in+Location.
    link.setQuery(QStringLiteral("lat=") + formEncode(shortest(latitude)) +
                      QStringLiteral("&lng=") + formEncode(shortest(longitude)) +
                      QStringLiteral("&name=") + formEncode(name),
                  QUrl::StrictMode);
    return link;
}

// state_ is computed from operation_, not from the moved-from argument, and relies on operation_
// being declared first in the class. Of the three callbacks only onRetry becomes a member, because
// mouseReleaseEvent needs it later; the other two are moved into their button connections below.
CaptureOperationCard::CaptureOperationCard(AttendanceOperation operation, bool openSession,
                                           std::function<void()> onClockOut,
                                           std::function<void()> onRetry,
                                           std::function<void()> onCancel, QWidget* parent)
    : QFrame(parent)
    , operation_(std::move(operation))
    , state_(captureDisplayState(operation_))
    , onRetry_(std::move(onRetry)) {
    setObjectName(QStringLiteral("CaptureOperationCard"));
    const QColor color = statusColor();
    // Any action other than "in" is shown as a clock-out, in the icon, the label and the name of
    // the map position.
    const bool in = operation_.action == QLatin1String("in");
    const bool confirmed = operation_.status == AttendanceSyncStatus::confirmed;
    const bool failed = operation_.status == AttendanceSyncStatus::failed;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* tile = new KitIconView(in ? QStringLiteral("login") : QStringLiteral("logout"), 18);
    tile->setColor(color);
    tile->setBox(32, KaveloraTheme::withOpacity(color, 0.18), 10);
    header->addWidget(tile);
    actionLabel_ = new QLabel(in ? appTr(QStringLiteral("حضور"), QStringLiteral("Clock in"))
                                 : appTr(QStringLiteral("انصراف"), QStringLiteral("Clock out")));
    QFont bold = actionLabel_->font();
    bold.setBold(true);
    actionLabel_->setFont(bold);
    header->addWidget(actionLabel_);
    statusPill_ = new StatusPill(stateLabel(state_), color, stateIcon(state_));
    statusPill_->setObjectName(QStringLiteral("CaptureCardStatus"));
    header->addWidget(statusPill_);
    // The same condition, failed with a retry callback, decides this mark, the pointing hand at
    // the end and the tap in mouseReleaseEvent. Change all three together, or the card will invite
    // a tap that does nothing.
    if (failed && onRetry_) {
        auto* mark = new KitIconView(QStringLiteral("sync"), 14);
        mark->setObjectName(QStringLiteral("CaptureCardRetryMark"));
        mark->setColor(color);
        retryMark_ = mark;
        header->addWidget(mark);
    }
    header->addStretch(1);
    // An operation that is pending, sending or failed can be cancelled; once confirmed it no
    // longer offers the button, even with a callback.
    if (!confirmed && onCancel) {
        cancelButton_ = new GlassIconButton(
            QStringLiteral("delete"),
            appTr(QStringLiteral("إلغاء العملية"), QStringLiteral("Cancel operation")));
        cancelButton_->setObjectName(QStringLiteral("CaptureCardCancel"));
        cancelButton_->setIconColor(kRed);
        cancelButton_->setFlat(true);
        cancelButton_->setDiameter(32);
        cancelButton_->setIconPixelSize(18);
        // The connection now owns the callback and onCancel must not be used after this. With the
        // card as context, the connection ends when the card is destroyed.
        connect(cancelButton_, &QAbstractButton::clicked, this, std::move(onCancel));
        header->addWidget(cancelButton_);
    }
    column->addLayout(header);

    auto* details = new QVBoxLayout;
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(6);
    // The indent sits at the leading edge, so it follows the layout direction.
    auto* indented = new QHBoxLayout;
    indented->setContentsMargins(0, 0, 0, 0);
    indented->addSpacing(kIndent);
    indented->addLayout(details, 1);
    column->addLayout(indented);

    // Isolated left to right, so the Arabic "ص" or "م" at its end cannot turn the date and
    // the time around.
    timeLabel_ = new QLabel(leftToRightRun(timeText(operation_.occurredAt)));
    timeLabel_->setObjectName(QStringLiteral("CaptureCardTime"));
    timeLabel_->setLayoutDirection(Qt::LeftToRight);
    timeLabel_->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    {
        QPalette palette = timeLabel_->palette();
        palette.setColor(QPalette::WindowText,
                         KaveloraTheme::withOpacity(themeFor(this).onSurface, 0.65));
        timeLabel_->setPalette(palette);
    }
    details->addWidget(timeLabel_);

    // Evidence comes only from a payload that parses; anything else shows none.
    std::optional<DeviceCapture> capture;
    // Both parts must be present, since parse takes the payload together with its signature. Its
    // exceptions stop here, so one unreadable record still gets a card with its action, time and
    // status.
    if (operation_.devicePayload && operation_.deviceSignature) {
        try {
            capture = DeviceCapture::parse(*operation_.devicePayload, *operation_.deviceSignature);
        } catch (const std::exception&) {
            capture.reset();
        }
    }
    if (capture) {
        auto* badges = new QHBoxLayout;
        badges->setSpacing(6);
        badges_ << badge(appTr(QStringLiteral("جهاز معتمد"), QStringLiteral("Enrolled device")),
                         kGreen, QStringLiteral("shield_check"));
        const CaptureLocation& location = capture->location();
        if (location.isAvailable()) {
            // Rounds to the nearest metre in whole numbers: 12,499 mm gives 12 and 12,500 mm gives
            // 13. Adding half is enough because CaptureLocation does not admit a negative
            // accuracy.
            const QString metres = QString::number((location.accuracyMm() + 500) / 1000);
            badges_ << badge(appTr(QStringLiteral("دقة GPS: %1 م"), QStringLiteral("GPS: %1 m"),
                                   QStringLiteral("GPS درستگی: %1 میٹر"))
                                 .arg(leftToRightRun(metres)),
                             kBlue, QStringLiteral("location"));
        } else {
            badges_ << badge(
                appTr(QStringLiteral("الموقع غير متاح"), QStringLiteral("Location unavailable")),
                kRed, QStringLiteral("location_off"));
        }
        // The list is filled first and laid out afterwards, so badges() returns the pills in the
        // order in which they are shown.
        for (StatusPill* pill : badges_)
            badges->addWidget(pill);
        badges->addStretch(1);
        // The pills were created without a parent; joining a layout that already belongs to the
        // card makes the card their owner.
        details->addLayout(badges);

        if (location.isAvailable()) {
            // E7 integers back to degrees: 247,136,000 gives 24.7136.
            const double latitude = double(location.latitudeE7()) / 10'000'000.0;
            const double longitude = double(location.longitudeE7()) / 10'000'000.0;
            auto* row = new QHBoxLayout;
            row->setSpacing(6);
            auto* pin = new KitIconView(QStringLiteral("location"), 16);
            pin->setColor(kPin);
            row->addWidget(pin);
            // Five decimals are for reading, a step of roughly one metre of latitude. The link
            // below is made from the unrounded values.
            coordinatesLabel_ =
                new QLabel(QString::number(latitude, 'f', 5) + QStringLiteral(", ") +
                           QString::number(longitude, 'f', 5));
            coordinatesLabel_->setObjectName(QStringLiteral("CaptureCardCoordinates"));
            coordinatesLabel_->setFont(kaveloraMonospaceFont());
            coordinatesLabel_->setLayoutDirection(Qt::LeftToRight);
            row->addWidget(coordinatesLabel_);
            row->addStretch(1);
            mapLink_ = mapLinkFor(
                appSettings().mapServiceHost, latitude, longitude,
                in ? appTr(QStringLiteral("موقع الحضور"), QStringLiteral("Clock-in Location"))
                   : appTr(QStringLiteral("موقع الانصراف"), QStringLiteral("Clock-out Location")));
            mapButton_ = new KitButton(
                appTr(QStringLiteral("عرض على Mivoro"), QStringLiteral("View on Mivoro")),
                ButtonVariant::Text, QStringLiteral("open_in_new"));
            mapButton_->setObjectName(QStringLiteral("CaptureCardMap"));
            // The lambda holds its own copy of the link and copies it again for each click, so the
            // button can be used repeatedly and opening does not depend on the card's members.
            connect(mapButton_, &QAbstractButton::clicked, this,
                    [link = mapLink_] { openMap(link); });
            row->addWidget(mapButton_);
            details->addLayout(row);
        }
    }

    // Depends on the caller's flag alone, not on sync state or evidence. Without a clock-out
    // callback the strip still shows its message, just with no button.
    if (openSession) {
        auto* strip = new QFrame;
        // The style rule below selects by this name, so the two must match. A rule for plain
        // QFrame would also put the border around the label inside, because QLabel derives from
        // QFrame.
        strip->setObjectName(QStringLiteral("CaptureCardOpenSession"));
        // Gives "139, 92, 246", which fills both %1 places in the style; the alpha values 36 and
        // 89 are out of 255.
        const QString rgb = QStringLiteral("%1, %2, %3")
                                .arg(kViolet.red())
                                .arg(kViolet.green())
                                .arg(kViolet.blue());
        // 14 % fill and 35 % border of the violet.
        strip->setStyleSheet(QStringLiteral("QFrame#CaptureCardOpenSession { background: rgba(%1, "
                                            "36); border: 1px solid rgba(%1, 89); "
                                            "border-radius: 12px; }")
                                 .arg(rgb));
        auto* row = new QHBoxLayout(strip);
        row->setContentsMargins(10, 6, 10, 6);
        auto* icon = new KitIconView(QStringLiteral("hourglass"), 16);
        icon->setColor(kVioletText);
        row->addWidget(icon);
        auto* text = new QLabel(appTr(QStringLiteral("جلسة مفتوحة • تحتاج تسجيل انصراف"),
                                      QStringLiteral("Open session • Needs clock-out")));
        text->setWordWrap(true);
        QPalette palette = text->palette();
        palette.setColor(QPalette::WindowText, kVioletText);
        text->setPalette(palette);
        row->addWidget(text, 1);
        if (onClockOut) {
            clockOutButton_ =
                new KitButton(appTr(QStringLiteral("انصراف الآن"), QStringLiteral("Clock out")),
                              ButtonVariant::Filled, QStringLiteral("logout"));
            clockOutButton_->setObjectName(QStringLiteral("CaptureCardClockOut"));
            // Moved into the connection like onCancel, so the test above has to come first.
            connect(clockOutButton_, &QAbstractButton::clicked, this, std::move(onClockOut));
            row->addWidget(clockOutButton_);
        }
        openStrip_ = strip;
        details->addWidget(strip);
    }
    if (failed && onRetry_)
        setCursor(Qt::PointingHandCursor);
}

void CaptureOperationCard::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = statusColor();
    painter.setPen(QPen(KaveloraTheme::withOpacity(color, 0.40), 1));
    painter.setBrush(KaveloraTheme::withOpacity(color, 0.08));
    // A pen one pixel wide is centred on its path. Moving the path in by half a pixel puts the
    // whole line on the outermost pixels instead of letting the widget's edge clip half of it.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void CaptureOperationCard::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // The release must still be inside the card, so pressing and then dragging off it abandons the
    // retry. The status is tested again because the card receives releases in every state.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        operation_.status == AttendanceSyncStatus::failed && onRetry_) {
        // Runs a copy: the callback may lead to the card being destroyed, and onRetry_ with it,
        // while the function is still executing. For the same reason nothing after the call
        // touches a member.
        const auto retry = onRetry_;
        retry();
    }
}
