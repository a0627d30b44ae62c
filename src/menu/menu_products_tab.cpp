#include "menu/menu_products_tab.h"

#include "app/page_navigator.h"
#include "design_system/confirm_dialog.h"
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
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kColumnWidth = 350;
constexpr int kCellHeight = 138;
constexpr int kNearEnd = 320;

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
    const qreal scale = QFontInfo(widget->font()).pixelSize() / 14.0;
    return std::clamp(scale, 1.0, 2.0);
}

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

MenuProductCard::MenuProductCard(const MenuAdminApi* api, const Json& row,
                                 std::function<void()> edit, std::function<void()> hide,
                                 std::function<void()> remove, QWidget* parent)
    : GlassCard(parent) {
    setObjectName(QStringLiteral("MenuProductCard"));
    id_ = json::integer(row, "id").value_or(0);
    const KaveloraTheme& theme = themeFor(parent ? parent : this);
    auto* line = new QHBoxLayout;
    line->setSpacing(12);
    contentLayout()->addLayout(line);
    const auto media = row.find("media");
    if (media != row.end() && media->is_object()) {
        line->addWidget(new MenuImage(*api, *media, 76, this), 0, Qt::AlignVCenter);
    } else {
        auto* none = new KitIconView(QStringLiteral("restaurant_menu"), 28, this);
        none->setObjectName(QStringLiteral("MenuProductNoImage"));
        none->setBox(76, theme.card, 8);
        none->setColor(theme.onSurfaceMuted);
        line->addWidget(none, 0, Qt::AlignVCenter);
    }
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addStretch(1);
    auto* name = new QLabel(json::text(row, "name").value_or(QString()), this);
    name->setObjectName(QStringLiteral("MenuProductName"));
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setMaximumHeight(2 * name->fontMetrics().lineSpacing() + 2);
    QFont nameFont = name->font();
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    // Names in the other script still line up with the rest of the card.
    alignToReading(name);
    texts->addWidget(name);
    texts->addSpacing(4);
    const auto category = row.find("category");
    const QString categoryName = category != row.end() && category->is_object()
                                     ? json::text(*category, "name").value_or(QString())
                                     : QString();
    auto* status = new QLabel(menuJoined(categoryName, statusText(row)), this);
    status->setObjectName(QStringLiteral("MenuProductStatus"));
    status->setTextFormat(Qt::PlainText);
    status->setProperty("kitRole", QStringLiteral("muted"));
    alignToReading(status);
    texts->addWidget(status);
    texts->addSpacing(5);
    auto* price = new QLabel(priceText(row.value("price", Json())), this);
    price->setObjectName(QStringLiteral("MenuProductPrice"));
    price->setTextFormat(Qt::PlainText);
    QFont priceFont = price->font();
    priceFont.setWeight(QFont::DemiBold);
    price->setFont(priceFont);
    setTextColor(price, theme.primary);
    alignToReading(price);
    texts->addWidget(price);
    texts->addStretch(1);
    line->addLayout(texts, 1);
    if (hide) {
        hide_ = new GlassIconButton(
            QStringLiteral("visibility_off"),
            menuText(QStringLiteral("إخفاء الصنف"), QStringLiteral("Hide product")), this);
        hide_->setObjectName(QStringLiteral("MenuProductHide"));
        hide_->setFlat(true);
        connect(hide_, &QAbstractButton::clicked, this, [hide] { hide(); });
        line->addWidget(hide_, 0, Qt::AlignVCenter);
    }
    if (remove) {
        delete_ = new GlassIconButton(
            QStringLiteral("delete"),
            menuText(QStringLiteral("حذف الصنف"), QStringLiteral("Delete product")), this);
        delete_->setObjectName(QStringLiteral("MenuProductDelete"));
        delete_->setFlat(true);
        delete_->setIconColor(theme.error);
        connect(delete_, &QAbstractButton::clicked, this, [remove] { remove(); });
        line->addWidget(delete_, 0, Qt::AlignVCenter);
    }
    if (edit) {
        setClickable(true);
        connect(this, &GlassCard::clicked, this, [edit] { edit(); });
    }
}

