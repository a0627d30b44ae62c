/*
 * Draws the body of the attendance page from one LocalCaptureView snapshot. setView stores the
 * snapshot, shows, hides and enables the fixed widgets from it, then has retranslate fill in the
 * texts and rebuildCards replace the list of operations. Clicks travel the other way: buttons and
 * cards call the callbacks that came with the snapshot, and the owner answers by setting a new
 * one. The fixed widgets are built once in the constructor, while the cards are made anew for each
 * snapshot.
 */
#include "attendance/capture/local_capture_body.h"

#include "attendance/capture/capture_operation_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/linear_progress.h"
#include "l10n/app_tr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

const QColor kRed(0xEF, 0x44, 0x44);
const QColor kInfo(0x60, 0xA5, 0xFA);
const QColor kWarning(0xF5, 0x9E, 0x0B);

bool arabic() {
    return appLanguage() == QLatin1String("ar");
}

// Builds a tinted notice label from one accent colour. The style rule selects by object name, so
// it reaches this label alone, and the name must not contain a percent sign followed by a digit,
// since the chained arg calls would take it for a placeholder. Each colour placeholder occurs
// twice and is filled in both places: kInfo gives rgba(96, 165, 250, 36) for the fill and the same
// colour with alpha 89 for the border. Alpha counts to 255 here, so that is about 14% and 35%.
QLabel* strip(const QString& objectName, const QColor& accent) {
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setWordWrap(true);
    label->setContentsMargins(12, 10, 12, 10);
    label->setStyleSheet(QStringLiteral("QLabel#%1 { background: rgba(%2, %3, %4, 36); border: 1px "
                                        "solid rgba(%2, %3, %4, 89); border-radius: 12px; }")
                             .arg(objectName)
                             .arg(accent.red())
                             .arg(accent.green())
                             .arg(accent.blue()));
    return label;
}

// A stored row that this device cannot read: it can only be removed.
class UnreadableOperationCard : public QFrame {
public:
    // The row is read only during construction, to decide whether a delete button is offered; no
    // reference to it is kept. An empty onCancel also leaves the card without a button.
    UnreadableOperationCard(const DamagedOutboxRow& row, std::function<void()> onCancel) {
        setObjectName(QStringLiteral("UnreadableOperationCard"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 12, 14, 12);
        auto* text =
            new QLabel(appTr(QStringLiteral("تعذّرت قراءة هذه العملية على هذا الجهاز."),
                             QStringLiteral("This operation cannot be read on this device.")));
        text->setObjectName(QStringLiteral("UnreadableOperationText"));
        text->setWordWrap(true);
        layout->addWidget(text, 1);
        // Removable like any unconfirmed operation; never while an upload run holds it.
        if (onCancel && (row.status == AttendanceSyncStatus::pending ||
                         row.status == AttendanceSyncStatus::failed)) {
            auto* cancel = new GlassIconButton(
                QStringLiteral("delete"),
                appTr(QStringLiteral("إلغاء العملية"), QStringLiteral("Cancel operation")));
            cancel->setObjectName(QStringLiteral("CaptureCardCancel"));
            cancel->setIconColor(kRed);
            cancel->setFlat(true);
            cancel->setDiameter(32);
            cancel->setIconPixelSize(18);
            // The card is the connection's context object, so the callback is dropped together
            // with the card.
            connect(cancel, &QAbstractButton::clicked, this, std::move(onCancel));
            layout->addWidget(cancel);
        }
    }

protected:
    // Runs after the base class has painted and before the child widgets paint, so the text and
    // the button lie on top of the tint.
    void paintEvent(QPaintEvent* event) override {
        QFrame::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(KaveloraTheme::withOpacity(kRed, 0.40), 1));
        painter.setBrush(KaveloraTheme::withOpacity(kRed, 0.08));
        // A pen one unit wide is centred on its path. Moving the edges in by half a unit keeps the
        // whole stroke inside the widget: at a width of 200 the path runs from 0.5 to 199.5 and
        // the stroke covers 0 to 200.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    }
};

} // namespace

