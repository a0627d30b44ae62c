/*
 * Lets the user list, create, rename, recolour and delete item categories, and writes each change
 * to the service through coroutines. The small dialog checks the name, builds a JSON body and
 * hands it to a callback. The manager's callback sends it, updates its own category list and
 * redraws, and then either closes the dialog or hands it the failure text. Deleting runs as a
 * guarded step that can stop at several checks before a request goes out. A write can outlast both
 * widgets, so the coroutines hold them through QPointer, test them again after a wait, and carry
 * their own copies of the API and the change callback.
 */
#include "commissary/categories_manager_modal.h"

#include "commissary/commissary_modal.h"
#include "commissary/commissary_sheet_parts.h"
#include "commissary/items_manager_modal.h"
#include "design_system/confirm_dialog.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_main_action.h"
#include "design_system/kit_record_model.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "shared/async.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace {

// The values are 0xAARRGGBB and fromRgba() keeps the alpha byte, so the leading FF is what makes
// them opaque. kViolet is the same colour as the first entry of categoryColorChoices(), "#8B5CF6",
// and is also the fallback for a colour text that cannot be read.
const QColor kViolet = QColor::fromRgba(0xFF8B5CF6);
const QColor kBlue = QColor::fromRgba(0xFF3B82F6);
const QColor kPurple = QColor::fromRgba(0xFF9333EA);
const QColor kRed = QColor::fromRgba(0xFFEF4444);
const QColor kOrange = QColor::fromRgba(0xFFF97316);

using commissarySheet::rgba;

using commissarySheet::textLabel;

QString quoted(const QString& text) {
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QColor categoryColor(const QString& text) {
    // Static, so the pattern is built once and shared by later calls; rows and swatches ask for
    // colours on every redraw.
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(text).hasMatch())
        return kViolet;
    // The pattern has already ensured six hexadecimal digits, so toUInt() needs no failure check.
    // For "#EF4444", mid(1) gives "EF4444", read as 0x00EF4444; the OR turns it into 0xFFEF4444.
    // Without the OR the alpha would be 0 and the colour fully transparent.
    return QColor::fromRgba(0xFF000000u | text.mid(1).toUInt(nullptr, 16));
}

// The order is the order of the swatches on screen. The texts also serve as keys: they are
// compared exactly, letter case included, with the dialog's current colour, and the chosen one is
// sent to the service as written here.
const QStringList& categoryColorChoices() {
    static const QStringList colours = {QStringLiteral("#8B5CF6"), QStringLiteral("#EF4444"),
                                        QStringLiteral("#F59E0B"), QStringLiteral("#10B981"),
                                        QStringLiteral("#3B82F6"), QStringLiteral("#EC4899"),
                                        QStringLiteral("#6B7280")};
    return colours;
}

