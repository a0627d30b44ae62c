/*
 * Lists the products page by page and lets a user with the right permissions add, edit, hide and
 * delete them. MenuProductsTab talks to the server: its operations go through run() and step_,
 * whose busy and error state refresh() passes on to MenuProductsList. The list shows the rows of
 * the shared model items_ as MenuProductCard widgets and sends clicks back through its Actions
 * callbacks. After a successful change the first page is loaded again, while scrolling and short
 * pages fetch the next one through loadMore(). The tab can be destroyed during an await, so
 * coroutines check a QPointer before they touch it again.
 */
#include "menu/menu_products_tab.h"

#include "app/page_navigator.h"
#include "design_system/confirm_dialog.h"
#include "design_system/elided_label.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_text_field.h"
#include "design_system/linear_progress.h"
#include "design_system/reading_alignment.h"
#include "l10n/app_tr.h"
#include "menu/menu_fields.h"
#include "menu/menu_product_editor.h"
#include "shared/async.h"
#include "shared/errors.h"

#include <QEvent>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace {

constexpr int kColumnWidth = 350;
// The height at text scale 1. textScale() can stretch it to 276 at most.
constexpr int kCellHeight = 138;
// The content that may remain below the visible part before loadMore() fetches: with 321 left it
// waits, with 320 it loads.
constexpr int kNearEnd = 320;

// Decides the digits and separators of prices. Languages other than Arabic and Urdu use the US
// English format.
QLocale numberLocale() {
    const QString language = appLanguage();
    if (language == QStringLiteral("ar"))
        return QLocale(QLocale::Arabic, QLocale::Iraq);
    if (language == QStringLiteral("ur"))
        return QLocale(QLocale::Urdu, QLocale::Pakistan);
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// The text scale of the user's font against the usual 14 pixels, from 1 to 2.
qreal textScale(const QWidget* widget) {
    // A font of 21 pixels gives 1.5, and so a card 207 high. At 10 pixels the result stays 1, at
    // 42 it stops at 2.
    const qreal scale = QFontInfo(widget->font()).pixelSize() / 14.0;
    return std::clamp(scale, 1.0, 2.0);
}

// Encodes a query value byte by byte from its UTF-8 form, with a space as a plus sign: "a b&é"
// becomes "a+b%26%C3%A9". The cast to unsigned char matters for bytes above 127, which would be
// negative where char is signed.
QString formEncoded(const QString& text) {
    static const QByteArray keep =
        QByteArrayLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~");
    QString out;
    for (const char c : text.toUtf8()) {
        if (c == ' ')
            out += u'+';
        else if (keep.contains(c))
            out += QLatin1Char(c);
        else
            out += QStringLiteral("%%1")
                       .arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0'))
                       .toUpper();
    }
    return out;
}

QString productPath(qint64 id) {
    return QStringLiteral("products/") + QString::number(id);
}

} // namespace

// ---------------------------------------------------------------------------------------

