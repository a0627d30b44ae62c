/*
 * Asks for confirmation before a menu category is deleted, and sends the deletion itself.
 * showDeleteCategoryDialog opens a plain yes-or-no dialog for a category without products, and
 * otherwise one that loads the linked products and lets the user move or delete them. In that
 * second dialog a choice is stored in members and render rebuilds the content from them, while
 * submit turns the same members into the request body. Both dialogs report through finished, with
 * done_ keeping the answer single, and that signal settles the promise the caller awaits. Their
 * coroutines check a QPointer after a wait, because the dialog may be gone by then.
 */
#include "menu/category_delete_dialogs.h"

#include "auth/mobile_auth_failure.h"
#include "design_system/glass_card.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_dropdown.h"
#include "design_system/kit_form.h"
#include "design_system/kit_icon_view.h"
#include "design_system/progress_ring.h"
#include "design_system/reading_alignment.h"
#include "menu/menu_fields.h"
#include "shared/async.h"

#include "shared/one_shot_promise.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <memory>
#include <qcoro/qcorofuture.h>

namespace {

// The server's own message wins, but only from a MobileAuthFailure and only when it holds more
// than spaces: a message of "  " gives the fallback. Other exceptions give the fallback as well,
// so their technical text never reaches the user.
QString failureText(const std::exception& failure, const QString& fallback) {
    if (const auto* refused = dynamic_cast<const MobileAuthFailure*>(&failure))
        if (refused->serverMessage() && !refused->serverMessage()->trimmed().isEmpty())
            return *refused->serverMessage();
    return fallback;
}

QString deleteFallback() {
    return menuText(QStringLiteral("تعذّر حذف القسم."),
                    QStringLiteral("Could not delete category."));
}

// Plain text is forced because category and product names pass through here: QLabel's automatic
// detection would show a name such as "<b>Tea</b>" as bold markup instead of as typed.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Starts from the label's present font, so the family stays and only size and weight change. Pixel
// sizes are whole numbers in QFont: 11.5 is rounded to 12.
void setFontOf(QLabel* label, qreal pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont font = label->font();
    font.setPixelSize(qRound(pixelSize));
    font.setWeight(weight);
    label->setFont(font);
}

// A product's drop-down that takes the focus brings its whole row into view, the product's
// name above it included, in the list and in the column around it.
class RowInView : public QObject {
public:
    RowInView(QWidget* row, QScrollArea* list, QScrollArea* column, QObject* parent)
        : QObject(parent)
        , row_(row)
        , list_(list)
        , column_(column) {}

protected:
    // Only watches: the event goes on to the drop-down whatever happens here, so focus works as
    // usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && row_ && list_) {
            // The inner list scrolls first. That settles where the row stands inside the column,
            // and the outer scroll then works from the final position.
            list_->ensureWidgetVisible(row_, 0, 0);
            if (column_)
                column_->ensureWidgetVisible(row_, 0, 0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Guarded pointers, since render discards the row and the list while the column lives on; one
    // that Qt has cleared is skipped in eventFilter.
    QPointer<QWidget> row_;
    QPointer<QScrollArea> list_;
    QPointer<QScrollArea> column_;
};

} // namespace

// A tile is fixed in the state it is built with: there is no setter for the selection, and a new
// choice appears because the dialog builds new tiles. `tapped` may be empty, in which case a tap
// does nothing.
ModeOptionTile::ModeOptionTile(bool selected, bool enabled, const QString& title,
                               const QString& subtitle, std::function<void()> tapped,
                               bool destructive, QWidget* parent)
    : QFrame(parent)
    , selected_(selected)
    , enabled_(enabled)
    , destructive_(destructive)
    , tapped_(std::move(tapped)) {
    setObjectName(QStringLiteral("ModeOptionTile"));
    const KaveloraTheme& theme = themeFor(parent);
    const QColor accent = destructive ? theme.error : theme.primary;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    auto* radio = new KitIconView(
        selected ? QStringLiteral("radio_checked") : QStringLiteral("radio_unchecked"), 20, this);
    radio->setObjectName(QStringLiteral("ModeOptionRadio"));
    radio->setColor(selected ? accent : theme.onSurfaceMuted);
    // Kept at the top so the radio stays beside the title when the subtitle wraps to several
    // lines.
    row->addWidget(radio, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* titleLabel = plainLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("ModeOptionTitle"));
    setFontOf(titleLabel, 13, QFont::DemiBold);
    if (destructive && selected)
        setTextColor(titleLabel, theme.error);
    auto* subtitleLabel = plainLabel(subtitle, this);
    setFontOf(subtitleLabel, 11.5);
    setTextColor(subtitleLabel, theme.onSurfaceMuted);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    row->addLayout(texts, 1);
    if (!enabled) {
        // A child widget has no window opacity of its own: an effect draws it faded.
        auto* fade = new QGraphicsOpacityEffect(this);
        fade->setOpacity(0.45);
        setGraphicsEffect(fade);
    }
    // A disabled widget receives no clicks from Qt; enabled_ repeats the state for tap, which can
    // be reached without a mouse event.
    setEnabled(enabled);
}

// Draws the rounded outline and, for the selected tile, a faint fill in the same accent as the
// radio. Both come from the theme at paint time, whereas the label and radio colours were set once
// in the constructor.
void ModeOptionTile::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const KaveloraTheme& theme = themeFor(this);
    const QColor accent = destructive_ ? theme.error : theme.primary;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(selected_ ? accent : theme.outline, selected_ ? 1.5 : 1));
    painter.setBrush(selected_ ? KaveloraTheme::withOpacity(accent, 0.08)
                               : QColor(Qt::transparent));
    // A pen is centred on its path, so half of the 1.5 px outline falls outside it. The inset of
    // 0.75 on each side keeps that half within the widget, where it would otherwise be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
}