// color_ is set from the member category_, not from the parameter, which has been moved from by
// then. This relies on category_ being declared before color_ in the class, because members are
// initialised in declaration order. An edit starts with the stored colour, a new category with the
// first choice.
AddEditCategoryDialog::AddEditCategoryDialog(QWidget* context,
                                             std::optional<CommissaryCategory> category,
                                             Submit onSubmit)
    : GlassOverlay(context, Placement::Centre)
    , category_(std::move(category))
    , onSubmit_(std::move(onSubmit))
    , color_(category_ ? category_->color : categoryColorChoices().first()) {
    setObjectName(QStringLiteral("AddEditCategoryDialog"));
    setLayoutDirection(Qt::RightToLeft);
    setDismissible(false);
    setCardMaxWidth(460);
    QVBoxLayout* column = cardLayout();
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* icon =
        new KitIconView(isEditing() ? QStringLiteral("edit") : QStringLiteral("add"), 22, card());
    icon->setColor(kViolet);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    title_ = new QLabel(isEditing() ? QStringLiteral("تعديل اسم القسم")
                                    : QStringLiteral("إنشاء قسم / تصنيف جديد"),
                        card());
    title_->setObjectName(QStringLiteral("AddEditCategoryTitle"));
    title_->setTextFormat(Qt::PlainText);
    title_->setProperty("kitRole", QStringLiteral("title"));
    alignToReading(title_);
    header->addWidget(title_, 1);
    column->addLayout(header);

    // Sits between the header and the name and stays hidden until showFailure() gets a text. It
    // serves both the local check for an empty name and the failures of the write.
    errorBox_ = new QLabel(card());
    errorBox_->setObjectName(QStringLiteral("AddEditCategoryError"));
    // Failure texts can come from outside the dialog; as plain text, any markup characters in them
    // are shown literally.
    errorBox_->setTextFormat(Qt::PlainText);
    errorBox_->setWordWrap(true);
    errorBox_->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border: 1px solid "
                                            "%3; border-radius: 10px; padding: 8px 10px; }")
                                 .arg(rgba(kRed, 0.10), kRed.name(), rgba(kRed, 0.35)));
    errorBox_->setVisible(false);
    alignToReading(errorBox_);
    column->addWidget(errorBox_);

    QLabel* nameLabel = textLabel(QStringLiteral("اسم القسم / التصنيف:"), card(), true);
    column->addWidget(nameLabel);
    name_ = new QLineEdit(card());
    name_->setObjectName(QStringLiteral("AddEditCategoryName"));
    name_->setPlaceholderText(QStringLiteral("مثال: بهارات وتوابل، مجمدات، مشروبات..."));
    if (category_)
        name_->setText(category_->name);
    column->addWidget(name_);

    column->addWidget(textLabel(QStringLiteral("لون تمييز القسم:"), card(), true));
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(10);
    for (const QString& colour : categoryColorChoices()) {
        auto* swatch = new QPushButton(card());
        swatch->setObjectName(QStringLiteral("CategoryColorSwatch"));
        // The colour text travels with the button as a property, which swatch() and
        // renderSwatches() read back to tell the buttons apart; there is no separate map to keep
        // in step.
        swatch->setProperty("color", colour);
        swatch->setFixedSize(34, 34);
        // Chosen by a click or by the keyboard; the keyboard's focus shows in its border.
        swatch->setFocusPolicy(Qt::TabFocus);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->setToolTip(colour);
        connect(swatch, &QPushButton::clicked, this, [this, colour] { chooseColor(colour); });
        swatches->addWidget(swatch);
        swatches_.append(swatch);
    }
    swatches->addStretch(1);
    column->addLayout(swatches);
    // Needs swatches_ filled, since it walks that list; it gives the buttons their first look and
    // marks the starting colour.
    renderSwatches();

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = new KitButton(QStringLiteral("إلغاء"), ButtonVariant::Text, {}, card());
    cancel_->setObjectName(QStringLiteral("AddEditCategoryCancel"));
    connect(cancel_, &QPushButton::clicked, this, &GlassOverlay::closeOverlay);
    setCloseButton(cancel_);
    buttons->addWidget(cancel_);
    submit_ =
        new KitButton(isEditing() ? QStringLiteral("حفظ التعديل") : QStringLiteral("إنشاء القسم"),
                      ButtonVariant::Filled, {}, card());
    submit_->setObjectName(QStringLiteral("AddEditCategorySubmit"));
    submit_->setStyleSheet(QStringLiteral("KitButton { background-color: %1; color: white; border: "
                                          "none; border-radius: 12px; padding: 8px 16px; }")
                               .arg(kViolet.name()));
    connect(submit_, &QPushButton::clicked, this, &AddEditCategoryDialog::submit);
    // Enter in the name field presses the save button, as in the other forms.
    KitMainAction::set(this, submit_);
    buttons->addWidget(submit_);
    column->addLayout(buttons);
    name_->setFocus(Qt::OtherFocusReason);
}

// Matches the text exactly, so a colour outside the offered ones, or one written in other letter
// case, gives null and callers must be ready for that.
QPushButton* AddEditCategoryDialog::swatch(const QString& color) const {
    for (QPushButton* s : swatches_)
        if (s->property("color").toString() == color)
            return s;
    return nullptr;
}

