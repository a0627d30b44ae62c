/*
 * Builds the widgets for one shift on the team board from a finished record. The constructor lays
 * out header, times, punches, pending requests and actions in one pass; the accessors then read
 * back the widgets it kept, some of which stay null when their condition fails. The status colour
 * is worked out once and shared by avatar and pill. Clicks leave through the callbacks in Actions,
 * and the pending boxes wrap onReview into an approve and a reject function. Apart from the value
 * being cut to the available width, shown data does not change after construction, so new data
 * needs a new card.
 */
#include "attendance/team/team_attendance_card.h"

#include "approvals/approval_attendance_card.h"
#include "design_system/elided_label.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "design_system/time_format.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

// Read while a card is built and passed to the time formatters, so a card keeps the language it
// was built in.
bool arabic() {
    return appLanguage() == QLatin1String("ar");
}

// Plain text is forced because names, reasons and labels come from the service: markup in them is
// shown as typed instead of being rendered. An empty role leaves the label without the kitRole
// property.
QLabel* textLabel(QWidget* parent, const QString& role = {}) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    if (!role.isEmpty())
        label->setProperty("kitRole", role);
    alignToReading(label);
    return label;
}

// The round avatar: the initial in the status colour on a tint of it.
class InitialAvatar : public QLabel {
public:
    // The size is fixed at 40 px so that drawing an ellipse over the whole rect gives a circle.
    // The colour serves both the letter and, thinned by opacity, the disc behind it.
    InitialAvatar(const QString& text, const QColor& color, QWidget* parent)
        : QLabel(text, parent)
        , color_(color) {
        setFixedSize(40, 40);
        setAlignment(Qt::AlignCenter);
        QFont bold = font();
        bold.setBold(true);
        bold.setPixelSize(17);
        setFont(bold);
        setTextColor(this, color);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(KaveloraTheme::withOpacity(color_, themeFor(this).dark() ? 0.24 : 0.14));
        painter.drawEllipse(rect());
        // The painter must be closed before the base class paints, since a widget takes one active
        // painter at a time. The letter is drawn second and so lies on top of the disc.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    QColor color_;
};

} // namespace