void ModeOptionTile::tap() {
    if (enabled_ && tapped_)
        tapped_();
}

void ModeOptionTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        tap();
    // The tile still exists here even though tap may have rebuilt the dialog's content: render
    // removes old tiles with deleteLater, not at once. Deleting them directly would leave this
    // call on a dead object.
    QFrame::mouseReleaseEvent(event);
}

// ---------------------------------------------------------------------------------------

EmptyCategoryDeleteDialog::EmptyCategoryDeleteDialog(QWidget* context, const MenuAdminApi* api,
                                                     qint64 id, QString name)
    : GlassOverlay(context)
    , api_(api)
    , id_(id) {
    setObjectName(QStringLiteral("EmptyCategoryDeleteDialog"));
    // A dismissal is an answer of its own: it goes through onDismissed and reports no value,
    // unlike Cancel.
    setDismissible(true);
    QVBoxLayout* layout = cardLayout();
    layout->addWidget(plainLabel(
        menuText(QStringLiteral("حذف القسم"), QStringLiteral("Delete category")), card()));
    layout->addWidget(
        plainLabel(menuText(QStringLiteral("هل أنت متأكد من حذف قسم «%1»؟"),
                            QStringLiteral("Are you sure you want to delete category \"%1\"?"))
                       .arg(isolatedRun(name)),
                   card()));
    // Made once and left hidden; refresh shows it when submit has put a text in it.
    error_ = menuErrorLabel(QString(), card(), 13);
    error_->setObjectName(QStringLiteral("CategoryDeleteError"));
    error_->hide();
    layout->addWidget(error_);
    auto* actions = new QHBoxLayout;
    cancel_ = new KitButton(menuText(QStringLiteral("إلغاء"), QStringLiteral("Cancel")),
                            ButtonVariant::Text, {}, card());
    delete_ = new KitButton(menuText(QStringLiteral("حذف"), QStringLiteral("Delete")),
                            ButtonVariant::Filled, {}, card());
    delete_->setObjectName(QStringLiteral("EmptyCategoryDelete"));
    delete_->setDanger(true);
    actions->addWidget(cancel_);
    actions->addWidget(delete_);
    layout->addLayout(actions);
    // Cancel answers with a definite false, which the caller can tell from a dismissal.
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    setCloseButton(cancel_);
    connect(delete_, &QPushButton::clicked, this,
            [this] { fireAndForget(submit(), "CategoryDelete", "submit"); });
}

QString EmptyCategoryDeleteDialog::errorText() const {
    return error_->text();
}

// Derives the look of the buttons and the error line from busy_ and the error text. It has to be
// called after either changes, as nothing else updates them.
void EmptyCategoryDeleteDialog::refresh() {
    cancel_->setEnabled(!busy_);
    delete_->setEnabled(!busy_);
    delete_->setBusy(busy_);
    error_->setVisible(!error_->text().isEmpty());
}

