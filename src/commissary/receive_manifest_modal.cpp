/*
 * Builds the sheet where a branch checks a received shipment against its manifest, and turns what
 * was typed into a JSON array for the owner. The constructor makes one card per manifest item and
 * records its fields in lines_, in the order of manifest_.items; submit() pairs the two by index,
 * so that order must hold. It checks every line before it calls the callback, and leaves the sheet
 * open. The owner then reports progress through setSending and showFailure, and sending_ blocks
 * both another submit and closing meanwhile.
 */
#include "commissary/receive_manifest_modal.h"

#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/kit_button.h"
#include "design_system/kit_text_area.h"
#include "design_system/kit_text_field.h"
#include "design_system/reading_alignment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {

QString invalidNumberText() {
    return commissaryInvalidNumberText();
}

QLineEdit* numberField(const QString& text, QWidget* parent) {
    auto* field = new QLineEdit(text, parent);
    // Digits, sign and decimal point keep their left-to-right order although the labels around the
    // field are Arabic.
    field->setLayoutDirection(Qt::LeftToRight);
    // A hint for on-screen keyboards, not a filter: other text can still be typed or pasted, so
    // submit() has to parse the field.
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    return field;
}

// Puts a caption above a field and returns the box for the caller's layout. The field moves into
// the box, so the parent it was created with is only temporary and the box deletes it.
QWidget* labelled(const QString& label, QWidget* field, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* caption = new QLabel(label, box);
    caption->setTextFormat(Qt::PlainText);
    caption->setProperty("kitRole", QStringLiteral("caption"));
    alignToReading(caption);
    column->addWidget(caption);
    field->setParent(box);
    column->addWidget(field);
    return box;
}

// Every field of a group shows what was typed into any of them.
void share(const QList<QLineEdit*>& fields) {
    // textEdited fires for the user's typing but not for setText, so a copied text does not set
    // off further copies. A group of one field gets no connection.
    for (QLineEdit* from : fields)
        for (QLineEdit* to : fields)
            if (from != to)
                QObject::connect(from, &QLineEdit::textEdited, to, &QLineEdit::setText);
}

} // namespace