// Takes the text as it is, without checking it against the offered colours. A text that matches no
// swatch leaves them all unmarked but is still the colour that submit() sends.
void AddEditCategoryDialog::chooseColor(const QString& color) {
    color_ = color;
    renderSwatches();
}

// Redraws every swatch from color_ instead of only the two that changed, so the marks cannot drift
// from the value to be sent. It can be called any number of times.
void AddEditCategoryDialog::renderSwatches() {
    for (QPushButton* s : swatches_) {
        const QString colour = s->property("color").toString();
        const bool chosen = colour == color_;
        s->setProperty("chosen", chosen);
        s->setText(chosen ? QStringLiteral("✓") : QString());
        const QColor c = categoryColor(colour);
        // The chosen one's white ring would hide the white focus ring of the kit's buttons:
        // with the focus its border takes the text colour of the card instead.
        s->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; font-weight: bold; "
                           "border-radius: 17px; border: %2; } QPushButton:focus { border: "
                           "3px solid %3; }")
                .arg(c.name(),
                     chosen ? QStringLiteral("3px solid white; outline: none")
                            : QStringLiteral("1px solid ") + rgba(c, 0.4),
                     themeFor(this).onSurface.name()));
        if (chosen) {
            // The widget owns its effect: installing a new one deletes the one before, and passing
            // null removes it. Repeated redraws therefore do not pile up glows.
            auto* glow = new QGraphicsDropShadowEffect(s);
            glow->setBlurRadius(14);
            glow->setOffset(0, 0);
            glow->setColor(QColor(c.red(), c.green(), c.blue(), 180));
            s->setGraphicsEffect(glow);
        } else {
            s->setGraphicsEffect(nullptr);
        }
    }
}

// Locks or frees the two buttons together with the flag. The flag is needed as well as the
// disabled button because submit() is public and can be called without a click. The opener must
// call this with false after a failure, or the dialog could be neither sent again nor cancelled by
// its button.
void AddEditCategoryDialog::setSaving(bool saving) {
    saving_ = saving;
    submit_->setEnabled(!saving);
    submit_->setBusy(saving);
    cancel_->setEnabled(!saving);
}

// An empty text hides the box, which is how submit() clears an earlier failure before a new
// attempt.
void AddEditCategoryDialog::showFailure(const QString& text) {
    error_ = text;
    errorBox_->setText(text);
    errorBox_->setVisible(!text.isEmpty());
}

void AddEditCategoryDialog::submit() {
    if (saving_)
        return;
    // Trimmed before the check, so a name of spaces only counts as empty and is refused without
    // calling the callback.
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        showFailure(QStringLiteral("يرجى كتابة اسم القسم."));
        return;
    }
    // Set before the callback runs: a write that failed at once would call setSaving(false), and
    // locking only afterwards would undo that and leave the buttons disabled.
    setSaving(true);
    showFailure({});
    Json body = Json::object();
    // toStdString() encodes as UTF-8, so Arabic names survive; saveOf() decodes the same way with
    // fromStdString(). The body is a snapshot, so typing during the save does not alter what is
    // sent.
    body["name"] = name.toStdString();
    body["color"] = color_.toStdString();
    if (onSubmit_)
        onSubmit_(this, std::move(body));
}