// Sends the DELETE for this category. Success closes the dialog with true; a failure leaves it
// open with the reason shown and the buttons enabled, so the user can try again or cancel.
QCoro::Task<> EmptyCategoryDeleteDialog::submit() {
    // A second trigger while the request runs ends here, so one confirmation sends one DELETE.
    if (busy_)
        co_return;
    busy_ = true;
    error_->clear();
    refresh();
    // The dialog can be closed and destroyed during the wait. From the co_await on, members are
    // reached only through this pointer and never through a bare `this`.
    QPointer<EmptyCategoryDeleteDialog> self(this);
    // Copied into the coroutine's frame, so the object the call runs on lasts as long as the wait,
    // whatever becomes of the dialog or of what api_ points to.
    const MenuAdminApi api = *api_;
    try {
        co_await api.del(QStringLiteral("categories/") + QString::number(id_));
        if (self)
            self->finish(true);
    } catch (const std::exception& failure) {
        // A dialog that has already given its answer has no one left to show an error to.
        if (!self || self->done_)
            co_return;
        self->busy_ = false;
        self->error_->setText(failureText(failure, deleteFallback()));
        self->refresh();
    }
}

// Reports a dismissal as an invalid QVariant, which showDeleteCategoryDialog turns into "no
// answer". Nothing is emitted when finish has already reported.
void EmptyCategoryDeleteDialog::onDismissed() {
    if (!done_) {
        done_ = true;
        Q_EMIT finished(QVariant());
    }
}

// The first answer wins. done_ is set before the signal and before closeOverlay, so a handler or a
// dismissal that arrives during either finds the answer given and cannot report a second one.
void EmptyCategoryDeleteDialog::finish(const QVariant& result) {
    if (done_)
        return;
    done_ = true;
    Q_EMIT finished(result);
    closeOverlay();
}

// ---------------------------------------------------------------------------------------

LinkedCategoryDeleteDialog::LinkedCategoryDeleteDialog(QWidget* context, const MenuAdminApi* api,
                                                       qint64 id, QString name, qint64 count)
    : GlassOverlay(context)
    , api_(api)
    , id_(id)
    , name_(std::move(name)) {
    // The number shown to the user is the size of the list fetched by fetchDetails, which may
    // differ from the count the caller had.
    Q_UNUSED(count);
    setObjectName(QStringLiteral("LinkedCategoryDeleteDialog"));
    // Only a tap outside is refused; Escape cancels as the Cancel button does.
    setTapOutsideDismisses(false);
    setCardMaxWidth(460);
    QVBoxLayout* layout = cardLayout();
    layout->addWidget(
        plainLabel(menuText(QStringLiteral("حذف قسم «%1»"), QStringLiteral("Delete \"%1\""))
                       .arg(isolatedRun(name_)),
                   card()));
    // The choices scroll when the window is shorter than they are; the title and the actions
    // stay in view.
    scroll_ = kitScrolledColumn(card(), &contentLayout_, true);
    scroll_->setObjectName(QStringLiteral("CategoryDeleteScroll"));
    // render empties this widget and fills it again through contentLayout_. The title and the two
    // buttons lie outside it and are made only once.
    content_ = scroll_->widget();
    layout->addWidget(scroll_, 1);
    auto* actions = new QHBoxLayout;
    cancel_ = new KitButton(menuText(QStringLiteral("إلغاء"), QStringLiteral("Cancel")),
                            ButtonVariant::Text, {}, card());
    // Enabled by render only once the products are loaded and no request is running.
    confirm_ = new KitButton(KitButton::literalText(menuText(QStringLiteral("تنفيذ وحذف القسم"),
                                                             QStringLiteral("Confirm & delete"))),
                             ButtonVariant::Filled, {}, card());
    confirm_->setObjectName(QStringLiteral("LinkedCategoryConfirm"));
    confirm_->setDanger(true);
    actions->addWidget(cancel_);
    actions->addWidget(confirm_);
    layout->addLayout(actions);
    connect(cancel_, &QPushButton::clicked, this, [this] { finish(false); });
    setCloseButton(cancel_);
    connect(confirm_, &QPushButton::clicked, this,
            [this] { fireAndForget(submit(), "CategoryDelete", "submit"); });
    render();
    // Runs at once up to its first wait, so the progress ring is already in place when the
    // constructor returns.
    fireAndForget(fetchDetails(), "CategoryDelete", "fetch");
}

// As in the plain dialog, an invalid QVariant stands for "dismissed without an answer".
void LinkedCategoryDeleteDialog::onDismissed() {
    if (!done_) {
        done_ = true;
        Q_EMIT finished(QVariant());
    }
}

// A request may still be running when the user cancels or dismisses. Its later finish(true) stops
// at done_, so the caller keeps the answer it already has.
void LinkedCategoryDeleteDialog::finish(const QVariant& result) {
    if (done_)
        return;
    done_ = true;
    Q_EMIT finished(result);
    closeOverlay();
}