// The finite check and the 1e15 limit come before the cast, because converting an infinite or too
// large double to qint64 is undefined. Larger whole values take the general form below and get no
// ".0". A negative zero passes through the integer and shows as "0.0".
QString receiptDecimalText(double value) {
    if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value)) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> parseReceiptQuantity(const QString& text) {
    const std::optional<double> value = parseCommissaryNumber(text);
    // Zero is accepted, since a line may have arrived with nothing; "-1" gives none, just like
    // text that is no number.
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

// The body reads manifest_ and not the parameter, which has already been moved from.
ReceiveManifestModal::ReceiveManifestModal(CommissaryManifest manifest, Submit onSubmit,
                                           QWidget* parent)
    : QWidget(parent)
    , manifest_(std::move(manifest))
    , onSubmit_(std::move(onSubmit)) {
    setObjectName(QStringLiteral("ReceiveManifestModal"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(12);

    auto* handle = new QFrame(this);
    handle->setObjectName(QStringLiteral("ReceiveManifestHandle"));
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(
        QStringLiteral("background: rgba(128,128,128,0.45); border-radius: 2px;"));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto* header = new QHBoxLayout;
    auto* title = new QLabel(
        QStringLiteral("استلام ومطابقة شحنة: ") + commissarySheet::ltr(manifest_.manifestNo), this);
    title->setObjectName(QStringLiteral("ReceiveManifestTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(18);
    title->setFont(titleFont);
    alignToReading(title);
    header->addWidget(title, 1);
    // The sending state is passed as a function, so it is read when asked for and not fixed at its
    // value during construction. Closing is only requested by signal; the opener carries it out.
    close_ = commissarySheet::closeButton(
        this, QStringLiteral("ReceiveManifestClose"), [this] { return sending_; },
        [this] { Q_EMIT closeRequested(); });
    header->addWidget(close_);
    column->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("ReceiveManifestLines"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    body->setAutoFillBackground(false);
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);

    // Later lines with the same id decide the opening texts of the shared entries.
    QMap<qint64, QString> openingReceived;
    for (const CommissaryManifestItem& item : manifest_.items)
        openingReceived[item.id] = receiptDecimalText(item.quantityDispatched);
    // Groups are keyed by the line's id, not by its itemId, which is what submit() sends.
    QMap<qint64, QList<QLineEdit*>> receivedById, damagedById, reasonById;

    for (const CommissaryManifestItem& item : manifest_.items) {
        auto* card = new GlassCard(body, GlassSurface::Regular);
        card->setObjectName(QStringLiteral("ReceiveManifestLine"));
        card->setPadding(12);
        QVBoxLayout* inner = card->contentLayout();
        inner->setSpacing(8);
        auto* top = new QHBoxLayout;
        auto* name = new QLabel(item.itemName, card);
        name->setTextFormat(Qt::PlainText);
        QFont nameFont = name->font();
        nameFont.setBold(true);
        name->setFont(nameFont);
        alignToReading(name);
        top->addWidget(name, 1);
        auto* chip =
            new QLabel(QStringLiteral("المشحون: ") +
                           commissarySheet::ltr(receiptDecimalText(item.quantityDispatched)),
                       card);
        chip->setObjectName(QStringLiteral("ReceiveManifestDispatched"));
        chip->setTextFormat(Qt::PlainText);
        chip->setStyleSheet(
            QStringLiteral("background: rgba(59,130,246,0.15); color: #3B82F6; border-radius: 8px; "
                           "padding: 2px 8px;"));
        top->addWidget(chip);
        inner->addLayout(top);

        Line line;
        line.id = item.id;
        // Lines with one id open with one text, as they will be kept equal from then on. Two lines
        // of id 7 with 3 and 5 dispatched both open with "5.0", while their chips still show 3.0
        // and 5.0.
        line.received = numberField(openingReceived.value(item.id), card);
        line.received->setObjectName(QStringLiteral("ReceiveManifestReceived"));
        // With this 0 and the dispatched quantity above, a shipment that arrived complete can be
        // confirmed without typing.
        line.damaged = numberField(QStringLiteral("0"), card);
        line.damaged->setObjectName(QStringLiteral("ReceiveManifestDamaged"));
        auto* pair = new QHBoxLayout;
        pair->setSpacing(10);
        pair->addWidget(labelled(QStringLiteral("المستلم الفعلي"), line.received, card), 1);
        pair->addWidget(labelled(QStringLiteral("التالف بالمسار"), line.damaged, card), 1);
        inner->addLayout(pair);
        line.reason = new QLineEdit(card);
        line.reason->setObjectName(QStringLiteral("ReceiveManifestReason"));
        inner->addWidget(
            labelled(QStringLiteral("سبب الفارق أو التلف (إن وجد)"), line.reason, card));
        line.error = new QLabel(card);
        line.error->setObjectName(QStringLiteral("ReceiveManifestLineError"));
        line.error->setProperty("kitRole", QStringLiteral("fieldError"));
        line.error->setTextFormat(Qt::PlainText);
        line.error->setVisible(false);
        alignToReading(line.error);
        inner->addWidget(line.error);
        lines->addWidget(card);

        receivedById[item.id].append(line.received);
        damagedById[item.id].append(line.damaged);
        reasonById[item.id].append(line.reason);
        // Appended once per item and without skipping any, which keeps lines_[i] beside
        // manifest_.items[i].
        lines_.append(line);
    }
    // Connected after the loop, when each group is complete; doing it per card would connect the
    // earlier fields of a group again.
    for (const auto& group : receivedById)
        share(group);
    for (const auto& group : damagedById)
        share(group);
    for (const auto& group : reasonById)
        share(group);

    auto* notesArea = new KitTextArea(QStringLiteral("ملاحظات الاستلام العامة"), 2, body);
    notes_ = notesArea->editor();
    notes_->setObjectName(QStringLiteral("ReceiveManifestNotes"));
    lines->addWidget(notesArea);
    lines->addStretch(1);
    // body was created without a parent; the scroll area takes ownership of it here.
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    // The failure text and the confirm button sit outside the scroll area, so they stay in view
    // however many lines there are.
    failure_ = new QLabel(this);
    failure_->setObjectName(QStringLiteral("ReceiveManifestFailure"));
    failure_->setProperty("kitRole", QStringLiteral("fieldError"));
    failure_->setTextFormat(Qt::PlainText);
    failure_->setWordWrap(true);
    failure_->setVisible(false);
    alignToReading(failure_);
    column->addWidget(failure_);

    confirm_ = new KitButton(QStringLiteral("تأكيد الاستلام والمطابقة"), ButtonVariant::Filled,
                             QStringLiteral("check_circle"), this);
    confirm_->setObjectName(QStringLiteral("ReceiveManifestConfirm"));
    confirm_->setStyleSheet(
        QStringLiteral("KitButton { background-color: #10B981; color: white; "
                       "border: none; border-radius: 12px; min-height: 44px; }"));
    connect(confirm_, &QPushButton::clicked, this, &ReceiveManifestModal::submit);
    column->addWidget(confirm_);
}

// Goes through all lines even after an error, so one press marks every wrong field. Only when all
// are right does the callback run.
void ReceiveManifestModal::submit() {
    if (sending_)
        return;
    Json sent = Json::array();
    bool valid = true;
    for (int i = 0; i < lines_.size(); ++i) {
        const Line& line = lines_[i];
        const std::optional<double> received = parseReceiptQuantity(line.received->text());
        // Trimmed first, so a field holding just spaces also counts as 0. The received field has
        // no such default and goes to the parser as typed.
        const QString damagedText = line.damaged->text().trimmed();
        const std::optional<double> damaged =
            damagedText.isEmpty() ? std::optional<double>(0.0) : parseReceiptQuantity(damagedText);
        // Called for good values too, which clears the mark left by an earlier press.
        setFieldError(line.received, !received);
        setFieldError(line.damaged, !damaged);
        const bool ok = received && damaged;
        line.error->setText(ok ? QString() : invalidNumberText());
        line.error->setVisible(!ok);
        if (!ok) {
            valid = false;
            // From here on the array lacks a line, but valid is now false and the method returns
            // before the array is handed over.
            continue;
        }
        Json entry = Json::object();
        // Lines that share an id still send one entry each, under their own itemId. A received
        // "10" with an empty damaged field gives received_qty 10 and damaged_qty 0.
        entry["item_id"] = manifest_.items[i].itemId;
        entry["received_qty"] = *received;
        entry["damaged_qty"] = *damaged;
        entry["variance_reason"] = line.reason->text().trimmed().toStdString();
        sent.push_back(std::move(entry));
    }
    if (!valid) {
        // The first field in error takes the focus.
        for (const Line& line : lines_) {
            // Repeats the tests of the first loop, including the exemption for an empty damaged
            // field. The two must agree, or the focus would land on a field that is not marked.
            if (!parseReceiptQuantity(line.received->text())) {
                line.received->setFocus(Qt::OtherFocusReason);
                break;
            }
            const QString damaged = line.damaged->text().trimmed();
            if (!damaged.isEmpty() && !parseReceiptQuantity(damaged)) {
                line.damaged->setFocus(Qt::OtherFocusReason);
                break;
            }
        }
        return;
    }
    // Removes the message of the previous attempt before a new one starts.
    showFailure({});
    // sending_ changes only through setSending, so the guard at the top takes effect once the
    // owner has called it.
    if (onSubmit_)
        onSubmit_(std::move(sent), notes_->toPlainText().trimmed());
}

// Every true needs a later false if the sheet is to be used again, for example after a failed
// write; until then the confirm and close buttons stay disabled.
void ReceiveManifestModal::setSending(bool sending) {
    sending_ = sending;
    confirm_->setEnabled(!sending);
    confirm_->setBusy(sending);
    close_->setEnabled(!sending);
    // The sheet may also stand outside a CommissaryModal, and then there is nothing to lock.
    if (CommissaryModal* modal = CommissaryModal::of(this))
        modal->setDismissible(!sending);
}

void ReceiveManifestModal::showFailure(const QString& text) {
    failure_->setText(text);
    failure_->setVisible(!text.isEmpty());
}

QString ReceiveManifestModal::failureText() const {
    // isVisible is also false while a parent is hidden, so a failure set before the sheet is shown
    // reads as empty until then.
    return failure_->isVisible() ? failure_->text() : QString();
}