MenuProductCard::MenuProductCard(const MenuAdminApi* api, QWidget* parent)
    : GlassCard(parent)
    , api_(api) {
    setObjectName(QStringLiteral("MenuProductCard"));
    const KaveloraTheme& theme = themeFor(parent ? parent : this);
    // The thumbnail is not created here; setRow() inserts it at position 0 of this line, before
    // the texts and the buttons.
    line_ = new QHBoxLayout;
    line_->setSpacing(12);
    contentLayout()->addLayout(line_);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    // Together with the stretch after the price this centres the texts vertically.
    texts->addStretch(1);
    // At most two lines: a longer name ends in an ellipsis rather than being clipped.
    name_ = new ElidedLabel(QString(), this);
    name_->setObjectName(QStringLiteral("MenuProductName"));
    name_->setMaximumLines(2);
    QFont nameFont = name_->font();
    nameFont.setWeight(QFont::DemiBold);
    name_->setFont(nameFont);
    // Names in the other script still line up with the rest of the card.
    alignToReading(name_);
    texts->addWidget(name_);
    texts->addSpacing(4);
    // One line: a long category name ends in an ellipsis rather than a cut word.
    status_ = new ElidedLabel(QString(), this);
    status_->setObjectName(QStringLiteral("MenuProductStatus"));
    status_->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(status_);
    texts->addWidget(status_);
    texts->addSpacing(5);
    price_ = new QLabel(this);
    price_->setObjectName(QStringLiteral("MenuProductPrice"));
    price_->setTextFormat(Qt::PlainText);
    QFont priceFont = price_->font();
    priceFont.setWeight(QFont::DemiBold);
    price_->setFont(priceFont);
    setTextColor(price_, theme.primary);
    alignToReading(price_);
    texts->addWidget(price_);
    texts->addStretch(1);
    line_->addLayout(texts, 1);
    hide_ = new GlassIconButton(
        QStringLiteral("visibility_off"),
        menuText(QStringLiteral("إخفاء الصنف"), QStringLiteral("Hide product")), this);
    hide_->setObjectName(QStringLiteral("MenuProductHide"));
    hide_->setFlat(true);
    connect(hide_, &QAbstractButton::clicked, this, &MenuProductCard::hideRequested);
    line_->addWidget(hide_, 0, Qt::AlignVCenter);
    delete_ = new GlassIconButton(
        QStringLiteral("delete"),
        menuText(QStringLiteral("حذف الصنف"), QStringLiteral("Delete product")), this);
    delete_->setObjectName(QStringLiteral("MenuProductDelete"));
    delete_->setFlat(true);
    delete_->setIconColor(theme.error);
    connect(delete_, &QAbstractButton::clicked, this, &MenuProductCard::deleteRequested);
    line_->addWidget(delete_, 0, Qt::AlignVCenter);
}

// Can run many times on one card, with a different row each time, so each part is set whether or
// not the row has a value for it. Texts are compared first to spare the labels a needless update.
void MenuProductCard::setRow(const Json& row, Controls controls) {
    // A row without an id gets 0. bindCard() turns all controls off for such a row.
    id_ = json::integer(row, "id").value_or(0);
    // One thumbnail at a time: the image of the row, or the square with the menu icon.
    const auto media = row.find("media");
    if (media != row.end() && media->is_object()) {
        if (noImage_) {
            // Deleting the widget also takes it out of the layout, which frees position 0 for the
            // image. The pointer is cleared because the next call tests it.
            delete noImage_;
            noImage_ = nullptr;
        }
        if (!image_) {
            image_ = new MenuImage(*api_, *media, 76, this);
            line_->insertWidget(0, image_, 0, Qt::AlignVCenter);
        } else {
            // The image widget is kept when both the old and the new row have a picture; only its
            // content changes.
            image_->setMedia(*api_, *media);
        }
    } else {
        if (image_) {
            delete image_;
            image_ = nullptr;
        }
        if (!noImage_) {
            const KaveloraTheme& theme = themeFor(this);
            noImage_ = new KitIconView(QStringLiteral("restaurant_menu"), 28, this);
            noImage_->setObjectName(QStringLiteral("MenuProductNoImage"));
            // The same 76 as the image gets, so the texts stay in place when a card switches
            // between the two.
            noImage_->setBox(76, theme.card, 8);
            noImage_->setColor(theme.onSurfaceMuted);
            line_->insertWidget(0, noImage_, 0, Qt::AlignVCenter);
        }
    }
    const QString name = json::text(row, "name").value_or(QString());
    if (name_->fullText() != name)
        name_->setFullText(name);
    const auto category = row.find("category");
    // A missing category, or one that is not an object, counts as an empty name.
    const QString categoryName = category != row.end() && category->is_object()
                                     ? json::text(*category, "name").value_or(QString())
                                     : QString();
    const QString status = menuJoined(categoryName, statusText(row));
    if (status_->fullText() != status)
        status_->setFullText(status);
    const QString price = priceText(row.value("price", Json()));
    if (price_->text() != price)
        price_->setText(price);
    hide_->setVisible(controls.hide);
    delete_->setVisible(controls.remove);
    if (isClickable() != controls.edit)
        setClickable(controls.edit);
}