// The widgets are created without a parent and get this one when the column, which is installed on
// this widget, takes them in. The order of the addWidget calls is the order on screen.
LocalCaptureBody::LocalCaptureBody(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("LocalCaptureBody"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    intro_ = new QLabel;
    intro_->setObjectName(QStringLiteral("LocalCaptureIntro"));
    intro_->setWordWrap(true);
    column->addWidget(intro_);
    clockedInStrip_ = strip(QStringLiteral("LocalCaptureClockedIn"), kInfo);
    column->addWidget(clockedInStrip_);
    previousDayStrip_ = strip(QStringLiteral("LocalCapturePreviousDay"), kWarning);
    column->addWidget(previousDayStrip_);

    main_ = new KitButton(QString(), ButtonVariant::Filled, QStringLiteral("login"));
    main_->setObjectName(QStringLiteral("LocalCaptureMain"));
    // The callback is looked up in view_ at the moment of the click, so this one connection serves
    // every snapshot set later. The other buttons below work the same way.
    connect(main_, &QAbstractButton::clicked, this, [this] {
        if (view_.onMain)
            view_.onMain();
    });
    column->addWidget(main_);

    progress_ = new LinearProgress;
    progress_->setObjectName(QStringLiteral("LocalCaptureProgress"));
    column->addWidget(progress_);

    saved_ = new QLabel;
    saved_->setObjectName(QStringLiteral("LocalCaptureSaved"));
    saved_->setWordWrap(true);
    column->addWidget(saved_);

    error_ = new QLabel;
    error_->setObjectName(QStringLiteral("LocalCaptureError"));
    error_->setWordWrap(true);
    column->addWidget(error_);
    enroll_ = new KitButton(QString(), ButtonVariant::Tonal, QStringLiteral("smartphone"));
    enroll_->setObjectName(QStringLiteral("LocalCaptureEnroll"));
    connect(enroll_, &QAbstractButton::clicked, this, [this] {
        if (view_.onEnroll)
            view_.onEnroll();
    });
    column->addWidget(enroll_);

    retrySave_ = new KitButton(QString(), ButtonVariant::Filled);
    retrySave_->setObjectName(QStringLiteral("LocalCaptureRetrySave"));
    connect(retrySave_, &QAbstractButton::clicked, this, [this] {
        if (view_.onRetrySave)
            view_.onRetrySave();
    });
    column->addWidget(retrySave_);

    heading_ = new QLabel;
    heading_->setObjectName(QStringLiteral("LocalCaptureHeading"));
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    column->addWidget(heading_);

    retryUpload_ = new KitButton(QString(), ButtonVariant::Tonal, QStringLiteral("upload"));
    retryUpload_->setObjectName(QStringLiteral("LocalCaptureRetryUpload"));
    connect(retryUpload_, &QAbstractButton::clicked, this, [this] {
        if (view_.onRetryUpload)
            view_.onRetryUpload();
    });
    column->addWidget(retryUpload_);

    // The cards get a layout of their own, so rebuildCards can append to its end and they still
    // land above the closing stretch, which keeps the content at the top when there is room to
    // spare.
    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(10);
    column->addLayout(list_);
    column->addStretch(1);

    // Has to come last, because setView touches all the widgets made above. A default snapshot is
    // busy and not ready, so the body starts with the progress bar showing and the main button
    // disabled.
    setView({});
}

// Maps an error kind to its message; an unknown or empty kind gives an empty string. setView hides
// the label for an empty kind only, so a new kind needs a branch here, or the label appears
// without text.
QString LocalCaptureBody::errorText(const QString& kind) {
    if (kind == QLatin1String("device"))
        return appTr(QStringLiteral("اطلب اعتماد هذا الجهاز أولًا من صفحة إعداد الجهاز."),
                     QStringLiteral("Enroll this device first from device setup."));
    if (kind == QLatin1String("cancelled"))
        return appTr(QStringLiteral("أُلغي التسجيل قبل الحفظ. امسح الرمز مجددًا."),
                     QStringLiteral("Capture cancelled before saving. Scan again."));
    if (kind == QLatin1String("list"))
        return appTr(QStringLiteral("تعذّر تحديث قائمة العمليات. أعد التحديث."),
                     QStringLiteral("Could not refresh operations. Refresh again."));
    if (kind == QLatin1String("failure"))
        return appTr(QStringLiteral("تعذّر إكمال الحفظ. أعد المحاولة."),
                     QStringLiteral("Could not finish saving. Please retry."));
    return {};
}

void LocalCaptureBody::setView(LocalCaptureView view) {
    // Stored first, because retranslate and rebuildCards take no arguments and read view_.
    view_ = std::move(view);
    const LocalCaptureView& v = view_;
    // A capture may start only with an open workspace, no step running and no unsaved draft. The
    // recorder refuses a new capture while a draft is kept, so the button is disabled rather than
    // left to fail. rebuildCards applies the same condition to clocking out.
    const bool canCapture = v.ready && !v.busy && !v.hasDraft;

    clockedInStrip_->setVisible(v.clockedIn);
    previousDayStrip_->setVisible(v.previousDayOpen);
    // While clocked in, the main button only states the fact and is locked whatever canCapture
    // says; clocking out is offered on the card of the open session instead.
    if (v.clockedIn) {
        main_->setVariant(ButtonVariant::Outlined);
        main_->setIconName(QStringLiteral("lock"));
        main_->setEnabled(false);
    } else {
        main_->setVariant(ButtonVariant::Filled);
        main_->setIconName(QStringLiteral("login"));
        main_->setEnabled(canCapture);
    }
    progress_->setVisible(v.busy);
    saved_->setVisible(v.saved);
    error_->setVisible(!v.errorKind.isEmpty());
    // Read from the theme at each snapshot, so the label picks up a changed error colour the next
    // time setView runs.
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, themeFor(this).error);
    error_->setPalette(palette);
    enroll_->setVisible(v.errorKind == QLatin1String("device"));
    retrySave_->setVisible(v.hasDraft);
    retrySave_->setEnabled(!v.busy);
    retryUpload_->setVisible(v.anyFailed);
    retryUpload_->setEnabled(!v.busy);
    retranslate();
    rebuildCards();
}