CategoriesManagerModal::CategoriesManagerModal(QList<CommissaryCategory> categories,
                                               QList<CommissaryItem> items, CommissaryApi api,
                                               Changed onChanged, QWidget* parent)
    : QWidget(parent)
    , categories_(std::move(categories))
    , items_(std::move(items))
    , api_(std::move(api))
    , onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("CategoriesManagerModal"));
    setLayoutDirection(Qt::RightToLeft);
    deletes_ = new GuardedStep(this, QStringLiteral("CategoriesManager"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = textLabel(QStringLiteral("إدارة وتخصيص الأقسام"), this, true, 18);
    title->setObjectName(QStringLiteral("CategoriesManagerTitle"));
    titles->addWidget(title);
    QLabel* subtitle = textLabel(QStringLiteral("إنشاء وتعديل مسميات وتصنيفات المواد"), this);
    subtitle->setProperty("kitRole", QStringLiteral("muted"));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    close_ = new GlassIconButton(QStringLiteral("close"), QStringLiteral("إغلاق"), this);
    close_->setObjectName(QStringLiteral("CategoriesManagerClose"));
    // The signal goes out whatever holds this widget; the overlay is closed only when
    // CommissaryModal::of() finds one around it. A host of another kind has to react to
    // closeRequested() itself.
    connect(close_, &QAbstractButton::clicked, this, [this] {
        Q_EMIT closeRequested();
        if (CommissaryModal* modal = CommissaryModal::of(this))
            modal->closeOverlay();
    });
    header->addWidget(close_, 0, Qt::AlignTop);
    column->addLayout(header);

    add_ = new KitButton(QStringLiteral("إضافة قسم / تصنيف جديد"), ButtonVariant::Filled,
                         QStringLiteral("add"), this);
    add_->setObjectName(QStringLiteral("CategoriesManagerAdd"));
    add_->setStyleSheet(QStringLiteral("KitButton { background-color: %1; color: white; border: "
                                       "none; border-radius: 12px; min-height: 42px; }")
                            .arg(kViolet.name()));
    connect(add_, &QPushButton::clicked, this, [this] { showAddEditCategoryDialog(); });
    column->addWidget(add_);

    // Records are identified by category id, not by key or name, so a renamed or recoloured
    // category is still the same record to the model.
    rows_ = new KitRecordModel<CategoryManagerRow>(
        [](const CategoryManagerRow& r) { return r.category.id; }, this);
    list_ = new KitListView(this);
    list_->setObjectName(QStringLiteral("CategoriesManagerList"));
    list_->setContentMargins(QMargins(0, 0, 4, 0));
    list_->setSpacing(8);
    // Cards are built on demand from the model's records through row(). The record is a reference
    // into the model, so row() must copy whatever its buttons will need later.
    list_->setBuiltCards([this](const QModelIndex& index, QWidget* parent) {
        const CategoryManagerRow& r = rows_->at(kitSourceRow(index));
        return row(r.category, r.count, parent);
    });
    list_->setModel(rows_);
    column->addWidget(list_, 1);
    // Comes last because it fills rows_ and lays out list_, which must both exist by then.
    rebuild();
}

// Items refer to a category by its key, not its id. Each comparison adds 1 or 0: with items in
// "a", "b" and "a", the count for "a" is 2, and for an unknown key 0. The deletion check relies on
// this number.
int CategoriesManagerModal::countFor(const QString& key) const {
    int n = 0;
    for (const CommissaryItem& item : items_)
        n += item.category == key;
    return n;
}

// The list wraps each row in a card of its own; contentOf() unwraps it, so callers get the widgets
// made by row().
QList<QWidget*> CategoriesManagerModal::rows() const {
    QList<QWidget*> shown;
    for (QWidget* card : list_->cards())
        shown.append(KitListView::contentOf(card));
    return shown;
}

// Brings the list on screen in line with categories_ and must follow every change to it. The rows
// keep the order of categories_.
void CategoriesManagerModal::rebuild() {
    // Counted once per rebuild: a long item list would otherwise be walked per category.
    QHash<QString, int> counts;
    for (const CommissaryItem& item : items_)
        ++counts[item.category];
    QVector<CategoryManagerRow> fresh;
    fresh.reserve(categories_.size());
    // value() gives 0 for a key that no item uses, without adding it to the hash. An item whose
    // key matches no category is counted there but appears in no row.
    for (const CommissaryCategory& category : categories_)
        fresh.append({category, counts.value(category.key)});
    // Cards only for the categories on screen; unchanged ones keep theirs.
    rows_->setRecords(std::move(fresh));
    list_->relayoutNow();
}

// Builds one card from a snapshot of the category and its count, and does not update it
// afterwards; a change reaches the screen through rebuild(). The click handlers capture the
// category by value, because the reference passed in may belong to a model record that a later
// rebuild replaces.
QWidget* CategoriesManagerModal::row(const CommissaryCategory& category, int itemCount,
                                     QWidget* parent) {
    auto* card = new GlassCard(parent, GlassSurface::Regular);
    card->setObjectName(QStringLiteral("CategoryRow"));
    card->setProperty("categoryId", category.id);
    card->setPadding(12);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    card->contentLayout()->addLayout(line);

    const QColor colour = categoryColor(category.color);
    // The symbol follows the key, not the name, so renaming a category does not change its tile.
    auto* tile = new QLabel(iconForCategory(category.key), card);
    tile->setObjectName(QStringLiteral("CategoryTile"));
    tile->setProperty("tileColor", colour);
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(46, 46);
    QFont emoji = tile->font();
    emoji.setPixelSize(22);
    tile->setFont(emoji);
    tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; "
                                       "border-radius: 12px; }")
                            .arg(rgba(colour, 0.18), rgba(colour, 0.45)));
    line->addWidget(tile);

    auto* middle = new QVBoxLayout;
    middle->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    QLabel* name = textLabel(category.name, card, true, 15);
    name->setObjectName(QStringLiteral("CategoryName"));
    top->addWidget(name);
    const QColor badgeColour = category.isDefault ? kBlue : kPurple;
    QLabel* badge = textLabel(category.isDefault ? QStringLiteral("أساسي") : QStringLiteral("مخصص"),
                              card, true, 11);
    badge->setObjectName(QStringLiteral("CategoryBadge"));
    badge->setStyleSheet(
        QStringLiteral(
            "QLabel { background: %1; color: %2; border-radius: 8px; padding: 1px 8px; }")
            .arg(rgba(badgeColour, 0.14), badgeColour.name()));
    top->addWidget(badge);
    top->addStretch(1);
    middle->addLayout(top);
    QLabel* count =
        textLabel(commissarySheet::ltr(itemCount) + QStringLiteral(" مادة مسجلة في هذا القسم"),
                  card, false, 12);
    count->setObjectName(QStringLiteral("CategoryCount"));
    count->setProperty("kitRole", QStringLiteral("muted"));
    middle->addWidget(count);
    line->addLayout(middle, 1);

    auto* edit =
        new GlassIconButton(QStringLiteral("edit"), QStringLiteral("تعديل اسم القسم ولونه"), card);
    edit->setObjectName(QStringLiteral("CategoryEditButton"));
    connect(edit, &QAbstractButton::clicked, this,
            [this, category] { showAddEditCategoryDialog(category); });
    line->addWidget(edit);
    // A default category gets an edit button but no delete button. confirmDeleteCategory() tests
    // the same flag again, since it can be called without this button.
    if (!category.isDefault) {
        auto* remove =
            new GlassIconButton(QStringLiteral("delete"), QStringLiteral("حذف القسم"), card);
        remove->setObjectName(QStringLiteral("CategoryDeleteButton"));
        remove->setIconColor(kRed);
        connect(remove, &QAbstractButton::clicked, this, [this, category] {
            fireAndForget(confirmDeleteCategory(category), "CategoriesManager", "delete");
        });
        line->addWidget(remove);
    }
    return card;
}