GlassIconButton* MenuProductCard::hideButton() const {
    // Asks isHidden() and not isVisible(), which would also be false whenever the card itself is
    // not on screen.
    return hide_->isHidden() ? nullptr : hide_;
}

GlassIconButton* MenuProductCard::deleteButton() const {
    return delete_->isHidden() ? nullptr : delete_;
}

// Being unpublished comes first: a row that is available but not published reads as hidden.
QString MenuProductCard::statusText(const Json& row) {
    if (!json::isTrue(row, "published"))
        return menuText(QStringLiteral("مخفي"), QStringLiteral("Hidden"));
    return json::isTrue(row, "available")
               ? menuText(QStringLiteral("متوفر"), QStringLiteral("Available"))
               : menuText(QStringLiteral("غير متوفر"), QStringLiteral("Unavailable"));
}

// A price that is missing or not a whole number is shown as 0. In English, 1500 reads as 1,500
// IQD.
QString MenuProductCard::priceText(const Json& price) {
    const qint64 amount = json::wholeNumber(price).value_or(0);
    const bool arabic = appLanguage() == QStringLiteral("ar");
    // Isolated, a minus stays in front of the digits next to the Arabic currency.
    return leftToRightRun(numberLocale().toString(amount),
                          arabic ? Qt::RightToLeft : Qt::LeftToRight) +
           (arabic ? QStringLiteral(" د.ع") : QStringLiteral(" IQD"));
}

// ---------------------------------------------------------------------------------------