// Sets texts only and reads the stored snapshot, so it can be called by itself after a language
// change without altering what is visible or enabled. The cards are not touched here.
void LocalCaptureBody::retranslate() {
    const LocalCaptureView& v = view_;
    intro_->setText(arabic()
                        ? QStringLiteral("احفظ حضورك وانصرافك على الجهاز. الاعتماد النهائي بعد "
                                         "الرفع والمراجعة.")
                        : QStringLiteral("Save attendance on this device. Final approval "
                                         "follows upload and review."));
    clockedInStrip_->setText(
        appTr(QStringLiteral("أنت مسجل حضور حالياً — يرجى تسجيل الانصراف عند انتهاء دوامك."),
              QStringLiteral("You are currently clocked in — please clock out when your shift "
                             "ends.")));
    previousDayStrip_->setText(
        appTr(QStringLiteral("ما زال انصراف يومك السابق غير مسجل. يمكنك بدء حضور اليوم الجديد بعد "
                             "تأكيد ذلك ثلاث مرات؛ سيغلق السيرفر الوردية السابقة عند انتهاء "
                             "وقتها."),
              QStringLiteral("Your previous shift has no clock-out. Confirm three times to start "
                             "today; the server will close the previous shift at its scheduled "
                             "end.")));
    // Tested in the same order as in setView: if both flags were set, the clocked-in text would go
    // with the locked button.
    if (v.clockedIn)
        main_->setText(appTr(QStringLiteral("تم تسجيل الحضور"), QStringLiteral("Clocked in")));
    else if (v.previousDayOpen)
        main_->setText(appTr(QStringLiteral("تسجيل حضور اليوم الجديد"),
                             QStringLiteral("Clock in for the new day")));
    else
        main_->setText(appTr(QStringLiteral("تسجيل حضور"), QStringLiteral("Clock in")));
    saved_->setText(appTr(QStringLiteral("تم الحفظ على هذا الجهاز. بانتظار الرفع والمراجعة."),
                          QStringLiteral("Saved on this device. Awaiting upload and review.")));
    error_->setText(errorText(v.errorKind));
    enroll_->setText(
        appTr(QStringLiteral("اعتماد جهازي الآن"), QStringLiteral("Enroll device now")));
    retrySave_->setText(appTr(QStringLiteral("إعادة حفظ نفس العملية"),
                              QStringLiteral("Retry saving this operation")));
    heading_->setText(
        appTr(QStringLiteral("آخر العمليات المحفوظة"), QStringLiteral("Recent saved operations")));
    retryUpload_->setText(
        appTr(QStringLiteral("إعادة الرفع الآن"), QStringLiteral("Retry upload now")));
}