AddEditCategoryDialog*
CategoriesManagerModal::showAddEditCategoryDialog(std::optional<CommissaryCategory> category) {
    const QPointer<CategoriesManagerModal> self(this);
    // The id is copied out before the category is moved into the dialog. It also selects the
    // request later: no id means create, an id means update.
    std::optional<qint64> id;
    if (category)
        id = category->id;
    // Copies for the callback, so a save already under way can finish and report its change even
    // if this manager has been destroyed meanwhile.
    const CommissaryApi api = api_;
    const Changed changed = onChanged_;
    auto* dialog = new AddEditCategoryDialog(
        this, std::move(category), [self, id, api, changed](AddEditCategoryDialog* d, Json body) {
            fireAndForget(
                saveOf(self, QPointer<AddEditCategoryDialog>(d), id, std::move(body), api, changed),
                "CategoriesManager", "save");
        });
    dialog->GlassOverlay::open();
    return dialog;
}

// Static and with every parameter by value: the coroutine owns what it uses while suspended and
// has no `this` that could dangle. The manager and the dialog can disappear independently, so each
// is tested on its own before use. On success the dialog closes; on failure it stays open with its
// fields and the failure text.
QCoro::Task<> CategoriesManagerModal::saveOf(QPointer<CategoriesManagerModal> self,
                                             QPointer<AddEditCategoryDialog> dialog,
                                             std::optional<qint64> categoryId, Json body,
                                             CommissaryApi api, Changed onChanged) {
    // Read back from the body because the success message needs the name even when the service
    // returns no record or the dialog is gone.
    const QString name = QString::fromStdString(body.value("name", std::string()));
    try {
        std::optional<CommissaryCategory> saved;
        if (categoryId)
            saved = co_await api.updateCategory(*categoryId, body);
        else
            saved = co_await api.createCategory(body);
        if (saved && self) {
            // An update replaces the entry with the same id in place, so it keeps its position; a
            // new category goes to the end of the list.
            if (categoryId) {
                for (CommissaryCategory& c : self->categories_)
                    if (c.id == *categoryId)
                        c = *saved;
            } else {
                self->categories_.append(*saved);
            }
            self->rebuild();
        } else if (!saved && self) {
            // Accepted without the record: the service's own list.
            try {
                // This reload has its own handler because the write has already been accepted.
                // Without it a failed reload would reach the outer handler and show the save as
                // failed, inviting the user to create the category a second time.
                QList<CommissaryCategory> fresh = co_await api.getCategories();
                if (self) {
                    self->categories_ = std::move(fresh);
                    self->rebuild();
                }
            } catch (...) {
                // Listed after the next reload.
            }
        }
        // Called whether or not the manager still exists, since the change concerns its opener
        // too. It is awaited before the dialog closes, so the dialog stays locked until the
        // callback has finished.
        if (onChanged)
            co_await onChanged();
    } catch (...) {
        const QString text = ownFailureText(std::current_exception());
        if (dialog) {
            // Frees the buttons first, then shows the text, so the user can correct the name and
            // send it again.
            dialog->setSaving(false);
            dialog->showFailure(text);
        }
        if (self)
            Q_EMIT self->writeEnded();
        co_return;
    }
    if (dialog)
        dialog->closeOverlay();
    if (!self)
        co_return;
    showSnackBar(self,
                 categoryId ? QStringLiteral("تم تحديث اسم القسم بنجاح ✓")
                            : QStringLiteral("تم إنشاء القسم ") + quoted(name) +
                                  QStringLiteral(" بنجاح ✓"),
                 SnackBarDuration::Standard);
    // Comes after the list has been updated and the dialog told to close, so listeners find the
    // finished state. The failure path above sends the same signal, so it marks an end, not a
    // success.
    Q_EMIT self->writeEnded();
}