MenuProductsList::MenuProductsList(const MenuAdminApi* api, MenuProductModel* items,
                                   QSet<QString> permissions, Actions actions, QWidget* parent)
    : QWidget(parent)
    , api_(api)
    , items_(items)
    , permissions_(std::move(permissions))
    , actions_(std::move(actions)) {
    // api_ and items_ are used through plain pointers, so both have to outlive the list.
    setObjectName(QStringLiteral("MenuProductsList"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    view_ = new KitListView(this);
    view_->setObjectName(QStringLiteral("MenuProductsScroll"));
    view_->setContentMargins(QMargins(12, 12, 12, 12));
    view_->setSpacing(12, 12);
    view_->setColumnRule(&MenuProductsList::columnsFor);
    // Matches the fixed height that makeCard() gives the cards.
    view_->setEstimatedRowHeight(qRound(kCellHeight * textScale(this)));
    outer->addWidget(view_);

    // Kept as a member because setPermissions() adds the add button to its layout and removes it
    // again.
    header_ = new QWidget;
    auto* headerLine = new QHBoxLayout(header_);
    headerLine->setContentsMargins(0, 0, 0, 0);
    search_ = new KitTextField(QString(), header_);
    search_->setObjectName(QStringLiteral("MenuProductsSearch"));
    search_->setHint(menuText(QStringLiteral("بحث بالأصناف"), QStringLiteral("Search products")));
    search_->setLeadingIcon(QStringLiteral("search"));
    search_->setMaxLength(100);
    search_->setCounterVisible(false);
    search_->setSubmitsOnEnter(false);
    search_->setFixedWidth(300);
    // A search starts with Enter, not while typing. An empty text is passed on as well.
    connect(search_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (actions_.search)
            actions_.search(search_->text());
    });
    headerLine->addWidget(search_);
    headerLine->addStretch(1);
    view_->setHeader(header_);

    // Progress, error, retry button and the empty note share this one footer; updateFooter()
    // decides which of them are visible.
    auto* footer = new QWidget;
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    progress_ = new LinearProgress(footer);
    progress_->setObjectName(QStringLiteral("MenuProductsProgress"));
    column->addWidget(progress_);
    errorLabel_ = menuErrorLabel(QString(), footer);
    errorLabel_->setObjectName(QStringLiteral("MenuProductsError"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    column->addWidget(errorLabel_);
    retry_ = new KitButton(menuText(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry")),
                           ButtonVariant::Text, QStringLiteral("refresh"), footer);
    retry_->setObjectName(QStringLiteral("MenuProductsRetry"));
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (actions_.retry)
            actions_.retry();
    });
    column->addWidget(retry_, 0, Qt::AlignCenter);
    empty_ = new QLabel(
        menuText(QStringLiteral("لا توجد أصناف."), QStringLiteral("No products found.")), footer);
    empty_->setObjectName(QStringLiteral("MenuProductsEmpty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("kitRole", QStringLiteral("muted"));
    column->addWidget(empty_);
    view_->setFooter(footer);

    // The view builds cards with the first function and fills them with the second. The cast holds
    // because the first one creates nothing but MenuProductCard.
    view_->setCards([this](QWidget* parent) { return makeCard(parent); },
                    [this](QWidget* card, const QModelIndex& index) {
                        bindCard(static_cast<MenuProductCard*>(card), index);
                    });
    view_->setModel(items_);
    connect(view_, &KitListView::scrolled, this, &MenuProductsList::scrolled);
    // The footer's "No products found." follows the rows as well as the state.
    connect(items_, &QAbstractItemModel::modelReset, this, &MenuProductsList::updateFooter);
    connect(items_, &QAbstractItemModel::rowsInserted, this, &MenuProductsList::updateFooter);
    connect(items_, &QAbstractItemModel::rowsRemoved, this, &MenuProductsList::updateFooter);
    // Creates the add button if the user may use it, and gives the footer its first state.
    setPermissions(permissions_);
}

// The signals are connected once per card, not per row. Each handler asks requestedRow() on the
// click, because the card may show another row by then.
MenuProductCard* MenuProductsList::makeCard(QWidget* parent) {
    auto* card = new MenuProductCard(api_, parent);
    card->setFixedHeight(qRound(kCellHeight * textScale(this)));
    connect(card, &GlassCard::clicked, this, [this, card] {
        const std::optional<Json> row = requestedRow(card);
        // Passes only the id, since MenuProductsTab::edit() fetches the full record. Hiding and
        // deleting pass the row, whose name their dialogs show.
        if (row && actions_.edit)
            actions_.edit(json::integer(*row, "id"));
    });
    connect(card, &MenuProductCard::hideRequested, this, [this, card] {
        if (const std::optional<Json> row = requestedRow(card); row && actions_.hide)
            actions_.hide(*row);
    });
    connect(card, &MenuProductCard::deleteRequested, this, [this, card] {
        if (const std::optional<Json> row = requestedRow(card); row && actions_.remove)
            actions_.remove(*row);
    });
    return card;
}

void MenuProductsList::bindCard(MenuProductCard* card, const QModelIndex& index) const {
    const Json& row = items_->at(kitSourceRow(index)).row;
    // Without an id there is nothing the server could edit, hide or delete.
    const bool known = json::integer(row, "id").has_value();
    const bool archive = known && permissions_.contains(QStringLiteral("products.archive"));
    MenuProductCard::Controls controls;
    controls.edit =
        known && permissions_.contains(QStringLiteral("products.update")) && bool(actions_.edit);
    // Hiding needs a published row, deleting does not: with "products.archive", an unpublished
    // product still gets its delete button but no hide button.
    controls.hide = archive && json::isTrue(row, "published") && bool(actions_.hide);
    controls.remove = archive && bool(actions_.remove);
    card->setRow(row, controls);
}

// Returns a copy, so the row stays usable while a dialog is open even if the model changes. A card
// that stands for no valid row gives nullopt.
std::optional<Json> MenuProductsList::requestedRow(const MenuProductCard* card) const {
    // The cards' actions are inert while an operation runs.
    if (loading_)
        return std::nullopt;
    const int row = view_->rowOfCard(card);
    if (row < 0 || row >= items_->size())
        return std::nullopt;
    return items_->at(row).row;
}

void MenuProductsList::setPermissions(QSet<QString> permissions) {
    permissions_ = std::move(permissions);
    const bool create = permissions_.contains(QStringLiteral("products.create"));
    // The button exists only while the user may create products. Setting the same right again
    // neither adds a second one nor replaces the first.
    if (create && !add_) {
        add_ = new KitButton(menuText(QStringLiteral("إضافة صنف"), QStringLiteral("Add product")),
                             ButtonVariant::Filled, QStringLiteral("add"), header_);
        add_->setObjectName(QStringLiteral("MenuAddProduct"));
        connect(add_, &QPushButton::clicked, this, [this] {
            if (actions_.edit)
                actions_.edit(std::nullopt);
        });
        header_->layout()->addWidget(add_);
    } else if (!create && add_) {
        // The pointer is cleared right away so that updateFooter() below does not touch a button
        // waiting for deletion.
        add_->deleteLater();
        add_ = nullptr;
    }
    // The cards on screen show the new controls; the others get them when they are built.
    items_->updateAll([](MenuProductItem&) { return true; });
    updateFooter();
}

// One column for each full 350 pixels, but at least one and at most four: a width of 300 gives 1,
// 1100 gives 3 and 2000 gives 4.
int MenuProductsList::columnsFor(int width) {
    return std::clamp(width / kColumnWidth, 1, 4);
}

int MenuProductsList::columns() const {
    return view_->columnCount();
}

QList<MenuProductCard*> MenuProductsList::cards() const {
    QList<MenuProductCard*> out;
    for (QWidget* card : view_->cards())
        out.append(static_cast<MenuProductCard*>(card));
    return out;
}

int MenuProductsList::remainingExtent() const {
    return view_->distanceToEnd();
}

void MenuProductsList::setState(bool loading, const QString& error) {
    // Busy and error change the header and the footer; the cards stay as they are.
    loading_ = loading;
    error_ = error;
    updateFooter();
}

// The empty note appears only when nothing is loading, no error is shown and the model has no
// rows, so it cannot stand beside the progress bar or an error. add_ is null for a user who may
// not create products.
void MenuProductsList::updateFooter() {
    if (add_)
        add_->setEnabled(!loading_);
    progress_->setVisible(loading_);
    if (errorLabel_->text() != error_)
        errorLabel_->setText(error_);
    errorLabel_->setVisible(!error_.isEmpty());
    retry_->setVisible(!error_.isEmpty());
    empty_->setVisible(!loading_ && error_.isEmpty() && items_->isEmpty());
}

// ---------------------------------------------------------------------------------------

MenuProductsTab::MenuProductsTab(const MenuAdminApi* api, Json setup, QSet<QString> permissions,
                                 QWidget* parent)
    : QWidget(parent)
    , api_(api)
    , setup_(std::move(setup))
    , permissions_(std::move(permissions))
    , step_(new GuardedStep(this, QStringLiteral("MenuProducts")))
    , items_(new MenuProductModel([](const MenuProductItem& item) { return item.key; }, this)) {
    setObjectName(QStringLiteral("MenuProductsTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The callbacks are stored in the list, so they hold a guarded pointer to the tab and do
    // nothing once it is gone.
    QPointer<MenuProductsTab> self(this);
    MenuProductsList::Actions actions;
    actions.edit = [self](std::optional<qint64> id) {
        // The callback cannot wait for a coroutine, so this starts it and returns.
        if (self)
            fireAndForget(self->edit(id), "MenuProducts", "edit");
    };
    actions.hide = [self](Json row) {
        if (self)
            fireAndForget(self->archive(std::move(row)), "MenuProducts", "archive");
    };
    actions.remove = [self](Json row) {
        if (self)
            fireAndForget(self->remove(std::move(row)), "MenuProducts", "delete");
    };
    actions.search = [self](QString text) {
        if (self)
            fireAndForget(self->search(std::move(text)), "MenuProducts", "search");
    };
    actions.retry = [self] {
        if (self)
            fireAndForget(self->retry(), "MenuProducts", "retry");
    };
    list_ = new MenuProductsList(api_, items_, permissions_, std::move(actions), this);
    layout->addWidget(list_);
    connect(step_, &GuardedStep::busyChanged, this, [this] { refresh(); });
    connect(step_, &GuardedStep::errorChanged, this, [this] { refresh(); });
    // Fires on every scroll; loadMore() itself returns early unless the end is near and a further
    // page exists.
    connect(list_, &MenuProductsList::scrolled, this,
            [this] { fireAndForget(loadMore(), "MenuProducts", "loadMore"); });
    refresh();
}

// The new setup is used by the next editor that opens. Permissions go to the list only when they
// differ, because setting them refreshes all cards.
void MenuProductsTab::setSetup(Json setup, QSet<QString> permissions) {
    setup_ = std::move(setup);
    if (permissions != permissions_) {
        permissions_ = std::move(permissions);
        list_->setPermissions(permissions_);
    }
}

// The first show loads the first page, so a tab that is never opened sends no request. Later shows
// check for more rows, since loadMore() does nothing while the list is hidden and may have stopped
// before the view was full.
void MenuProductsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!started_) {
        started_ = true;
        fireAndForget(reload(), "MenuProducts", "load");
    } else {
        scheduleLoadMore();
    }
}

bool MenuProductsTab::isLoading() const {
    return step_->isBusy();
}

QString MenuProductsTab::errorText() const {
    return step_->error();
}

void MenuProductsTab::refresh() {
    list_->setState(step_->isBusy(), step_->error());
}

// Copies the rows in list order, so callers cannot change the model through the result.
QList<Json> MenuProductsTab::items() const {
    QList<Json> rows;
    rows.reserve(items_->size());
    for (const MenuProductItem& item : items_->records())
        rows.append(item.row);
    return rows;
}

// Page 2 of a search for "tea" gives "products?page=2&q=tea". With an empty search the path ends
// in a bare "&q" without an equals sign.
QString MenuProductsTab::queryPath(int page, const QString& search) {
    const QString q = formEncoded(search);
    return QStringLiteral("products?page=") + QString::number(page) + QStringLiteral("&q") +
           (q.isEmpty() ? QString() : QStringLiteral("=") + q);
}

// The common way for all operations of the tab. It emits settled() whether the step reports
// success or not, unless the tab was destroyed meanwhile; the result still goes to the caller
// then.
QCoro::Task<bool> MenuProductsTab::run(Operation operation) {
    QPointer<MenuProductsTab> self(this);
    // Named first: g++ 12 destroys temporaries of a co_await expression too early.
    GuardedStep::Fallback fallback = [](const std::exception&) {
        return menuText(QStringLiteral("تعذّر إكمال العملية."),
                        QStringLiteral("Could not complete the request."));
    };
    const bool done = co_await step_->run(std::move(operation), std::move(fallback));
    if (self)
        Q_EMIT self->settled();
    co_return done;
}

// Fetches the page after the current one, or the first page again. It is meant to run inside an
// operation given to run(), which receives its exceptions.
QCoro::Task<> MenuProductsTab::load(bool append) {
    QPointer<MenuProductsTab> self(this);
    // Stored before the request, so that retry() knows which kind of load failed.
    append_ = append;
    // page_ moves on only after an answer: if page 3 fails while page_ is 2, the next attempt asks
    // for page 3 again.
    const int page = append ? page_ + 1 : 1;
    // The copy lives in the coroutine, so the pending request does not depend on api_ staying
    // valid.
    const MenuAdminApi api = *api_;
    const QString path = queryPath(page, search_);
    Json answer = co_await api.get(path);
    if (!self)
        co_return;
    // The rows move from the answer into the list; a page may hold thousands.
    const auto items = answer.find("items");
    QList<Json> rows = menuRows(items == answer.end() ? Json() : std::move(*items));
    self->showPage(std::move(rows), append);
    self->page_ = page;
    self->refresh();
    // Checked against the range of int before the cast below, which would otherwise change a
    // larger number silently. The rows are already in the list by now and stay there if this
    // throws.
    const std::optional<qint64> last = json::integer(answer, "last_page");
    if (!last || *last < std::numeric_limits<int>::min() || *last > std::numeric_limits<int>::max())
        throw FormatError(QStringLiteral("Invalid products page."));
    self->lastPage_ = int(*last);
    // Goes through the timer because the step is still busy here, and loadMore() returns at once
    // while it is.
    self->scheduleLoadMore();
}

// An empty key marks a row without an id, which showPage() never matches with another one.
QString MenuProductsTab::productKey(const Json& row) {
    const std::optional<qint64> id = json::integer(row, "id");
    return id ? QString::number(*id) : QString();
}

// Puts a page into the model: a first page replaces all rows, a further page is merged by id.
void MenuProductsTab::showPage(QList<Json> rows, bool append) {
    // A row without an id, or a second row of one id in a first page, keeps a row of its
    // own: the list tells rows of one key apart.
    if (!append) {
        QVector<MenuProductItem> items;
        items.reserve(rows.size());
        for (Json& row : rows) {
            // Read before the row is moved away on the next line.
            QString key = productKey(row);
            items.append({std::move(row), std::move(key)});
        }
        items_->setRecords(std::move(items));
        return;
    }
    // A product met again (the order moved between pages) keeps its first place and takes
    // the later data.
    QVector<MenuProductItem> more;
    // Maps an id to its index in `more`, for rows of this page that the model does not have yet.
    // If the list holds 5 and 7 and the page brings 7, 9 and 9, then 7 is updated in place, the
    // first 9 is queued and the second replaces its data, so one row is added.
    QHash<QString, int> pending;
    for (Json& row : rows) {
        const QString key = productKey(row);
        // Without an id there is nothing to compare, so the row is added as a new one.
        if (key.isEmpty()) {
            more.append({std::move(row), key});
            continue;
        }
        const int known = items_->rowOfKey(key);
        if (known >= 0) {
            items_->update(known, [&row](MenuProductItem& item) { item.row = std::move(row); });
        } else if (const auto it = pending.constFind(key); it != pending.cend()) {
            more[*it].row = std::move(row);
        } else {
            pending.insert(key, int(more.size()));
            more.append({std::move(row), key});
        }
    }
    items_->append(std::move(more));
}

// The timer is tied to the tab, so it does not fire once the tab is destroyed.
void MenuProductsTab::scheduleLoadMore() {
    // Once the new rows are drawn: a page too short to fill the view pulls the next one.
    QTimer::singleShot(0, this, [this] { fireAndForget(loadMore(), "MenuProducts", "loadMore"); });
}

QCoro::Task<> MenuProductsTab::reload() {
    Operation operation = [self = QPointer<MenuProductsTab>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->load(false);
    };
    co_await run(std::move(operation));
}

// Called after scrolls, loads and shows, so it must be cheap to call for nothing. Each load
// schedules another check, which fetches page after page until the view is filled or the last page
// is reached.
QCoro::Task<> MenuProductsTab::loadMore() {
    // An error stops the paging until another operation clears it; otherwise each scroll would
    // send the failing request again.
    if (step_->hasError() || step_->isBusy() || page_ >= lastPage_)
        co_return;
    if (!list_->isVisible() || list_->remainingExtent() > kNearEnd)
        co_return;
    Operation operation = [self = QPointer<MenuProductsTab>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->load(true);
    };
    co_await run(std::move(operation));
}

QCoro::Task<> MenuProductsTab::search(QString text) {
    Operation operation = [self = QPointer<MenuProductsTab>(this), text]() -> QCoro::Task<> {
        if (!self)
            co_return;
        // Set inside the operation, not before run(), so the text changes only when its load
        // really starts. Later pages use the same text, which keeps them in line with the rows
        // shown.
        self->search_ = text.trimmed();
        co_await self->load(false);
        // Only after the new rows are in: the old scroll position means nothing in the new result.
        if (self)
            self->list_->scrollArea()->scrollToTop();
    };
    co_await run(std::move(operation));
}

// Repeats the latest load, as a first or a further page. It does not repeat a hide or a delete
// that failed.
QCoro::Task<> MenuProductsTab::retry() {
    Operation operation = [self = QPointer<MenuProductsTab>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->load(self->append_);
    };
    co_await run(std::move(operation));
}

// With an id the full record is fetched first and handed to the editor; without one the editor
// gets no record and starts a new product.
QCoro::Task<> MenuProductsTab::edit(std::optional<qint64> id) {
    Operation operation = [self = QPointer<MenuProductsTab>(this), id]() -> QCoro::Task<> {
        if (!self)
            co_return;
        std::optional<Json> record;
        if (id) {
            const MenuAdminApi api = *self->api_;
            const QString path = productPath(*id);
            record = co_await api.get(path);
            // The tab may have gone during the request, and the editor below needs its members.
            if (!self)
                co_return;
        }
        PageNavigator* navigator = PageNavigator::of(self);
        if (!navigator)
            co_return;
        // The tab stays busy while the editor is open: nothing else starts meanwhile.
        const QVariant result = co_await navigator->pushForResult(
            new MenuProductEditor(self->api_, self->setup_, self->permissions_, record));
        // Only a result of true reloads the list, from the first page. With any other result the
        // rows and the scroll position stay as they are.
        if (self && result == QVariant(true))
            co_await self->load(false);
    };
    co_await run(std::move(operation));
}

QCoro::Task<> MenuProductsTab::archive(Json row) {
    // Keeps the question from appearing while another operation runs. The dialog is awaited
    // outside run(), so the tab does not count as busy while the user decides.
    if (step_->isBusy())
        co_return;
    QPointer<MenuProductsTab> self(this);
    ConfirmOptions options;
    options.title = menuText(QStringLiteral("إخفاء الصنف"), QStringLiteral("Hide product"));
    options.message = json::text(row, "name").value_or(QString());
    options.confirmText = menuText(QStringLiteral("إخفاء"), QStringLiteral("Hide"));
    options.cancelText = menuText(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.iconName = QStringLiteral("visibility_off");
    const bool confirmed = co_await ConfirmDialog::ask(this, options);
    if (!confirmed || !self)
        co_return;
    // The operation needs only the number, so it captures the id and not the whole row.
    const qint64 id = json::integer(row, "id").value_or(0);
    Operation operation = [self, id]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const MenuAdminApi api = *self->api_;
        const QString path = productPath(id) + QStringLiteral("/archive");
        co_await api.post(path, Json::object());
        // Loads the first page again under the current search, so the rows reflect what the server
        // now holds.
        if (self)
            co_await self->load(false);
    };
    co_await run(std::move(operation));
}

// Follows the same steps as archive(), but sends a delete request to the product's own path:
// "products/12" where hiding posts to "products/12/archive".
QCoro::Task<> MenuProductsTab::remove(Json row) {
    if (step_->isBusy())
        co_return;
    QPointer<MenuProductsTab> self(this);
    const QString name = json::text(row, "name").value_or(QString());
    ConfirmOptions options;
    options.title = menuText(QStringLiteral("حذف الصنف"), QStringLiteral("Delete product"));
    // The name is isolated because its script may run against the direction of the sentence, which
    // could otherwise reorder the quotation marks and the words around it.
    options.message =
        menuText(QStringLiteral("هل أنت متأكد من حذف الصنف «%1» نهائياً؟"),
                 QStringLiteral("Are you sure you want to permanently delete \"%1\"?"))
            .arg(isolatedRun(name));
    options.confirmText =
        menuText(QStringLiteral("حذف نهائياً"), QStringLiteral("Delete permanently"));
    options.cancelText = menuText(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.iconName = QStringLiteral("delete");
    options.destructive = true;
    const bool confirmed = co_await ConfirmDialog::ask(this, options);
    // The user may have declined, or the tab may have been destroyed while the dialog was open; in
    // both cases no request is sent.
    if (!confirmed || !self)
        co_return;
    const qint64 id = json::integer(row, "id").value_or(0);
    Operation operation = [self, id]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const MenuAdminApi api = *self->api_;
        const QString path = productPath(id);
        co_await api.del(path);
        if (self)
            co_await self->load(false);
    };
    co_await run(std::move(operation));
}