// Loads the linked products and the other categories, then sets the starting choices. Retry runs
// it again, which is why the old error is cleared and the ring shown first.
QCoro::Task<> LinkedCategoryDeleteDialog::fetchDetails() {
    loading_ = true;
    fetchError_.reset();
    render();
    QPointer<LinkedCategoryDeleteDialog> self(this);
    const MenuAdminApi api = *api_;
    try {
        const Json answer = co_await api.get(QStringLiteral("categories/") + QString::number(id_) +
                                             QStringLiteral("/products"));
        // Checked before the first member is touched: the dialog may have been destroyed, or may
        // have answered and be on its way out.
        if (!self || self->done_)
            co_return;
        QList<Json> products = menuRows(answer.value("products", Json()));
        QList<Json> others = menuRows(answer.value("other_categories", Json()));
        std::optional<qint64> target;
        // The first other category is preselected, so "move all" can be confirmed without opening
        // the drop-down.
        if (!others.isEmpty())
            target = json::integer(others.first(), "id");
        // Each product gets a starting choice in the string form the drop-downs use. If the first
        // other category has id 7, every product with an id starts as "move:7"; with no other
        // category each starts as "delete". Products without an id get no entry, as they could not
        // be named in the request.
        QMap<qint64, QString> choices;
        for (const Json& product : products)
            if (const auto id = json::integer(product, "id"))
                choices[*id] = target ? QStringLiteral("move:") + QString::number(*target)
                                      : QStringLiteral("delete");
        self->products_ = std::move(products);
        self->others_ = std::move(others);
        self->target_ = target;
        // Without another category there is nowhere to move products to, so deletion is the
        // preselected mode. This reads the member because the local `others` has just been moved
        // from.
        self->mode_ =
            self->others_.isEmpty() ? QStringLiteral("delete_all") : QStringLiteral("move_all");
        self->choices_ = std::move(choices);
        // Cleared before render, which shows nothing but the ring while loading_ is set.
        self->loading_ = false;
        self->render();
    } catch (const std::exception& failure) {
        if (!self || self->done_)
            co_return;
        // The lists stay as they were. While fetchError_ is set render shows the error with its
        // Retry button, and submit refuses to run.
        self->loading_ = false;
        self->fetchError_ =
            failureText(failure, menuText(QStringLiteral("تعذّر تحميل منتجات القسم."),
                                          QStringLiteral("Could not load category products.")));
        self->render();
    }
}

// Target and per-product choices are kept, so going back to an earlier mode shows what was picked
// there.
void LinkedCategoryDeleteDialog::setMode(const QString& mode) {
    mode_ = mode;
    render();
}

// Concerns only the "move_all" mode; in "per_product" each product carries its own target in
// choices_.
void LinkedCategoryDeleteDialog::setTarget(std::optional<qint64> target) {
    target_ = target;
    render();
}

// Writes one value, "delete" or "move:<id>", over the choice of every product with an id,
// replacing what was picked one by one. An empty value is ignored, so it can neither wipe the
// choices nor be remembered as applied.
void LinkedCategoryDeleteDialog::applyQuickChoice(const QString& value) {
    if (value.isEmpty())
        return;
    for (const Json& product : products_)
        if (const auto id = json::integer(product, "id"))
            choices_[*id] = value;
    // Kept because render builds a new drop-down, which could not otherwise show the action last
    // applied. A later change to a single product leaves it as it is.
    quickChoice_ = value;
    render();
}

void LinkedCategoryDeleteDialog::setChoice(qint64 productId, const QString& value) {
    choices_[productId] = value;
    render();
}

