#include "approvals/approvals_list_view.h"

#include "approvals/approval_attendance_card.h"
#include "approvals/approval_device_card.h"
#include "approvals/approval_profile_card.h"
#include "design_system/kit_button.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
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
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ApprovalsList"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The backdrop shows through, as under the page's own scrolling body.
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    layout->addWidget(scroll_);
    rebuild(false);
}

QString ApprovalsListView::emptyTextOf(int section) {
    switch (section) {
    case 0:
        return appTr(QStringLiteral("لا توجد أجهزة للمراجعة"), QStringLiteral("No devices"));
    case 1:
        return appTr(QStringLiteral("لا توجد طلبات تعديل بيانات"),
                     QStringLiteral("No profile requests"));
    default:
        return appTr(QStringLiteral("لا توجد طلبات ورديات معلقة"),
                     QStringLiteral("No attendance requests"));
    }
}

void ApprovalsListView::setSection(int section) {
    section_ = section;
    rebuild(false);
}

void ApprovalsListView::setData(std::optional<ApprovalsData> data) {
    data_ = std::move(data);
    rebuild(true);
}

void ApprovalsListView::setBusy(bool busy) {
    busy_ = busy;
    for (ApprovalDeviceCard* card : deviceCards())
        card->setBusy(busy_);
    for (ApprovalProfileCard* card : profileCards())
        card->setBusy(busy_);
    for (ApprovalAttendanceCard* card : attendanceCards())
        card->setBusy(busy_);
}

QList<ApprovalDeviceCard*> ApprovalsListView::deviceCards() const {
    return content_ ? content_->findChildren<ApprovalDeviceCard*>() : QList<ApprovalDeviceCard*>();
}

QList<ApprovalProfileCard*> ApprovalsListView::profileCards() const {
    return content_ ? content_->findChildren<ApprovalProfileCard*>()
                    : QList<ApprovalProfileCard*>();
}

QList<ApprovalAttendanceCard*> ApprovalsListView::attendanceCards() const {
    return content_ ? content_->findChildren<ApprovalAttendanceCard*>()
                    : QList<ApprovalAttendanceCard*>();
}

QString ApprovalsListView::emptyText() const {
    return empty_ ? empty_->text() : QString();
}

void ApprovalsListView::rebuild(bool keepPlace) {
    const int scrolled = keepPlace ? scroll_->verticalScrollBar()->value() : 0;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);

    int count = 0;
    const Callbacks& c = callbacks_;
    if (data_) {
        if (section_ == 0) {
            for (const ApprovalDeviceItem& item : data_->devices) {
                const qint64 id = item.id;
                column->addWidget(new ApprovalDeviceCard(
                    item, busy_,
                    [c, id](const QString& action) {
                        if (c.onDevice)
                            c.onDevice(id, action);
                    },
                    content));
                ++count;
            }
        } else if (section_ == 1) {
            for (const ApprovalProfileItem& item : data_->profileRequests) {
                const qint64 id = item.id;
                column->addWidget(new ApprovalProfileCard(
                    item, busy_,
                    [c, id] {
                        if (c.onApproveProfile)
                            c.onApproveProfile(id);
                    },
                    [c, id](std::optional<QString> note) {
                        if (c.onRejectProfile)
                            c.onRejectProfile(id, std::move(note));
                    },
                    content));
                ++count;
            }
        } else {
            for (const ApprovalAttendanceItem& item : data_->attendanceRequests) {
                const qint64 id = item.id;
                auto* card = new ApprovalAttendanceCard(
                    item, busy_,
                    [c, id] {
                        if (c.onApproveAttendance)
                            c.onApproveAttendance(id);
                    },
                    [c, id](std::optional<QString> note) {
                        if (c.onRejectAttendance)
                            c.onRejectAttendance(id, std::move(note));
                    },
                    content);
                // Named per request, as the other cards: the wait of a decision rings this
                // card's button only.
                card->approveButton()->setObjectName(
                    QStringLiteral("ApprovalCardApprove%1").arg(id));
                card->rejectButton()->setObjectName(QStringLiteral("ApprovalCardReject%1").arg(id));
                column->addWidget(card);
                ++count;
            }
        }
    }

    emptyGap_ = nullptr;
    empty_ = nullptr;
    if (count == 0) {
        // Still a page of its own: a quarter of the height down, the text in grey.
        auto* gap = new QWidget(content);
        column->addWidget(gap);
        emptyGap_ = gap;
        auto* empty = new QLabel(emptyTextOf(section_), content);
        empty->setObjectName(QStringLiteral("ApprovalsEmpty"));
        empty->setTextFormat(Qt::PlainText);
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setProperty("kitRole", QStringLiteral("muted"));
        column->addWidget(empty);
        empty_ = empty;
        placeEmptyGap();
    }
    column->addStretch(1);

    // The old list goes with the new one in place; taking it out first leaves no frame without
    // either.
    QWidget* old = scroll_->takeWidget();
    scroll_->setWidget(content);
    // setWidget turns the fill on; the backdrop is to show through.
    content->setAutoFillBackground(false);
    content_ = content;
    if (old)
        old->deleteLater();
    // The same section reloaded keeps its place; another section opens at its top.
    scroll_->verticalScrollBar()->setValue(scrolled);
}

void ApprovalsListView::placeEmptyGap() {
    if (emptyGap_)
        emptyGap_->setFixedHeight(qMax(0, height() / 4));
}

void ApprovalsListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeEmptyGap();
}

void ApprovalsListView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && empty_)
        empty_->setText(emptyTextOf(section_));
    QWidget::changeEvent(event);
}
