/*
 * Flattens two request lists into the keyed rows of one list view and carries out approve and
 * reject decisions on the pending ones. The constructor and setRequests store the lists,
 * showRequests turns them into rows, and the list view then calls fillCard to build or refresh
 * each request card. A button press goes through handleReview to a coroutine that asks for a note,
 * awaits the matching operation and reports a failure. The set reviewing_ holds the keys of
 * decisions in progress; it outlives row rebuilds, so showRequests copies it into new rows and
 * setReviewing changes set and row together.
 */
#include "staff/staff_requests_tab.h"

#include "design_system/glass_card.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "design_system/text_input_dialog.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The match is exact and case-sensitive; "pending" and any status not named here come out amber.
QColor statusColour(const QString& status) {
    if (status == QLatin1String("approved"))
        return QColor::fromRgba(KitColors::green);
    if (status == QLatin1String("rejected"))
        return QColor::fromRgba(KitColors::red);
    return QColor::fromRgba(KitColors::amber);
}

// The list creates headings with empty text and sets the title at bind time, so one label can
// serve different heading rows.
QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("StaffRequestsHeading"));
    label->setProperty("kitRole", QStringLiteral("title"));
    alignToReading(label);
    return label;
}

} // namespace

// Either operation may be left empty; handleReviewOf checks for that before calling. The model and
// the list have to exist before the closing showRequests call, which uses both.
StaffRequestsTab::StaffRequestsTab(QList<StaffRequestItem> requests,
                                   QList<StaffProfileRequestItem> profileRequests,
                                   ReviewOperation reviewRequest, ReviewOperation reviewProfile,
                                   QWidget* parent)
    : QWidget(parent)
    , requests_(std::move(requests))
    , profileRequests_(std::move(profileRequests))
    , reviewRequest_(std::move(reviewRequest))
    , reviewProfile_(std::move(reviewProfile)) {
    setObjectName(QStringLiteral("StaffRequestsTab"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    // No requests: the notice in the middle of the tab, in place of the list.
    empty_ = new QWidget(this);
    auto* column = new QVBoxLayout(empty_);
    // The layout's default margins, read before anything changes them, are given to the list below
    // as well, so the notice and the cards share the same inset.
    const QMargins margins = column->contentsMargins();
    column->addStretch(1);
    auto* icon = new KitIconView(QStringLiteral("inbox"), 56, empty_);
    icon->setColor(KaveloraTheme::withOpacity(themeFor(this).onSurfaceMuted, 0.4));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* empty = new QLabel(appTr(QStringLiteral("لا توجد طلبات مسجلة للموظف."),
                                   QStringLiteral("No employee requests found.")),
                             empty_);
    empty->setObjectName(QStringLiteral("StaffRequestsEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setProperty("kitRole", QStringLiteral("muted"));
    column->addWidget(empty);
    // With the stretch of 1 above, spare height is split one to two: of 300 spare pixels, 100 go
    // above the notice and 200 below.
    column->addStretch(2);
    outer->addWidget(empty_);

    // The key identifies a row across rebuilds; setReviewing finds its row by it, so keys must be
    // unique within the list.
    rows_ = new KitRecordModel<StaffRequestRow>([](const StaffRequestRow& row) { return row.key; },
                                                this);
    list_ = new KitListView(this);
    list_->setObjectName(QStringLiteral("StaffRequestsList"));
    list_->setContentMargins(margins);
    list_->setSpacing(10);
    // The number returned picks the create and bind pair below by position: 0 for headings, 1 for
    // request cards. Reordering the pairs without changing this would hand a bind function the
    // wrong kind of widget.
    list_->setCardKinds([this](const QModelIndex& index) { return rows_->at(index.row()).heading ? 0 : 1; },
                        {
                            {[](QWidget* parent) { return heading(QString(), parent); },
                             [this](QWidget* card, const QModelIndex& index) {
                                 const StaffRequestRow& row = rows_->at(index.row());
                                 // The cast holds because this kind's create function returns the
                                 // QLabel made by heading().
                                 auto* label = static_cast<QLabel*>(card);
                                 label->setText(row.title);
                                 label->setContentsMargins(0, row.spaced ? 16 : 0, 0, 0);
                             }},
                            {[](QWidget* parent) {
                                 // The holder is only a frame without margins. fillCard puts the
                                 // real card inside it and can replace that card while the list
                                 // keeps the same holder.
                                 auto* holder = new QWidget(parent);
                                 auto* layout = new QVBoxLayout(holder);
                                 layout->setContentsMargins(0, 0, 0, 0);
                                 return holder;
                             },
                             [this](QWidget* holder, const QModelIndex& index) {
                                 fillCard(holder, rows_->at(index.row()));
                             }},
                        });
    list_->setModel(rows_);
    outer->addWidget(list_);
    showRequests();
}

void StaffRequestsTab::setRequests(QList<StaffRequestItem> requests,
                                   QList<StaffProfileRequestItem> profileRequests) {
    // Both lists are replaced before the rows are rebuilt, so the rows never mix old and new data.
    // reviewing_ is left alone, since a decision may still be running during a reload.
    requests_ = std::move(requests);
    profileRequests_ = std::move(profileRequests);
    showRequests();
}

void StaffRequestsTab::showRequests() {
    // The rows are replaced in place, so the list keeps its scroll position; a decision that
    // runs keeps its card's buttons off.
    const bool none = requests_.isEmpty() && profileRequests_.isEmpty();
    // Exactly one of the notice and the list is visible; a single request of either kind is enough
    // to show the list.
    empty_->setVisible(none);
    list_->setVisible(!none);
    QVector<StaffRequestRow> rows;
    const auto add = [&](qint64 id, QString title, QString subtitle, QString status,
                         bool attendanceRequest) {
        StaffRequestRow row;
        // The two lists number their requests separately, so the same id can occur in both. keyOf
        // keeps a shift request's id and maps a profile request's to -id - 1: id 7 gives 7 ("q7")
        // and -8 ("q-8"), and id 0 gives 0 and -1. The two ranges stay apart as long as ids are
        // not negative.
        const qint64 key = keyOf(id, attendanceRequest);
        row.key = rowKey(key);
        row.id = id;
        row.attendanceRequest = attendanceRequest;
        row.title = std::move(title);
        row.subtitle = std::move(subtitle);
        row.status = std::move(status);
        // Taken from the set rather than from the old row; otherwise a reload during a decision
        // would turn the card's buttons on again.
        row.reviewing = reviewing_.contains(key);
        rows.append(std::move(row));
    };
    if (!requests_.isEmpty()) {
        StaffRequestRow head;
        // Heading keys start with "h" and request keys with "q", so they cannot collide.
        head.key = QStringLiteral("h1");
        head.heading = true;
        head.title =
            appTr(QStringLiteral("طلبات الورديات والإجازات"), QStringLiteral("Shift Requests"));
        rows.append(head);
        for (const StaffRequestItem& request : requests_)
            add(request.id, request.kind, request.reason, request.status, true);
    }
    if (!profileRequests_.isEmpty()) {
        StaffRequestRow head;
        head.key = QStringLiteral("h2");
        head.heading = true;
        // The extra gap is only for separating the groups; when this heading comes first in the
        // list it gets none.
        head.spaced = !requests_.isEmpty();
        head.title =
            appTr(QStringLiteral("طلبات تعديل البيانات"), QStringLiteral("Profile Requests"));
        rows.append(head);
        for (const StaffProfileRequestItem& request : profileRequests_) {
            // Only a missing job title falls back to the generic text; one that is present but
            // empty is used as it is.
            const QString title = request.job_title ? *request.job_title
                                                    : appTr(QStringLiteral("تعديل الملف"),
                                                            QStringLiteral("Profile Edit"));
            // The phone number wins over the review note. With neither, the subtitle is empty and
            // fillCard leaves its label out.
            const QString subtitle =
                request.phone ? leftToRightRun(*request.phone) : request.review_note.value_or(QString());
            add(request.id, title, subtitle, request.status, false);
        }
    }
    rows_->setRecords(std::move(rows));
}

// Binds a row to a holder that may be new, may already show this row, or may still show another
// one. The properties shownKey and shownText record what the present card was built from; if they
// match, only the buttons' state is updated, otherwise the card is built anew.
void StaffRequestsTab::fillCard(QWidget* holder, const StaffRequestRow& shown) {
    // Null on the first bind, when the holder is still empty.
    auto* before = holder->findChild<GlassCard*>(QString(), Qt::FindDirectChildrenOnly);
    // Only the decision's state changed: the card stays, so its buttons keep the focus.
    if (before && holder->property("shownKey").toString() == shown.key &&
        holder->property("shownText").toStringList() ==
            QStringList{shown.title, shown.subtitle, shown.status}) {
        // A card that is not pending has no buttons, so the loop does nothing there. This path
        // also matters during a click: setReviewing rebinds the card at once, and rebuilding it
        // would delete the button whose signal is still being handled.
        for (auto* button : before->findChildren<KitButton*>())
            button->setEnabled(!shown.reviewing);
        return;
    }
    // Deleted at once rather than later, so that the direct-child lookups here and in card() find
    // a single card. Deleting null does nothing, and a deleted widget leaves its layout by itself.
    delete before;
    holder->setProperty("shownKey", shown.key);
    holder->setProperty("shownText", QStringList{shown.title, shown.subtitle, shown.status});
    // The id and the kind are copied because the button handlers capture them and run long after
    // `shown`, a reference to a model row, may have gone. The text references below are used only
    // during this call.
    const qint64 id = shown.id;
    const bool attendanceRequest = shown.attendanceRequest;
    const QString& title = shown.title;
    const QString& subtitle = shown.subtitle;
    const QString& status = shown.status;
    auto* card = new GlassCard(holder);
    card->setObjectName(QStringLiteral("StaffRequestCard"));
    QVBoxLayout* rows = card->contentLayout();
    auto* row = new QHBoxLayout;
    auto* texts = new QVBoxLayout;
    auto* titleLabel = new QLabel(title, card);
    titleLabel->setObjectName(QStringLiteral("StaffRequestTitle"));
    // Request text is shown literally, so anything in it that looks like markup is not
    // interpreted.
    titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    titleLabel->setFont(bold);
    alignToReading(titleLabel);
    texts->addWidget(titleLabel);
    if (!subtitle.isEmpty()) {
        auto* sub = new QLabel(subtitle, card);
        sub->setObjectName(QStringLiteral("StaffRequestSubtitle"));
        sub->setTextFormat(Qt::PlainText);
        sub->setWordWrap(true);
        sub->setProperty("kitRole", QStringLiteral("caption"));
        alignToReading(sub);
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    // Decides both the tag and the buttons. A pending request gets a translated tag and two
    // buttons; any other status is shown as its raw text, without buttons.
    const bool pending = status == QLatin1String("pending");
    const QColor colour = statusColour(status);
    auto* tag = new QLabel(
        pending ? appTr(QStringLiteral("قيد المراجعة"), QStringLiteral("Pending")) : status, card);
    tag->setObjectName(QStringLiteral("StaffRequestTag"));
    tag->setTextFormat(Qt::PlainText);
    tag->setFont(bold);
    tag->setProperty("tagColour", colour);
    // The background is the text colour at alpha 38 of 255, about 15 percent. The first argument
    // is a name such as "#rrggbb", which holds no percent sign, so the later arg calls fill only
    // their own places.
    tag->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(%2, %3, %4, 38);"
                                      " border-radius: 8px; padding: 2px 8px; }")
                           .arg(colour.name())
                           .arg(colour.red())
                           .arg(colour.green())
                           .arg(colour.blue()));
    row->addWidget(tag, 0, Qt::AlignTop);
    rows->addLayout(row);
    if (pending) {
        rows->addWidget(new GlassDivider(card));
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* reject = new KitButton(appTr(QStringLiteral("رفض"), QStringLiteral("Reject")),
                                     ButtonVariant::Outlined, {}, card);
        reject->setObjectName(QStringLiteral("StaffRequestReject"));
        reject->setDanger(true);
        auto* approve = new KitButton(appTr(QStringLiteral("اعتماد"), QStringLiteral("Approve")),
                                      ButtonVariant::Filled, {}, card);
        approve->setObjectName(QStringLiteral("StaffRequestApprove"));
        // The handlers check this guarded pointer before starting a review, and using the tab as
        // the connection's context ends the connections when it is destroyed.
        const QPointer<StaffRequestsTab> self(this);
        connect(reject, &QPushButton::clicked, this, [self, id, attendanceRequest] {
            if (self)
                fireAndForget(self->handleReview(id, attendanceRequest, QStringLiteral("reject")),
                              "StaffRequestsTab", "reject");
        });
        connect(approve, &QPushButton::clicked, this, [self, id, attendanceRequest] {
            if (self)
                fireAndForget(self->handleReview(id, attendanceRequest, QStringLiteral("approve")),
                              "StaffRequestsTab", "approve");
        });
        buttons->addWidget(reject);
        buttons->addWidget(approve);
        rows->addLayout(buttons);
        // A card can be built while its decision is already running, for instance when a reload
        // changes its text, so the new buttons must start in the right state.
        approve->setEnabled(!shown.reviewing);
        reject->setEnabled(!shown.reviewing);
    }
    // Relies on the layout that the list's create function gave the holder.
    holder->layout()->addWidget(card);
}


// Collects the group headings alone, in row order: two texts when both groups have requests, none
// when the tab is empty.
QStringList StaffRequestsTab::headings() const {
    QStringList texts;
    for (const StaffRequestRow& row : rows_->records())
        if (row.heading)
            texts.append(row.title);
    return texts;
}

// Looks the card up through the list by row key, and gives null when the list returns no holder
// for it.
QWidget* StaffRequestsTab::card(qint64 id, bool attendanceRequest) const {
    QWidget* holder = list_->cardForKey(rowKey(keyOf(id, attendanceRequest)));
    return holder ? holder->findChild<GlassCard*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}
// Null when the card is not found and also when its request is not pending, since such a card has
// no buttons. The same goes for rejectButton.
KitButton* StaffRequestsTab::approveButton(qint64 id, bool attendanceRequest) const {
    QWidget* shown = card(id, attendanceRequest);
    return shown ? shown->findChild<KitButton*>(QStringLiteral("StaffRequestApprove")) : nullptr;
}
KitButton* StaffRequestsTab::rejectButton(qint64 id, bool attendanceRequest) const {
    QWidget* shown = card(id, attendanceRequest);
    return shown ? shown->findChild<KitButton*>(QStringLiteral("StaffRequestReject")) : nullptr;
}
bool StaffRequestsTab::isReviewing(qint64 id, bool attendanceRequest) const {
    return reviewing_.contains(keyOf(id, attendanceRequest));
}

// Updates the set, which later rebuilds read, and the current row, which the card is bound from.
// Changing only one would let the card and isReviewing disagree.
void StaffRequestsTab::setReviewing(qint64 key, bool busy) {
    if (busy)
        reviewing_.insert(key);
    else
        reviewing_.remove(key);
    const int row = rows_->rowOfKey(rowKey(key));
    rows_->update(row, [busy](StaffRequestRow& r) { r.reviewing = busy; });
    // The buttons are off at once, not at the next bind.
    list_->relayoutNow();
}

// Hands over to a static coroutine that holds only a guarded pointer. A member coroutine would
// keep a bare `this` across its waits, and the tab can be destroyed during them.
QCoro::Task<> StaffRequestsTab::handleReview(qint64 id, bool attendanceRequest, QString decision) {
    return handleReviewOf(QPointer<StaffRequestsTab>(this), id, attendanceRequest,
                          std::move(decision));
}

// Marks the request as busy, asks for the note, awaits the operation, reports a failure and clears
// the mark. `self` is checked again after each wait, and each return after marking clears the mark
// while the tab exists. The arguments are taken by value so that they live in the coroutine's
// frame.
QCoro::Task<> StaffRequestsTab::handleReviewOf(QPointer<StaffRequestsTab> self, qint64 id,
                                               bool attendanceRequest, QString decision) {
    if (!self)
        co_return;
    const qint64 key = keyOf(id, attendanceRequest);
    // The check and the mark below happen with no wait between them, so two quick presses on one
    // card start one decision. Other cards have their own keys and can be decided at the same
    // time.
    if (self->reviewing_.contains(key))
        co_return;
    // Any other decision gets the reject wording, while the string itself is passed on unchanged.
    const bool approve = decision == QLatin1String("approve");
    // The note dialog is open: a second press meanwhile asks nothing more.
    self->setReviewing(key, true);
    TextInputOptions options;
    options.title = approve ? appTr(QStringLiteral("تأكيد اعتماد الطلب"), QStringLiteral("Approve"))
                            : appTr(QStringLiteral("تأكيد رفض الطلب"), QStringLiteral("Reject"));
    options.label =
        appTr(QStringLiteral("يرجى كتابة ملاحظة أو سبب القرار:"), QStringLiteral("Review note:"));
    options.initialText =
        approve ? appTr(QStringLiteral("تم الاعتماد والموافقة"), QStringLiteral("Approved"))
                : appTr(QStringLiteral("مرفوض لعدم استيفاء الشروط"), QStringLiteral("Rejected"));
    options.cancelText = appTr(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.submitText = approve ? appTr(QStringLiteral("اعتماد"), QStringLiteral("Approve"))
                                 : appTr(QStringLiteral("رفض"), QStringLiteral("Reject"));
    options.dangerSubmit = !approve;
    // An empty note is a valid answer, so the code below tells cancelling apart by the missing
    // value, not by empty text.
    options.requireText = false;
    const std::optional<QString> note = co_await TextInputDialog::ask(self, std::move(options));
    if (!self)
        co_return;
    if (!note) {
        self->setReviewing(key, false);
        co_return;
    }
    // A copy, not a reference: the tab may be destroyed while the operation runs, and the callable
    // with its captures has to stay alive until the coroutine it started has finished.
    const ReviewOperation operation =
        attendanceRequest ? self->reviewRequest_ : self->reviewProfile_;
    // Calling an empty std::function would throw, so without an operation the decision ends here
    // and the buttons come back on.
    if (!operation) {
        self->setReviewing(key, false);
        co_return;
    }
    // The page's snack bars outlive this tab: the reload replaces it.
    const QPointer<SnackBarHost> host(SnackBarHost::forWidget(self));
    std::exception_ptr failure;
    try {
        // A note of "  ok " is sent as "ok", and one of blanks only as an empty string.
        co_await operation(id, decision, note->trimmed());
    } catch (...) {
        failure = std::current_exception();
    }
    // The message goes through the tab if it still exists, else through the host looked up before
    // the wait; if both are gone it is dropped. Success shows no message here.
    if (failure) {
        const QString text = ownFailureText(failure);
        if (self)
            showSnackBar(self, text, SnackBarDuration::Standard);
        else if (host)
            host->showMessage(text, SnackBarDuration::Standard);
    }
    // Runs after success and failure alike; a key left in the set would block further decisions on
    // this request for as long as the tab lives.
    if (self)
        self->setReviewing(key, false);
}