// Builds the request body from the current choices. No value means a refusal, with the reason put
// in `refusal` if given; an empty object means that no products are linked and no body is needed.
// For product 4 on "move:7" and product 5 on "delete", "per_product" gives the assignments {"4":
// {"action": "move", "target_category_id": 7}, "5": {"action": "delete"}}. "delete_all" carries
// the mode alone.
std::optional<Json> LinkedCategoryDeleteDialog::body(QString* refusal) const {
    Json body = Json::object();
    if (products_.isEmpty())
        return body;
    body["mode"] = mode_.toStdString();
    if (mode_ == QStringLiteral("move_all")) {
        // Tested here and not left to the server, so the message appears without a request.
        if (!target_) {
            if (refusal)
                *refusal = menuText(QStringLiteral("يرجى اختيار تصنيف بديل."),
                                    QStringLiteral("Please select a target category."));
            return std::nullopt;
        }
        body["target_category_id"] = *target_;
    } else if (mode_ == QStringLiteral("per_product")) {
        Json assignments = Json::object();
        for (const Json& product : products_) {
            const auto id = json::integer(product, "id");
            if (!id)
                continue;
            // The same default the row's drop-down is given in buildContent, so what is sent
            // agrees with what is shown.
            const QString choice = choices_.value(*id, QStringLiteral("delete"));
            bool ok = false;
            // Position 5 is the first character after "move:". "move:12" gives 12 and sets ok;
            // "delete" never reaches the conversion and leaves ok false, which selects the delete
            // action below.
            const qint64 target =
                choice.startsWith(QStringLiteral("move:")) ? choice.mid(5).toLongLong(&ok) : 0;
            // JSON object keys are strings, so the id is written out as text here, while the
            // target stays a number.
            assignments[std::to_string(*id)] =
                ok ? Json{{"action", "move"}, {"target_category_id", target}}
                   : Json{{"action", "delete"}};
        }
        body["assignments"] = std::move(assignments);
    }
    return body;
}

// Sends the deletion with the chosen handling of the products. It does nothing while a request is
// running, while the products are loading or after they failed to load, since the body would then
// rest on an unknown list.
QCoro::Task<> LinkedCategoryDeleteDialog::submit() {
    if (submitting_ || loading_ || fetchError_)
        co_return;
    QString refusal;
    const std::optional<Json> payload = body(&refusal);
    // A refusal is shown in the content like a server error; submitting_ is still false, so the
    // user can correct the choice and confirm again.
    if (!payload) {
        submitError_ = refusal;
        render();
        co_return;
    }
    submitting_ = true;
    submitError_.reset();
    render();
    QPointer<LinkedCategoryDeleteDialog> self(this);
    const MenuAdminApi api = *api_;
    try {
        const QString path = QStringLiteral("categories/") + QString::number(id_);
        // Empty only when no products are linked: then it is the same bare DELETE the plain dialog
        // sends.
        if (payload->empty())
            co_await api.del(path);
        else
            co_await api.del(path, *payload);
        if (self)
            self->finish(true);
    } catch (const std::exception& failure) {
        if (!self || self->done_)
            co_return;
        // Reset before render, which enables the buttons and the drop-downs again from this flag.
        // The choices are untouched, so another try starts from the same state.
        self->submitting_ = false;
        self->submitError_ = failureText(failure, deleteFallback());
        self->render();
    }
}

// Rebuilds the whole content from the members; nothing is patched in place. Any code that changes
// a member shown on screen has to call it afterwards. It can run inside a signal of a widget it is
// about to replace, which decides how the old ones are removed.
void LinkedCategoryDeleteDialog::render() {
    // These point at tiles that are about to go, so the list is emptied first.
    tiles_.clear();
    // Direct children are enough: each takes its own descendants along.
    const QList<QWidget*> old = content_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (QWidget* child : old) {
        // Hidden at once so the old content takes no space beside the new, but deleted only from
        // the event loop: the tile, drop-down or Retry button whose signal led here is among them
        // and is still running its handler.
        child->hide();
        child->deleteLater();
    }
    cancel_->setEnabled(!submitting_);
    confirm_->setEnabled(!loading_ && !fetchError_ && !submitting_);
    confirm_->setBusy(submitting_);
    // A choice that shows more (a drop-down, the product list) must not move the buttons under
    // the pointer: the room of the tallest choice is kept under a shorter one. Room only, no
    // minimum: in a short window the product list still gives way, as it always did.
    int tallest = 0;
    int own = 0;
    if (!loading_ && !fetchError_ && !products_.isEmpty()) {
        // Before the first layout the content has no width yet, so the card's width stands in. The
        // width matters because the labels wrap: narrower means taller.
        const int width = content_->width() > 0 ? content_->width() : card()->width();
        for (const QString& mode : {QStringLiteral("move_all"), QStringLiteral("per_product"),
                                    QStringLiteral("delete_all")}) {
            // Collects the probe's tiles apart from tiles_, which would otherwise keep pointers to
            // widgets deleted a few lines later.
            QList<ModeOptionTile*> probeTiles;
            QWidget* probe = buildContent(mode, &probeTiles);
            // A probe is never shown, so its style and fonts have to be applied by hand before it
            // is measured.
            probe->ensurePolished();
            const int height = probe->layout()->totalHeightForWidth(width);
            // Deleted directly, unlike the old content: the probe was never visible and no handler
            // of it can be running.
            delete probe;
            tallest = qMax(tallest, height);
            if (mode == mode_)
                own = height;
        }
    }
    // The spacer of the previous render is a layout item and not a child widget, so the removal
    // above missed it. Going backwards keeps the remaining indexes right as items are taken out,
    // and takeAt hands over ownership, hence the delete.
    for (int i = contentLayout_->count() - 1; i >= 0; --i)
        if (contentLayout_->itemAt(i)->spacerItem())
            delete contentLayout_->takeAt(i);
    QWidget* inner = buildContent(mode_, &tiles_);
    contentLayout_->addWidget(inner);
    // A widget made under a parent that is already visible starts hidden.
    inner->show();
    // With heights of 300, 520 and 260 for the three modes and the first one chosen, a spacer of
    // 220 keeps the total at 520. The tallest mode needs none, nor do the ring and the error,
    // where both values stay 0.
    if (tallest > own)
        contentLayout_->addSpacerItem(
            new QSpacerItem(0, tallest - own, QSizePolicy::Minimum, QSizePolicy::Preferred));
    // Sent last, when the new content and tiles_ are in place.
    Q_EMIT rendered();
}