void LocalCaptureBody::rebuildCards() {
    // The cards being replaced may be the senders of the click that led here: they go later.
    const auto retire = [this](QWidget* widget) {
        list_->removeWidget(widget);
        // Deletion waits for the event loop. Without the hide, a card already taken out of the
        // layout would stay painted at its old place among the new ones.
        widget->hide();
        widget->deleteLater();
    };
    for (CaptureOperationCard* card : std::as_const(cards_))
        retire(card);
    for (QWidget* card : std::as_const(unreadable_))
        retire(card);
    // Emptied at once, so cards() and unreadableCards() do not hand out widgets that are waiting
    // to be deleted.
    cards_.clear();
    unreadable_.clear();

    const LocalCaptureView& v = view_;
    const bool canCapture = v.ready && !v.busy && !v.hasDraft;
    // The list runs from newest to oldest, so this turns true once a row other than "in" has been
    // passed. For in, out, in with clockedIn set, the first row is the open session; the last one
    // is not, because the "out" above it ended it.
    bool newerOut = false;
    for (const AttendanceOperation& op : v.operations) {
        const bool in = op.action == QLatin1String("in");
        const bool openSession = v.clockedIn && in && !newerOut;
        if (!in)
            newerOut = true;
        // An empty function tells the card that the action is not available. An open session still
        // gets its flag while a step is running, but no clock-out callback until canCapture holds
        // again.
        std::function<void()> clockOut;
        if (openSession && canCapture)
            clockOut = v.onClockOut;
        std::function<void()> retry;
        if (op.status == AttendanceSyncStatus::failed)
            retry = v.onRetryOperation;
        // The lambda copies the callback and the id, because op refers into view_, which the next
        // setView replaces while this card may still exist.
        std::function<void()> cancel;
        // An operation being uploaded may already count at the service: no cancel for it.
        if (v.onCancel && (op.status == AttendanceSyncStatus::pending ||
                           op.status == AttendanceSyncStatus::failed))
            cancel = [onCancel = v.onCancel, id = op.id] { onCancel(id); };
        auto* card = new CaptureOperationCard(op, openSession, std::move(clockOut),
                                              std::move(retry), std::move(cancel));
        list_->addWidget(card);
        card->show(); // at once, not after the layout's queued show
        cards_ << card;
    }
    for (const DamagedOutboxRow& row : v.damaged) {
        // The status is not tested here, because the card's constructor does that before it adds
        // the button.
        std::function<void()> cancel;
        if (v.onCancel)
            cancel = [onCancel = v.onCancel, id = row.id] { onCancel(id); };
        auto* card = new UnreadableOperationCard(row, std::move(cancel));
        list_->addWidget(card);
        card->show();
        unreadable_ << card;
    }
}
