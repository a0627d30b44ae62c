/*
 * Shows one section of the approvals data as a list of cards, or a line of text when there is
 * nothing in it. rebuild() turns the section into small rows of section, id and position, and
 * makeCard() uses the position to find the full record in data_. The rows are therefore valid only
 * for the data they were built from, and both setSection() and setData() end in rebuild().
 * Decisions travel from a card to callbacks_ with the record's id, and the list itself stays as it
 * is until its owner sets new data.
 */
#include "approvals/approvals_list_view.h"

#include "approvals/approval_attendance_card.h"
#include "approvals/approval_device_card.h"
#include "approvals/approval_profile_card.h"
#include "design_system/kit_button.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

ApprovalsListView::ApprovalsListView(int section, std::optional<ApprovalsData> data, bool busy,
                                     Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , section_(section)
    , data_(std::move(data))
    , busy_(busy)
    , callbacks_(std::move(callbacks)) {
    setObjectName(QStringLiteral("ApprovalsListView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The key joins section and id: device 7 is "0:7" and profile request 7 is "1:7", so equal ids
    // in two sections stay apart.
    rows_ = new KitRecordModel<Row>(
        [](const Row& row) { return QStringLiteral("%1:%2").arg(row.section).arg(row.id); }, this);
    list_ = new KitListView(this);
    list_->setObjectName(QStringLiteral("ApprovalsList"));
    list_->setContentMargins(QMargins(0, 0, 0, 16));
    list_->setSpacing(12);
    list_->setBuiltCards(
        [this](const QModelIndex& index, QWidget* parent) { return makeCard(index, parent); });
    list_->setModel(rows_);

    // Still a page of its own when the section is empty: a quarter of the height down, the
    // text in grey.
    auto* emptyPage = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyPage);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    emptyColumn->setSpacing(12);
    emptyGap_ = new QWidget(emptyPage);
    emptyColumn->addWidget(emptyGap_);
    empty_ = new QLabel(emptyPage);
    empty_->setObjectName(QStringLiteral("ApprovalsEmpty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("kitRole", QStringLiteral("muted"));
    emptyColumn->addWidget(empty_);
    // The empty page lives in the list as its header, and rebuild() shows it only when there are
    // no rows.
    list_->setHeader(emptyPage);
    layout->addWidget(list_);
    rebuild(false);
}

QString ApprovalsListView::emptyTextOf(int section) {
    switch (section) {
    case 0:
        return appTr(QStringLiteral("لا توجد أجهزة للمراجعة"), QStringLiteral("No devices"));
    case 1:
        return appTr(QStringLiteral("لا توجد طلبات تعديل بيانات"),
                     QStringLiteral("No profile requests"));
    // Any number other than 0 and 1 means attendance requests, the same rule that rebuild()
    // applies.
    default:
        return appTr(QStringLiteral("لا توجد طلبات ورديات معلقة"),
                     QStringLiteral("No attendance requests"));
    }
}

void ApprovalsListView::setSection(int section) {
    section_ = section;
    // This runs even if the section is the same as before, so a repeated call also returns the
    // list to its top.
    rebuild(false);
}

void ApprovalsListView::setData(std::optional<ApprovalsData> data) {
    data_ = std::move(data);
    rebuild(true);
}

void ApprovalsListView::setBusy(bool busy) {
    // Stored before the loops because makeCard() hands busy_ to cards built later; the loops reach
    // only those that exist now.
    busy_ = busy;
    for (ApprovalDeviceCard* card : deviceCards())
        card->setBusy(busy_);
    for (ApprovalProfileCard* card : profileCards())
        card->setBusy(busy_);
    for (ApprovalAttendanceCard* card : attendanceCards())
        card->setBusy(busy_);
}

QList<ApprovalDeviceCard*> ApprovalsListView::deviceCards() const {
    return list_->cardsAs<ApprovalDeviceCard>();
}

QList<ApprovalProfileCard*> ApprovalsListView::profileCards() const {
    return list_->cardsAs<ApprovalProfileCard>();
}

QList<ApprovalAttendanceCard*> ApprovalsListView::attendanceCards() const {
    return list_->cardsAs<ApprovalAttendanceCard>();
}

QString ApprovalsListView::emptyText() const {
    return rows_->isEmpty() ? empty_->text() : QString();
}

QWidget* ApprovalsListView::makeCard(const QModelIndex& index, QWidget* parent) {
    const Row& row = rows_->at(index.row());
    // The lambdas below capture c by value, which copies the whole Callbacks object, so a card's
    // handlers do not reach back into this view. The id is copied as well, since row is a
    // reference into the model.
    const Callbacks& c = callbacks_;
    const qint64 id = row.id;
    // data_ is read without a test because rows exist only when rebuild() found data.
    if (row.section == 0) {
        return new ApprovalDeviceCard(
            data_->devices.at(row.item), busy_,
            [c, id](const QString& action) {
                if (c.onDevice)
                    c.onDevice(id, action);
            },
            parent);
    }
    if (row.section == 1) {
        return new ApprovalProfileCard(
            data_->profileRequests.at(row.item), busy_,
            [c, id] {
                if (c.onApproveProfile)
                    c.onApproveProfile(id);
            },
            [c, id](std::optional<QString> note) {
                if (c.onRejectProfile)
                    c.onRejectProfile(id, std::move(note));
            },
            parent);
    }
    // This card passes its request's id to the handlers itself, so the id taken from the row
    // serves only for the button names below.
    auto* card = new ApprovalAttendanceCard(
        data_->attendanceRequests.at(row.item), busy_,
        [c](qint64 requestId) {
            if (c.onApproveAttendance)
                c.onApproveAttendance(requestId);
        },
        [c](qint64 requestId, std::optional<QString> note) {
            if (c.onRejectAttendance)
                c.onRejectAttendance(requestId, std::move(note));
        },
        parent);
    // Named per request, as the other cards: the wait of a decision rings this card's button
    // only.
    card->approveButton()->setObjectName(QStringLiteral("ApprovalCardApprove%1").arg(id));
    card->rejectButton()->setObjectName(QStringLiteral("ApprovalCardReject%1").arg(id));
    return card;
}

void ApprovalsListView::rebuild(bool keepPlace) {
    // Without data the rows stay empty, and the view looks the same as for an empty section.
    QVector<Row> rows;
    if (data_) {
        // A section of 5 becomes 2 here, so that the rows hold just the values makeCard() tells
        // apart.
        const int section = section_ == 0 || section_ == 1 ? section_ : 2;
        const auto add = [&rows, section](const auto& items) {
            rows.reserve(items.size());
            // The second device of the list, with id 7, becomes {0, 7, 1}: section, id, index into
            // data_->devices.
            for (int i = 0; i < items.size(); ++i)
                rows.append({section, items.at(i).id, i});
        };
        if (section == 0)
            add(data_->devices);
        else if (section == 1)
            add(data_->profileRequests);
        else
            add(data_->attendanceRequests);
    }
    // Rows carry no comparable record, so every card shown is made again from the new data.
    rows_->setRecords(std::move(rows));
    empty_->setText(emptyTextOf(section_));
    // This must follow setRecords(), since it asks the new rows whether any are left.
    list_->header()->setVisible(rows_->isEmpty());
    placeEmptyGap();
    // The same section reloaded keeps its place; another section opens at its top.
    if (!keepPlace)
        list_->scrollToTop();
    // Comes last, when the rows, the header's visibility and the gap's height are all settled.
    list_->relayoutNow();
}

void ApprovalsListView::placeEmptyGap() {
    // A view 600 high gets a gap of 150. The height is fixed, so it has to be set again at each
    // resize.
    emptyGap_->setFixedHeight(qMax(0, height() / 4));
}

void ApprovalsListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeEmptyGap();
}

void ApprovalsListView::changeEvent(QEvent* event) {
    // Only the empty text needs renewing here; Qt passes the language change on to child widgets,
    // and cards built on ApprovalCardFrame then run their own render().
    if (event->type() == QEvent::LanguageChange)
        empty_->setText(emptyTextOf(section_));
    QWidget::changeEvent(event);
}