// Keeps the full texts next to the labels, so value() returns the whole value even while the
// screen shows a cut one. Without a colour the value stays in the label's normal text colour.
PunchCell::PunchCell(const QString& label, const QString& value, std::optional<QColor> color,
                     QWidget* parent)
    : QWidget(parent)
    , labelText_(label)
    , valueText_(value)
    , color_(color) {
    setObjectName(QStringLiteral("PunchCell"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    label_ = textLabel(this, QStringLiteral("caption"));
    label_->setText(label);
    row->addWidget(label_);
    value_ = textLabel(this);
    QFont bold = value_->font();
    bold.setBold(true);
    value_->setFont(bold);
    value_->setMinimumWidth(0);
    // With the Ignored policy the value takes the room left over and its text length does not push
    // the row wider. Otherwise the cut text would feed its own width back into the layout that
    // decides the cut.
    value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (color_)
        setTextColor(value_, *color_);
    row->addWidget(value_, 1);
    // A first cut before the layout has placed the label; resizeEvent repeats it with the real
    // width.
    elide();
}

void PunchCell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elide();
}

// Cuts from valueText_ and not from the text on screen, so a cell that grows again gets its lost
// letters back. A width of zero counts as 200 px, which avoids reducing the value to a bare
// ellipsis.
void PunchCell::elide() {
    const int room = value_->width() > 0 ? value_->width() : 200;
    value_->setText(value_->fontMetrics().elidedText(valueText_, Qt::ElideRight, room));
}

// Takes one of two shapes for good. With the right to review it holds an approval card that
// receives busy and both callbacks; without it, an icon and a text line, and busy and the
// callbacks are not used.
InlinePendingRequestBox::InlinePendingRequestBox(
    ApprovalAttendanceItem item, bool canReview, bool busy,
    std::function<void(qint64 id)> onApprove,
    std::function<void(qint64 id, std::optional<QString>)> onReject, QWidget* parent)
    : QWidget(parent)
    , item_(std::move(item)) {
    setObjectName(QStringLiteral("InlinePendingRequestBox"));
    auto* row = new QHBoxLayout(this);
    if (canReview) {
        row->setContentsMargins(0, 0, 0, 0);
        card_ = new ApprovalAttendanceCard(item_, busy, std::move(onApprove), std::move(onReject),
                                           this);
        row->addWidget(card_);
        // Leaving here keeps text_ null. Exactly one of card_ and text_ is set, and text() and
        // paintEvent tell the two shapes apart by that.
        return;
    }
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto* icon = new KitIconView(QStringLiteral("hourglass"), 18, this);
    icon->setColor(TeamAttendanceCard::kAmber);
    row->addWidget(icon, 0, Qt::AlignTop);
    text_ = textLabel(this);
    text_->setWordWrap(true);
    text_->setText(item_.kindLabel + QStringLiteral(": ") + item_.reason);
    row->addWidget(text_, 1);
}

QString InlinePendingRequestBox::text() const {
    return text_ ? text_->text() : QString();
}

void InlinePendingRequestBox::paintEvent(QPaintEvent* event) {
    // The amber frame is drawn just for the shape without an approval card. Moving the edges in by
    // half a pixel centres the 1 px line on whole pixels, so it stays sharp and inside the widget.
    if (!card_) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor amber = TeamAttendanceCard::kAmber;
        painter.setPen(QPen(KaveloraTheme::withOpacity(amber, 0.35), 1));
        painter.setBrush(KaveloraTheme::withOpacity(amber, 0.12));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
    QWidget::paintEvent(event);
}

// A pending request outranks the status key: a shift with key "absent" and an open request is
// amber, not red. An empty or unknown key falls through to violet.
QColor TeamAttendanceCard::statusColor(const TeamAttendanceShift& shift) {
    if (shift.hasPendingRequest)
        return kAmber;
    const QString& key = shift.statusKey;
    if (key == QLatin1String("review") || key == QLatin1String("late") ||
        key == QLatin1String("incomplete"))
        return kAmber;
    if (key == QLatin1String("present"))
        return kGreen;
    if (key == QLatin1String("completed"))
        return kIndigo;
    if (key == QLatin1String("absent"))
        return kRed;
    if (key == QLatin1String("excused"))
        return kBlue;
    if (key == QLatin1String("cancelled"))
        return kGrey;
    return kViolet;
}

QString TeamAttendanceCard::initial(const QString& userName) {
    const QString name = userName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("؟");
    // A grapheme can span several code units: "e" followed by a combining accent ends at 2, so the
    // accent stays with its letter. Taking one QChar would also split a surrogate pair. If no
    // boundary is found, the result is -1 and one unit is taken.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

// A job title of blanks counts as missing and gives way to the role label; when that is empty too,
// the line holds the branch alone. Each part is isolated on its own, so that Arabic and Latin
// parts do not reorder each other.
QString TeamAttendanceCard::detailLine(const TeamAttendanceShift& shift) {
    QStringList parts;
    if (shift.jobTitle && !shift.jobTitle->trimmed().isEmpty())
        parts << isolatedRun(*shift.jobTitle);
    else if (!shift.userRoleLabel.isEmpty())
        parts << isolatedRun(shift.userRoleLabel);
    parts << isolatedRun(shift.branchName);
    return joinedLine(parts);
}

// The shift is moved into shift_ before the body runs, so the body must read shift_; the parameter
// is already emptied. The member pointers that depend on a condition start as null and stay so
// when their widget is not built.
TeamAttendanceCard::TeamAttendanceCard(TeamAttendanceShift shift,
                                       TeamAttendancePermissions permissions, bool busy,
                                       Actions actions, QWidget* parent)
    : QWidget(parent)
    , shift_(std::move(shift)) {
    setObjectName(QStringLiteral("TeamAttendanceCard"));
    const bool ar = arabic();
    const QColor color = statusColor(shift_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(this);
    card->setRadius(20);
    card->setPadding(14);
    outer->addWidget(card);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(10);

    // Header: avatar, name and detail line, status pill.
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    initial_ = new InitialAvatar(initial(shift_.userName), color, card);
    initial_->setObjectName(QStringLiteral("TeamCardInitial"));
    head->addWidget(initial_, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    // One line, ending in an ellipsis where the name does not fit.
    auto* name = new ElidedLabel(shift_.userName, card);
    name->setProperty("kitRole", QStringLiteral("heading"));
    alignToReading(name);
    name->setObjectName(QStringLiteral("TeamCardName"));
    // The name takes the width left beside the badge and is cut there, so a long name does not
    // widen the card. The tooltip carries it in full.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    name->setToolTip(shift_.userName);
    nameRow->addWidget(name, 1);
    if (shift_.isExtra) {
        auto* extra =
            new StatusPill(appTr(QStringLiteral("إضافي / غير مجدول"), QStringLiteral("Extra")),
                           QColor(0xA7, 0x8B, 0xFA), {}, card);
        extra->setObjectName(QStringLiteral("TeamCardExtra"));
        extra->setCompact(true);
        extra->setOpacities(0.16, 0.0);
        extra_ = extra;
        nameRow->addWidget(extra);
    }
    names->addLayout(nameRow);
    detail_ = textLabel(card, QStringLiteral("caption"));
    detail_->setObjectName(QStringLiteral("TeamCardDetail"));
    detail_->setWordWrap(true);
    detail_->setText(detailLine(shift_));
    names->addWidget(detail_);
    head->addLayout(names, 1);
    pill_ = new StatusPill(shift_.status, color, {}, card);
    pill_->setObjectName(QStringLiteral("TeamCardStatus"));
    pill_->setOpacities(themeFor(this).dark() ? 0.24 : 0.14, 0.35);
    // An empty status hides the pill but it still exists, so statusPill() has an object to return
    // for such a shift.
    pill_->setVisible(!shift_.status.isEmpty());
    head->addWidget(pill_, 0, Qt::AlignTop);
    column->addLayout(head);

    // The planned times and the punches.
    auto* box = new GlassCard(card, GlassSurface::Clear);
    box->setRadius(14);
    box->setPadding(10);
    QVBoxLayout* times = box->contentLayout();
    times->setSpacing(8);
    auto* planned = new QHBoxLayout;
    planned->setSpacing(6);
    auto* clock = new KitIconView(QStringLiteral("clock"), 16, box);
    planned->addWidget(clock);
    // Isolated by its first strong letter: "06:00 ص – 02:00 م" reads right to left in Arabic,
    // "06:00 AM – 02:00 PM" left to right inside the Urdu line.
    QString range = isolatedRun(formatTimeRange12(shift_.startsAt.value_or(QString()),
                                                  shift_.endsAt.value_or(QString()), ar));
    // With no planned times to show, the line falls back to the work date, kept left to right so
    // that its digits and dashes hold their order in an Arabic line.
    if (range.isEmpty())
        range = leftToRightRun(shift_.workDate);
    shiftRow_ = textLabel(box);
    shiftRow_->setObjectName(QStringLiteral("TeamCardShift"));
    shiftRow_->setText(appTr(QStringLiteral("الوردية:"), QStringLiteral("Shift:")) +
                       QStringLiteral(" ") + range);
    planned->addWidget(shiftRow_, 1);
    // Zero minutes leave lateness_ null, which latenessText() turns into an empty string.
    if (shift_.lateMinutes > 0) {
        lateness_ = textLabel(box);
        lateness_->setObjectName(QStringLiteral("TeamCardLateness"));
        QFont bold = lateness_->font();
        bold.setBold(true);
        lateness_->setFont(bold);
        setTextColor(lateness_, kAmber);
        lateness_->setText(leftToRightRun(QString::number(shift_.lateMinutes)) +
                           QStringLiteral(" ") +
                           appTr(QStringLiteral("د تأخير"), QStringLiteral("m late")));
        planned->addWidget(lateness_);
    }
    times->addLayout(planned);

    // The two cells are read as a pair. No punch gives two dashes; a check-in alone gives its time
    // and "On duty"; a check-out alone gives "No check-in" and its time; both give two times.
    // Amber marks the half that is missing while the other exists.
    QString inValue = QStringLiteral("—");
    std::optional<QColor> inColor;
    if (shift_.clockIn) {
        inValue = formatTime12(*shift_.clockIn, ar);
        inColor = kGreen;
    } else if (shift_.clockOut) {
        inValue = appTr(QStringLiteral("لم يسجل حضور"), QStringLiteral("No check-in"));
        inColor = kAmber;
    }
    QString outValue = QStringLiteral("—");
    std::optional<QColor> outColor;
    if (shift_.clockOut) {
        outValue = formatTime12(*shift_.clockOut, ar);
        outColor = kIndigo;
    } else if (shift_.clockIn) {
        outValue = appTr(QStringLiteral("على رأس العمل"), QStringLiteral("On duty"));
        outColor = kAmber;
    }
    auto* punches = new QHBoxLayout;
    punches->setSpacing(12);
    in_ = new PunchCell(appTr(QStringLiteral("الحضور:"), QStringLiteral("In:")), inValue, inColor,
                        box);
    in_->setObjectName(QStringLiteral("TeamCardIn"));
    out_ = new PunchCell(appTr(QStringLiteral("الانصراف:"), QStringLiteral("Out:")), outValue,
                         outColor, box);
    out_->setObjectName(QStringLiteral("TeamCardOut"));
    punches->addWidget(in_, 1);
    punches->addWidget(out_, 1);
    times->addLayout(punches);
    column->addWidget(box);

    // Requests of the shift that wait for a decision.
    for (const ApprovalAttendanceItem& item : shift_.pendingRequests) {
        // The callback is copied into both lambdas because actions is a constructor parameter and
        // is gone by the time a button is pressed. An unset callback makes the press do nothing.
        const auto review = actions.onReview;
        auto* pending = new InlinePendingRequestBox(
            item, permissions.canReview, busy,
            [review](qint64 id) {
                if (review)
                    review(id, QStringLiteral("approve"), std::nullopt);
            },
            [review](qint64 id, std::optional<QString> note) {
                if (review)
                    review(id, QStringLiteral("reject"), std::move(note));
            },
            card);
        boxes_.append(pending);
        column->addWidget(pending);
    }

    // The actions the permissions allow.
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // One punch is enough to count, so a lone check-out also turns the manual button into "Edit
    // Punch" and rules out cancelling.
    const bool punched = shift_.hasPunch();
    if (permissions.canManual && shift_.state != QLatin1String("cancelled")) {
        manual_ =
            punched
                ? new KitButton(appTr(QStringLiteral("تعديل الحضور"), QStringLiteral("Edit Punch")),
                                ButtonVariant::Tonal, QStringLiteral("edit"), card)
                : new KitButton(
                      appTr(QStringLiteral("تسجيل حضور يدوي"), QStringLiteral("Record Punch")),
                      ButtonVariant::Tonal, QStringLiteral("add"), card);
        manual_->setObjectName(QStringLiteral("TeamCardManual"));
        manual_->setEnabled(!busy);
        connect(manual_, &QPushButton::clicked, this, [onManual = actions.onManualPunch] {
            if (onManual)
                onManual();
        });
        row->addWidget(manual_);
    }
    // Cancelling is offered for a planned shift nobody has started: state "scheduled", no punch at
    // either end and not an extra one. A single check-in removes the button, whatever the
    // permissions say.
    if (permissions.canCancel && !punched && shift_.state == QLatin1String("scheduled") &&
        !shift_.isExtra) {
        cancel_ =
            new KitButton(appTr(QStringLiteral("إلغاء الوردية"), QStringLiteral("Cancel Shift")),
                          ButtonVariant::Outlined, QStringLiteral("cancel"), card);
        cancel_->setObjectName(QStringLiteral("TeamCardCancel"));
        cancel_->setDanger(true);
        cancel_->setEnabled(!busy);
        connect(cancel_, &QPushButton::clicked, this, [onCancel = actions.onCancelShift] {
            if (onCancel)
                onCancel();
        });
        row->addWidget(cancel_);
    }
    row->addStretch(1);
    // The callback is tested here, before the button exists, so the click handler may call it
    // without another test. The button stays usable while the board is busy, as opening a profile
    // decides nothing.
    if (permissions.canViewStaff && actions.onOpenProfile) {
        profile_ = new GlassIconButton(
            QStringLiteral("person"),
            appTr(QStringLiteral("ملف الموظف"), QStringLiteral("Employee Profile")), card);
        profile_->setObjectName(QStringLiteral("TeamCardProfile"));
        connect(profile_, &QAbstractButton::clicked, this,
                [onOpen = actions.onOpenProfile] { onOpen(); });
        row->addWidget(profile_);
    }
    // The row gets its owner from addLayout. When no button was made it would add an empty line
    // with its spacing, and having no owner yet it must be deleted here along with its stretch.
    if (manual_ || cancel_ || profile_)
        column->addLayout(row);
    else
        delete row;
}

QString TeamAttendanceCard::initialText() const {
    return initial_->text();
}
QString TeamAttendanceCard::detailText() const {
    return detail_->text();
}
QString TeamAttendanceCard::shiftLine() const {
    return shiftRow_->text();
}
QString TeamAttendanceCard::latenessText() const {
    return lateness_ ? lateness_->text() : QString();
}