QCoro::Task<> CategoriesManagerModal::confirmDeleteCategory(CommissaryCategory category) {
    const QPointer<CategoriesManagerModal> self(this);
    // A call that finds a deletion running leaves without writeEnded(), which would otherwise
    // announce an end while the first one is still at work.
    if (deletes_->isBusy())
        co_return;
    const CommissaryApi api = api_;
    const Changed changed = onChanged_;
    // Taken once, before any dialog opens; the operation below decides and words its message from
    // this number.
    const int count = countFor(category.key);
    // Named values: g++ 12 mishandles temporaries made inside a co_await expression.
    GuardedStep::Operation operation = [self, api, changed, category, count]() -> QCoro::Task<> {
        if (!self)
            co_return;
        if (category.isDefault) {
            showSnackBar(
                self, QStringLiteral("لا يمكن حذف أقسام النظام الأساسية. يمكنك تعديل الاسم فقط."),
                SnackBarDuration::Standard, kOrange);
            co_return;
        }
        // With 3 items in the category the user is told to move them first and no request is sent;
        // with 0 the code goes on to the question. The answer to this dialog is ignored, since it
        // only informs.
        if (count >= 1) {
            ConfirmOptions blocked;
            blocked.title = QStringLiteral("لا يمكن حذف القسم");
            blocked.message = QStringLiteral("يوجد (") + commissarySheet::ltr(count) +
                              QStringLiteral(") صنف مرتبط بهذا القسم (") + quoted(category.name) +
                              QStringLiteral(").\nيرجى نقل هذه الأصناف إلى قسم آخر أولاً لتتمكن "
                                             "من حذفه.");
            blocked.confirmText = QStringLiteral("حسناً فهمت");
            blocked.iconName = QStringLiteral("warning");
            blocked.iconColor = kOrange;
            blocked.direction = Qt::RightToLeft;
            co_await ConfirmDialog::ask(self, std::move(blocked));
            co_return;
        }
        ConfirmOptions ask;
        ask.title = QStringLiteral("تأكيد حذف القسم");
        ask.message = QStringLiteral("هل أنت متأكد من حذف قسم ") + quoted(category.name) +
                      QStringLiteral("؟");
        ask.cancelText = QStringLiteral("إلغاء");
        ask.confirmText = QStringLiteral("تأكيد الحذف");
        ask.iconName = QStringLiteral("delete");
        ask.iconColor = kRed;
        ask.destructive = true;
        ask.direction = Qt::RightToLeft;
        const bool yes = co_await ConfirmDialog::ask(self, std::move(ask));
        // The question can stay open for long, so the manager is tested again along with the
        // answer. Up to here nothing has been sent, and stopping leaves no trace.
        if (!self || !yes)
            co_return;
        CommissaryDeleteResult result;
        try {
            // Caught here rather than left to the guarded step, so that the message can say that
            // the deletion failed and add the reason. The list is untouched on this path.
            result = co_await api.deleteCategory(category.id);
        } catch (...) {
            if (self)
                showSnackBar(self,
                             QStringLiteral("فشل حذف القسم: ") +
                                 ownFailureText(std::current_exception()),
                             SnackBarDuration::Standard, kRed);
            co_return;
        }
        // The service can also refuse without an exception. Its own message is used when there is
        // one, otherwise a fixed text.
        if (!result.success) {
            // Refused: the category stays.
            if (self)
                showSnackBar(self,
                             QStringLiteral("فشل حذف القسم: ") +
                                 result.message.value_or(QStringLiteral("لم يؤكد الخادم الحذف.")),
                             SnackBarDuration::Standard, kRed);
            co_return;
        }
        if (self) {
            // Removed by id from the local list instead of loading it again; this happens only
            // after the service has confirmed the deletion.
            self->categories_.removeIf(
                [&category](const CommissaryCategory& c) { return c.id == category.id; });
            self->rebuild();
        }
        // Runs even if the manager is gone, because the category no longer exists for its opener
        // either. The wait is why self is tested once more before the closing message.
        if (changed)
            co_await changed();
        if (self)
            showSnackBar(self,
                         QStringLiteral("تم حذف قسم ") + quoted(category.name) +
                             QStringLiteral(" بنجاح"),
                         SnackBarDuration::Standard);
    };
    // Supplies the text for an exception that leaves the operation, such as one thrown by the
    // change callback; failures of the delete request itself are handled inside.
    GuardedStep::Fallback fallback = [](const std::exception& failure) {
        return ownFailureText(failure);
    };
    co_await deletes_->run(std::move(operation), std::move(fallback));
    // Reached after a declined question, a blocked category or a refusal as well as after a
    // deletion, so listeners must not take it as proof that something was deleted. Only self is
    // used after the wait, as the manager may have been destroyed.
    if (self)
        Q_EMIT self->writeEnded();
}