QString MenuProductCard::statusText(const Json& row) {
    if (!json::isTrue(row, "published"))
        return menuText(QStringLiteral("مخفي"), QStringLiteral("Hidden"));
    return json::isTrue(row, "available")
               ? menuText(QStringLiteral("متوفر"), QStringLiteral("Available"))
               : menuText(QStringLiteral("غير متوفر"), QStringLiteral("Unavailable"));
}

QString MenuProductCard::priceText(const Json& price) {
    const qint64 amount = price.is_number_integer() ? price.get<qint64>() : 0;
    return numberLocale().toString(amount) + (appLanguage() == QStringLiteral("ar")
                                                  ? QStringLiteral(" د.ع")
                                                  : QStringLiteral(" IQD"));
}

// ---------------------------------------------------------------------------------------

MenuProductsList::MenuProductsList(const MenuAdminApi* api, QSet<QString> permissions,
                                   Actions actions, QWidget* parent)
    : QWidget(parent)
    , api_(api)
    , permissions_(std::move(permissions))
    , actions_(std::move(actions)) {
    setObjectName(QStringLiteral("MenuProductsList"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("MenuProductsScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll_);
    inner_ = new QWidget;
    auto* column = new QVBoxLayout(inner_);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    header_ = new QWidget(inner_);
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
    connect(search_->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (actions_.search)
            actions_.search(search_->text());
    });
    headerLine->addWidget(search_);
    headerLine->addStretch(1);
    column->addWidget(header_);

    grid_ = new QWidget(inner_);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(12);
    column->addWidget(grid_);

    progress_ = new LinearProgress(inner_);
    progress_->setObjectName(QStringLiteral("MenuProductsProgress"));
    column->addWidget(progress_);
    errorLabel_ = menuErrorLabel(QString(), inner_);
    errorLabel_->setObjectName(QStringLiteral("MenuProductsError"));
    errorLabel_->setAlignment(Qt::AlignCenter);
    column->addWidget(errorLabel_);
    retry_ = new KitButton(menuText(QStringLiteral("إعادة المحاولة"), QStringLiteral("Retry")),
                           ButtonVariant::Text, QStringLiteral("refresh"), inner_);
    retry_->setObjectName(QStringLiteral("MenuProductsRetry"));
    connect(retry_, &QPushButton::clicked, this, [this] {
        if (actions_.retry)
            actions_.retry();
    });
    column->addWidget(retry_, 0, Qt::AlignCenter);
    empty_ = new QLabel(
        menuText(QStringLiteral("لا توجد أصناف."), QStringLiteral("No products found.")), inner_);
    empty_->setObjectName(QStringLiteral("MenuProductsEmpty"));
    empty_->setTextFormat(Qt::PlainText);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setProperty("kitRole", QStringLiteral("muted"));
    column->addWidget(empty_);
    column->addStretch(1);
    scroll_->setWidget(inner_);
    scroll_->viewport()->installEventFilter(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { Q_EMIT scrolled(); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { Q_EMIT scrolled(); });
    setPermissions(permissions_);
}

void MenuProductsList::setPermissions(QSet<QString> permissions) {
    permissions_ = std::move(permissions);
    const bool create = permissions_.contains(QStringLiteral("products.create"));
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
        add_->deleteLater();
        add_ = nullptr;
    }
    rebuild();
}

int MenuProductsList::columnsFor(int width) {
    return std::clamp(width / kColumnWidth, 1, 4);
}

QList<MenuProductCard*> MenuProductsList::cards() const {
    QList<MenuProductCard*> out;
    for (const QPointer<MenuProductCard>& card : cards_)
        if (card)
            out.append(card);
    return out;
}

int MenuProductsList::remainingExtent() const {
    const int content = inner_->layout()->sizeHint().height();
    return std::max(0, content - scroll_->viewport()->height() -
                           scroll_->verticalScrollBar()->value());
}

void MenuProductsList::setState(const QList<Json>& items, bool loading, const QString& error) {
    items_ = items;
    loading_ = loading;
    error_ = error;
    rebuild();
}

void MenuProductsList::rebuild() {
    for (const QPointer<MenuProductCard>& card : cards_)
        if (card) {
            gridLayout_->removeWidget(card);
            card->hide();
            card->deleteLater();
        }
    cards_.clear();
    const bool update = permissions_.contains(QStringLiteral("products.update"));
    const bool archive = permissions_.contains(QStringLiteral("products.archive"));
    for (const Json& row : items_) {
        std::function<void()> edit;
        std::function<void()> hide;
        std::function<void()> remove;
        if (!loading_) {
            if (update && actions_.edit) {
                const std::optional<qint64> id = json::integer(row, "id");
                edit = [this, id] { actions_.edit(id); };
            }
            if (archive && json::isTrue(row, "published") && actions_.hide)
                hide = [this, row] { actions_.hide(row); };
            if (archive && actions_.remove)
                remove = [this, row] { actions_.remove(row); };
        }
        auto* card = new MenuProductCard(api_, row, edit, hide, remove, grid_);
        card->setFixedHeight(qRound(kCellHeight * textScale(this)));
        cards_.append(card);
    }
    placeCards();
    if (add_)
        add_->setEnabled(!loading_);
    progress_->setVisible(loading_);
    errorLabel_->setText(error_);
    errorLabel_->setVisible(!error_.isEmpty());
    retry_->setVisible(!error_.isEmpty());
    empty_->setVisible(!loading_ && error_.isEmpty() && items_.isEmpty());
}

void MenuProductsList::placeCards() {
    const int margins =
        inner_->layout()->contentsMargins().left() + inner_->layout()->contentsMargins().right();
    columns_ = columnsFor(scroll_->viewport()->width() - margins);
    for (const QPointer<MenuProductCard>& card : cards_)
        if (card)
            gridLayout_->removeWidget(card);
    for (int c = 0; c < 4; ++c)
        gridLayout_->setColumnStretch(c, c < columns_ ? 1 : 0);
    int index = 0;
    for (const QPointer<MenuProductCard>& card : cards_) {
        if (!card)
            continue;
        gridLayout_->addWidget(card, index / columns_, index % columns_);
        card->show();
        ++index;
    }
}

bool MenuProductsList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == scroll_->viewport() && event->type() == QEvent::Resize) {
        const int margins = inner_->layout()->contentsMargins().left() +
                            inner_->layout()->contentsMargins().right();
        if (columnsFor(scroll_->viewport()->width() - margins) != columns_)
            placeCards();
        Q_EMIT scrolled();
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

MenuProductsTab::MenuProductsTab(const MenuAdminApi* api, Json setup, QSet<QString> permissions,
                                 QWidget* parent)
    : QWidget(parent)
    , api_(api)
    , setup_(std::move(setup))
    , permissions_(std::move(permissions))
    , step_(new GuardedStep(this, QStringLiteral("MenuProducts"))) {
    setObjectName(QStringLiteral("MenuProductsTab"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<MenuProductsTab> self(this);
    MenuProductsList::Actions actions;
    actions.edit = [self](std::optional<qint64> id) {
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
    list_ = new MenuProductsList(api_, permissions_, std::move(actions), this);
    layout->addWidget(list_);
    connect(step_, &GuardedStep::busyChanged, this, [this] { refresh(); });
    connect(step_, &GuardedStep::errorChanged, this, [this] { refresh(); });
    connect(list_, &MenuProductsList::scrolled, this,
            [this] { fireAndForget(loadMore(), "MenuProducts", "loadMore"); });
    refresh();
}

void MenuProductsTab::setSetup(Json setup, QSet<QString> permissions) {
    setup_ = std::move(setup);
    if (permissions != permissions_) {
        permissions_ = std::move(permissions);
        list_->setPermissions(permissions_);
    }
}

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
    list_->setState(items_, step_->isBusy(), step_->error());
}

QString MenuProductsTab::queryPath(int page, const QString& search) {
    const QString q = formEncoded(search);
    return QStringLiteral("products?page=") + QString::number(page) + QStringLiteral("&q") +
           (q.isEmpty() ? QString() : QStringLiteral("=") + q);
}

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

QCoro::Task<> MenuProductsTab::load(bool append) {
    QPointer<MenuProductsTab> self(this);
    append_ = append;
    const int page = append ? page_ + 1 : 1;
    const MenuAdminApi api = *api_;
    const QString path = queryPath(page, search_);
    const Json answer = co_await api.get(path);
    if (!self)
        co_return;
    const QList<Json> rows = menuRows(answer.value("items", Json()));
    if (append) {
        // A product met again (the order moved between pages) keeps its first place and
        // takes the later data.
        QList<Json> merged = self->items_;
        for (const Json& row : rows) {
            const std::optional<qint64> id = json::integer(row, "id");
            auto at = std::find_if(merged.begin(), merged.end(), [&](const Json& known) {
                return id && json::integer(known, "id") == id;
            });
            if (at != merged.end())
                *at = row;
            else
                merged.append(row);
        }
        self->items_ = std::move(merged);
    } else {
        self->items_ = rows;
    }
    self->page_ = page;
    self->refresh();
    const auto last = answer.find("last_page");
    if (last == answer.end() || !last->is_number_integer())
        throw FormatError(QStringLiteral("Invalid products page."));
    self->lastPage_ = int(last->get<qint64>());
    self->scheduleLoadMore();
}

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

QCoro::Task<> MenuProductsTab::loadMore() {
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
        self->search_ = text.trimmed();
        co_await self->load(false);
        if (self)
            self->list_->scrollArea()->verticalScrollBar()->setValue(0);
    };
    co_await run(std::move(operation));
}

QCoro::Task<> MenuProductsTab::retry() {
    Operation operation = [self = QPointer<MenuProductsTab>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->load(self->append_);
    };
    co_await run(std::move(operation));
}

QCoro::Task<> MenuProductsTab::edit(std::optional<qint64> id) {
    Operation operation = [self = QPointer<MenuProductsTab>(this), id]() -> QCoro::Task<> {
        if (!self)
            co_return;
        std::optional<Json> record;
        if (id) {
            const MenuAdminApi api = *self->api_;
            const QString path = productPath(*id);
            record = co_await api.get(path);
            if (!self)
                co_return;
        }
        PageNavigator* navigator = PageNavigator::of(self);
        if (!navigator)
            co_return;
        // The tab stays busy while the editor is open: nothing else starts meanwhile.
        const QVariant result = co_await navigator->pushForResult(
            new MenuProductEditor(self->api_, self->setup_, self->permissions_, record));
        if (self && result == QVariant(true))
            co_await self->load(false);
    };
    co_await run(std::move(operation));
}

QCoro::Task<> MenuProductsTab::archive(Json row) {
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
    const qint64 id = json::integer(row, "id").value_or(0);
    Operation operation = [self, id]() -> QCoro::Task<> {
        if (!self)
            co_return;
        const MenuAdminApi api = *self->api_;
        const QString path = productPath(id) + QStringLiteral("/archive");
        co_await api.post(path, Json::object());
        if (self)
            co_await self->load(false);
    };
    co_await run(std::move(operation));
}

QCoro::Task<> MenuProductsTab::remove(Json row) {
    if (step_->isBusy())
        co_return;
    QPointer<MenuProductsTab> self(this);
    const QString name = json::text(row, "name").value_or(QString());
    ConfirmOptions options;
    options.title = menuText(QStringLiteral("حذف الصنف"), QStringLiteral("Delete product"));
    options.message =
        menuText(QStringLiteral("هل أنت متأكد من حذف الصنف «") + name + QStringLiteral("» نهائياً؟"),
                 QStringLiteral("Are you sure you want to permanently delete \"") + name +
                     QStringLiteral("\"?"));
    options.confirmText =
        menuText(QStringLiteral("حذف نهائياً"), QStringLiteral("Delete permanently"));
    options.cancelText = menuText(QStringLiteral("إلغاء"), QStringLiteral("Cancel"));
    options.iconName = QStringLiteral("delete");
    options.destructive = true;
    const bool confirmed = co_await ConfirmDialog::ask(this, options);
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