// Builds one complete content widget for `shownMode` and puts its tiles in `tiles`. render also
// calls it to measure modes that are not chosen, so it must take the mode from the parameter and
// not from mode_, and must not change members. Loading comes first, then a failed load, then the
// choices.
QWidget* LinkedCategoryDeleteDialog::buildContent(const QString& shownMode,
                                                  QList<ModeOptionTile*>* tiles) {
    QWidget* inner = new QWidget(content_);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    if (loading_) {
        column->addSpacing(28);
        column->addWidget(new ProgressRing(32, inner), 0, Qt::AlignCenter);
        column->addSpacing(28);
        return inner;
    }
    if (fetchError_) {
        auto* error = menuErrorLabel(*fetchError_, inner, 13);
        error->setObjectName(QStringLiteral("CategoryFetchError"));
        column->addWidget(error);
        column->addSpacing(12);
        auto* retry =
            new KitButton(menuText(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry")),
                          ButtonVariant::Outlined, {}, inner);
        retry->setObjectName(QStringLiteral("CategoryFetchRetry"));
        connect(retry, &QPushButton::clicked, this,
                [this] { fireAndForget(fetchDetails(), "CategoryDelete", "fetch"); });
        column->addWidget(retry);
        return inner;
    }
    const qsizetype n = products_.size();
    // Reached when the products have gone since the caller's count was taken. body then returns an
    // empty object, and confirming deletes the category alone.
    if (n == 0) {
        column->addWidget(plainLabel(
            menuText(
                QStringLiteral("لا توجد منتجات مرتبطة حالياً بهذا القسم. يمكنك حذفه الآن."),
                QStringLiteral("No linked products remain. You can delete this category now.")),
            inner));
    } else {
        column->addWidget(plainLabel(
            menuText(QStringLiteral("يحتوي القسم على %1 منتج مرتبط به. اختر كيف تريد معالجة "
                                    "هذه المنتجات:"),
                     QStringLiteral("This category has %1 linked products. Choose how to handle "
                                    "them:"))
                .arg(leftToRightRun(QString::number(n))),
            inner));
        column->addSpacing(12);
        // The lambda itself is used only during this call and may capture by reference. The tile's
        // handler runs much later, so it holds its own copy of `mode`.
        const auto addTile = [&](const QString& mode, const QString& title, const QString& subtitle,
                                 bool enabled, bool destructive) {
            auto* tile = new ModeOptionTile(
                shownMode == mode, enabled, title, subtitle, [this, mode] { setMode(mode); },
                destructive, inner);
            tile->setProperty("mode", mode);
            tiles->append(tile);
            column->addWidget(tile);
            column->addSpacing(8);
        };
        const QColor errorColour = themeFor(this).error;
        // Fills a drop-down for one product or for all of them. Its values are the strings that
        // choices_ stores and body takes apart, such as "move:7" or "delete", so a change of
        // format has to be made in all these places together. With no other categories "delete" is
        // the only entry.
        const auto moveChoices = [&](KitDropdown* box, const QString& movePrefix,
                                     const QString& deleteText) {
            for (const Json& other : others_)
                if (const auto id = json::integer(other, "id"))
                    box->addEntry(movePrefix + json::text(other, "name").value_or(QString()),
                                  QStringLiteral("move:") + QString::number(*id));
            box->addEntry(deleteText, QStringLiteral("delete"), errorColour);
            box->setEnabled(!submitting_);
        };
        // Disabled when no other category exists, as there would be no target to offer.
        addTile(QStringLiteral("move_all"),
                menuText(QStringLiteral("إعادة ربط جميع المنتجات بتصنيف آخر"),
                         QStringLiteral("Move all products to another category")),
                menuText(QStringLiteral("نقل كل المنتجات دفعة واحدة ثم حذف القسم."),
                         QStringLiteral("Bulk move all products then delete category.")),
                !others_.isEmpty() && !submitting_, false);
        if (shownMode == QStringLiteral("move_all")) {
            auto* target = new KitDropdown(
                menuText(QStringLiteral("التصنيف البديل"), QStringLiteral("Target category")),
                inner);
            target->setObjectName(QStringLiteral("CategoryTarget"));
            // Values here are bare ids, not "move:" strings, because setTarget stores a number.
            for (const Json& other : others_)
                if (const auto id = json::integer(other, "id"))
                    target->addEntry(json::text(other, "name").value_or(QString()), *id);
            target->setCurrentValue(target_ ? QVariant(*target_) : QVariant());
            target->setEnabled(!submitting_);
            connect(target, &KitDropdown::activated, this,
                    [this](const QVariant& value) { setTarget(value.toLongLong()); });
            column->addWidget(target);
            column->addSpacing(8);
        }
        // Stays available without other categories; each product can then only be deleted.
        addTile(QStringLiteral("per_product"),
                menuText(QStringLiteral("تحديد كل منتج على حدة (واحد واحد)"),
                         QStringLiteral("Choose per product (one by one)")),
                menuText(QStringLiteral("انقل كل منتج لتصنيف محدد أو احذفه بشكل مستقل."),
                         QStringLiteral("Move each product individually or delete it.")),
                !submitting_, false);
        if (shownMode == QStringLiteral("per_product")) {
            auto* quick = new KitDropdown(menuText(QStringLiteral("تطبيق سريع على الكل"),
                                                   QStringLiteral("Quick apply to all")),
                                          inner);
            quick->setObjectName(QStringLiteral("CategoryQuickApply"));
            moveChoices(quick,
                        menuText(QStringLiteral("نقل الكل إلى: "), QStringLiteral("Move all to: ")),
                        menuText(QStringLiteral("حذف جميع المنتجات"),
                                 QStringLiteral("Delete all products")));
            // Without a selection until one is applied, then the one applied last.
            quick->setCurrentValue(quickChoice_.isEmpty() ? QVariant() : QVariant(quickChoice_));
            quick->setHint(menuText(QStringLiteral("اختر إجراءً لكل المنتجات"),
                                    QStringLiteral("Choose an action for every product")));
            connect(quick, &KitDropdown::activated, this,
                    [this](const QVariant& value) { applyQuickChoice(value.toString()); });
            column->addWidget(quick);
            column->addSpacing(8);
            auto* box = new QScrollArea(inner);
            box->setObjectName(QStringLiteral("CategoryProductList"));
            // Its drop-downs take the focus; the list itself would be a stop that shows nothing.
            box->setFocusPolicy(Qt::NoFocus);
            box->setMaximumHeight(220);
            box->setWidgetResizable(true);
            box->setFrameShape(QFrame::NoFrame);
            const QColor border = themeFor(this).outline;
            // The rule names the list by its object name, so the border is not passed on to the
            // rows and drop-downs inside it.
            box->setStyleSheet(
                QStringLiteral("#CategoryProductList { border: 1px solid %1; border-radius: 8px; }")
                    .arg(border.name(QColor::HexArgb)));
            // Has no parent yet: setWidget below gives it to the scroll area, which then owns it.
            auto* rows = new QWidget;
            auto* rowsLayout = new QVBoxLayout(rows);
            bool first = true;
            for (const Json& product : products_) {
                const auto id = json::integer(product, "id");
                if (!id)
                    continue;
                // The divider goes before each row but the first one shown. A flag is used instead
                // of the position because products without an id are skipped.
                if (!first)
                    rowsLayout->addWidget(new GlassDivider(rows));
                first = false;
                auto* row = new QWidget(rows);
                row->setObjectName(QStringLiteral("CategoryProductRow"));
                auto* rowLayout = new QVBoxLayout(row);
                rowLayout->setContentsMargins(0, 0, 0, 0);
                rowLayout->setSpacing(0);
                auto* name = plainLabel(json::text(product, "name").value_or(QString()), row);
                name->setObjectName(QStringLiteral("CategoryProductName"));
                setFontOf(name, 13, QFont::DemiBold);
                rowLayout->addWidget(name);
                rowLayout->addSpacing(6);
                rowsLayout->addWidget(row);
                auto* choice = new KitDropdown(QString(), row);
                choice->setObjectName(QStringLiteral("CategoryProductChoice"));
                choice->setProperty("productId", *id);
                moveChoices(choice,
                            menuText(QStringLiteral("نقل إلى: "), QStringLiteral("Move to: ")),
                            menuText(QStringLiteral("حذف المنتج نهائياً"),
                                     QStringLiteral("Delete permanently")));
                // Falls back to "delete" exactly as body does; the two defaults have to stay the
                // same.
                choice->setCurrentValue(choices_.value(*id, QStringLiteral("delete")));
                // A plain copy for the handler, which outlives this turn of the loop.
                const qint64 productId = *id;
                connect(choice, &KitDropdown::activated, this,
                        [this, productId](const QVariant& value) {
                            setChoice(productId, value.toString());
                        });
                rowLayout->addWidget(choice);
                // Installed on the inner combo box, because that is the widget that takes the
                // focus. The filter belongs to `choice` and goes away with it, so a rebuild leaves
                // none behind.
                choice->comboBox()->installEventFilter(new RowInView(row, box, scroll_, choice));
            }
            // Set only after all rows are added, so the size hint used next covers them all. Rows
            // that need 900 px give a minimum of 220, the list's maximum, and the rest is
            // scrolled.
            box->setWidget(rows);
            // As many rows as fit in the list's height, not what is left once the rest is laid
            // out: the column around scrolls instead.
            box->setMinimumHeight(
                qMin(box->maximumHeight(), rows->sizeHint().height() + 2 * box->frameWidth() + 2));
            column->addWidget(box);
        }
        addTile(QStringLiteral("delete_all"),
                menuText(QStringLiteral("حذف القسم وجميع منتجاته نهائياً"),
                         QStringLiteral("Delete category and all products")),
                menuText(QStringLiteral("سيتم حذف جميع المنتجات المرتبطة بهذا القسم نهائياً."),
                         QStringLiteral("All linked products will be permanently deleted.")),
                !submitting_, true);
    }
    // Placed below whichever choices are shown, including the case without products. The probes
    // contain it too, so the reserved height takes it into account.
    if (submitError_) {
        column->addSpacing(10);
        auto* error = menuErrorLabel(*submitError_, inner, 13);
        error->setObjectName(QStringLiteral("CategorySubmitError"));
        column->addWidget(error);
    }
    return inner;
}

// ---------------------------------------------------------------------------------------

QCoro::Task<std::optional<bool>> showDeleteCategoryDialog(QWidget* context, const MenuAdminApi* api,
                                                          Json category) {
    // A missing count is read as 0 and leads to the plain dialog, which does not load a product
    // list.
    const qint64 id = json::integer(category, "id").value_or(0);
    const QString name = json::text(category, "name").value_or(QString());
    const qint64 count = json::integer(category, "products_count").value_or(0);
    // Settled by the dialog's answer, or with no answer when the dialog goes without one.
    auto promise = std::make_shared<OneShotPromise<QVariant>>();
    // Holds a share of the promise, so the promise lives as long as a connection or this coroutine
    // still needs it.
    const auto settle = [promise](const QVariant& value) { promise->settle(value); };
    if (count < 1) {
        auto* dialog = new EmptyCategoryDeleteDialog(context, api, id, name);
        QObject::connect(dialog, &EmptyCategoryDeleteDialog::finished, dialog, settle);
        // Covers a dialog destroyed without an answer, for example together with its parent:
        // without this the caller would wait for ever. No context object is given, since the
        // dialog itself is already being torn down when the signal is sent.
        QObject::connect(dialog, &QObject::destroyed, [promise] { promise->settle(QVariant()); });
        dialog->open();
    } else {
        auto* dialog = new LinkedCategoryDeleteDialog(context, api, id, name, count);
        QObject::connect(dialog, &LinkedCategoryDeleteDialog::finished, dialog, settle);
        QObject::connect(dialog, &QObject::destroyed, [promise] { promise->settle(QVariant()); });
        dialog->open();
    }
    // The dialog is not touched after this wait; only the value it reported is used.
    const QVariant result = co_await promise->future();
    // Three outcomes: true after a deletion, false for Cancel, and no value when the dialog was
    // dismissed or destroyed.
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toBool();
}
