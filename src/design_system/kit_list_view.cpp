#include "design_system/kit_list_view.h"

#include "design_system/kit_record_model.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

constexpr int kDefaultEstimate = 96;

bool takesTabFocus(const QWidget* widget) {
    return (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && !widget->isHidden() &&
           !widget->focusProxy();
}

// Where a control sits in its card, so that the same control of a card made anew for the
// same record can be found: its class, its name and how many like it come before it.
struct FocusPlace {
    QByteArray type;
    QString name;
    int ordinal = -1; // -1: the card itself
};

bool sameKind(const QWidget* widget, const FocusPlace& place) {
    return place.type == widget->metaObject()->className() && widget->objectName() == place.name;
}

FocusPlace placeIn(const QWidget* card, const QWidget* control) {
    FocusPlace place{control->metaObject()->className(), control->objectName(), -1};
    if (control == card)
        return place;
    place.ordinal = 0;
    const QList<QWidget*> widgets = card->findChildren<QWidget*>();
    for (const QWidget* widget : widgets) {
        if (widget == control)
            break;
        if (sameKind(widget, place))
            ++place.ordinal;
    }
    return place;
}

QWidget* controlAt(QWidget* card, const FocusPlace& place) {
    if (place.ordinal < 0)
        return sameKind(card, place) ? card : nullptr;
    int ordinal = 0;
    const QList<QWidget*> widgets = card->findChildren<QWidget*>();
    for (QWidget* widget : widgets)
        if (sameKind(widget, place) && ordinal++ == place.ordinal)
            return widget;
    return nullptr;
}

KitListView* listOfCard(const QWidget* card) {
    QWidget* viewport = card->parentWidget();
    return viewport ? qobject_cast<KitListView*>(viewport->parentWidget()) : nullptr;
}

qint64 pressClock() {
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

// Sees every press of the application before the control under the pointer does; a press
// inside a list is the list's to judge (KitListView::swallowsPress). One for all lists.
class KitPressGuard : public QObject {
public:
    static void install() {
        static KitPressGuard* guard = nullptr;
        if (guard || !qApp)
            return;
        guard = new KitPressGuard(qApp);
        qApp->installEventFilter(guard);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
             type != QEvent::MouseButtonRelease) ||
            !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
            auto* list = qobject_cast<KitListView*>(above);
            if (!list)
                continue;
            if (!list->viewport()->isAncestorOf(widget))
                return false;
            return list->swallowsPress(widget, static_cast<QMouseEvent*>(event));
        }
        return false;
    }

private:
    using QObject::QObject;
};

KitListView::KitListView(QWidget* parent)
    : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("KitListView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAttribute(Qt::WA_TranslucentBackground);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
    connect(qApp, &QApplication::focusChanged, this, &KitListView::focusChanged);
    KitPressGuard::install();
}

KitListView::~KitListView() {
    for (const QMetaObject::Connection& connection : std::as_const(modelConnections_))
        disconnect(connection);
    // The focus moves while QWidget's own destructor hides the list, when it is a list no more.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void KitListView::setModel(QAbstractItemModel* model) {
    if (model_ == model)
        return;
    for (const QMetaObject::Connection& connection : std::as_const(modelConnections_))
        disconnect(connection);
    modelConnections_.clear();
    model_ = model;
    connectModel();
    modelReset();
}

void KitListView::connectModel() {
    if (!model_)
        return;
    QAbstractItemModel* model = model_;
    modelConnections_ = {
        connect(model, &QAbstractItemModel::modelReset, this, &KitListView::modelReset),
        connect(model, &QAbstractItemModel::layoutChanged, this, &KitListView::rowsMoved),
        connect(model, &QAbstractItemModel::rowsInserted, this, &KitListView::rowsMoved),
        connect(model, &QAbstractItemModel::rowsRemoved, this, &KitListView::rowsMoved),
        connect(model, &QAbstractItemModel::rowsMoved, this, &KitListView::rowsMoved),
        connect(model, &QAbstractItemModel::dataChanged, this, &KitListView::dataChanged),
    };
}

void KitListView::setCards(Create create, Bind bind) {
    setCardKinds({}, {CardKind{std::move(create), std::move(bind)}});
}

namespace {

// Holds the card that setBuiltCards made for the row bound last.
class BuiltCardHolder : public QWidget {
public:
    explicit BuiltCardHolder(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("KitListCardHolder"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    void setContent(QWidget* card) {
        QPointer<QWidget> old = content_.data();
        // The focus stays with the same control of the record's new card.
        QWidget* focused = window()->focusWidget();
        std::optional<FocusPlace> place;
        if (old && focused && (focused == old || old->isAncestorOf(focused)))
            place = placeIn(old, focused);
        content_ = card;
        if (card) {
            card->setParent(this);
            layout()->addWidget(card);
            card->show();
        }
        if (place) {
            KitListView* list = listOfCard(this);
            QWidget* same = card ? controlAt(card, *place) : nullptr;
            if (list)
                list->moveFocusQuietly(
                    same && same->isEnabled() && same->focusPolicy() != Qt::NoFocus ? same
                                                                                    : nullptr);
        }
        if (old) {
            // Deleted later: the bind may answer a signal of the card it replaces.
            old->hide();
            layout()->removeWidget(old);
            old->deleteLater();
        }
    }
    QWidget* content() const { return content_; }

private:
    QPointer<QWidget> content_;
};

} // namespace

void KitListView::setBuiltCards(
    std::function<QWidget*(const QModelIndex& index, QWidget* parent)> build) {
    setCardKinds({}, {builtKind(std::move(build))});
}

KitListView::CardKind
KitListView::builtKind(std::function<QWidget*(const QModelIndex& index, QWidget* parent)> build) {
    CardKind kind;
    kind.create = [](QWidget* parent) -> QWidget* { return new BuiltCardHolder(parent); };
    kind.bind = [build = std::move(build)](QWidget* card, const QModelIndex& index) {
        auto* holder = static_cast<BuiltCardHolder*>(card);
        holder->setContent(build(index, holder));
    };
    return kind;
}

QWidget* KitListView::contentOf(QWidget* card) {
    if (auto* holder = dynamic_cast<BuiltCardHolder*>(card))
        return holder->content();
    return card;
}

void KitListView::setCardKinds(std::function<int(const QModelIndex&)> kindOf,
                               QVector<CardKind> kinds) {
    // Cards of the old kinds cannot show the new ones.
    const QList<QString> keys = built_.keys();
    for (const QString& key : keys)
        release(key);
    for (const QVector<QWidget*>& pool : std::as_const(pool_))
        for (QWidget* widget : pool)
            widget->deleteLater();
    pool_.clear();
    kindOf_ = std::move(kindOf);
    kinds_ = std::move(kinds);
    pool_.resize(kinds_.size());
    updateWholeRows(0, int(rowKeys_.size()) - 1);
    forgetHeights();
    layoutNow();
}

void KitListView::setOrientation(Qt::Orientation orientation) {
    if (orientation_ == orientation)
        return;
    orientation_ = orientation;
    setHorizontalScrollBarPolicy(sideways() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(sideways() ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    // What was measured were lengths along the other axis.
    forgetHeights();
    measuredWidth_ = -1;
    layoutNow();
}

QScrollBar* KitListView::rowBar() const {
    return sideways() ? horizontalScrollBar() : verticalScrollBar();
}

int KitListView::viewLength() const {
    return sideways() ? viewport()->width() : viewport()->height();
}

int KitListView::crossLength() const {
    return qMax(1, sideways() ? viewport()->height() - margins_.top() - margins_.bottom()
                              : viewport()->width() - margins_.left() - margins_.right());
}

void KitListView::setSpacing(int vertical, int horizontal) {
    vSpacing_ = vertical;
    hSpacing_ = horizontal < 0 ? vertical : horizontal;
    scheduleLayout();
}

void KitListView::setContentMargins(const QMargins& margins) {
    margins_ = margins;
    scheduleLayout();
}

void KitListView::setColumnRule(std::function<int(int width)> columns) {
    columnRule_ = std::move(columns);
    layoutNow();
}

void KitListView::setOverscan(int pixels) {
    overscan_ = qMax(0, pixels);
    scheduleLayout();
}

void KitListView::setHeader(QWidget* header) {
    if (header_ == header)
        return;
    if (header_)
        header_->deleteLater();
    header_ = header;
    if (header) {
        header->setParent(viewport());
        header->installEventFilter(this);
        header->show();
    }
    layoutNow();
}

void KitListView::setFooter(QWidget* footer) {
    if (footer_ == footer)
        return;
    if (footer_)
        footer_->deleteLater();
    footer_ = footer;
    if (footer) {
        footer->setParent(viewport());
        footer->installEventFilter(this);
        footer->show();
    }
    layoutNow();
}

void KitListView::setOnFirstShown(std::function<void(QWidget* card)> firstShown) {
    firstShown_ = std::move(firstShown);
}

void KitListView::forgetShown() {
    shown_.clear();
}

QList<QWidget*> KitListView::cards() const {
    QList<const Card*> ordered;
    ordered.reserve(built_.size());
    for (const Card& card : built_)
        ordered.append(&card);
    std::sort(ordered.begin(), ordered.end(),
              [](const Card* a, const Card* b) { return a->row < b->row; });
    QList<QWidget*> widgets;
    widgets.reserve(ordered.size());
    for (const Card* card : std::as_const(ordered))
        widgets.append(card->widget);
    return widgets;
}

QWidget* KitListView::cardForRow(int row) const {
    if (row < 0 || row >= rowKeys_.size())
        return nullptr;
    const auto it = built_.constFind(rowKeys_.at(row));
    return it == built_.cend() ? nullptr : it->widget;
}

QWidget* KitListView::cardForKey(const QVariant& key) const {
    const auto it = built_.constFind(kitKeyText(key));
    return it == built_.cend() ? nullptr : it->widget;
}

int KitListView::rowOfCard(const QWidget* widget) const {
    for (const Card& card : built_)
        if (card.widget == widget)
            return card.row;
    return -1;
}

QWidget* KitListView::cardContaining(const QWidget* widget) const {
    for (const QWidget* current = widget; current; current = current->parentWidget()) {
        if (current->parentWidget() != viewport())
            continue;
        for (const Card& card : built_)
            if (card.widget == current)
                return card.widget;
        return nullptr;
    }
    return nullptr;
}

void KitListView::scrollToRow(int row) {
    if (columns_ <= 0 || row < 0 || row >= rowKeys_.size())
        return;
    const int line = lineOfRow(row);
    QScrollBar* bar = rowBar();
    const int height = viewLength();
    // Rows measured on the way in move the line away from its estimate: place it again
    // until it stays in view.
    for (int pass = 0; pass < 4; ++pass) {
        const int top = lineTops_.value(line);
        const int bottom = lineTops_.value(line + 1, contentHeight_) -
                           (line + 1 < lineTops_.size() - 1 ? spacingAbove(line + 1) : 0);
        if (top < bar->value())
            bar->setValue(top);
        else if (bottom > bar->value() + height)
            bar->setValue(qMin(top, bottom - height));
        else if (pass > 0)
            break;
        layoutNow();
    }
}

void KitListView::scrollToTop() {
    rowBar()->setValue(0);
    layoutNow();
}

int KitListView::distanceToEnd() const {
    return qMax(0, contentHeight_ - rowBar()->value() - viewLength());
}

void KitListView::relayoutNow() {
    layoutNow();
}

// ---------------------------------------------------------------------------------------

void KitListView::modelReset() {
    // The same records may come back with other content: every card is bound again.
    for (Card& card : built_)
        card.needsBind = true;
    forgetHeights();
    rowsMoved();
}

void KitListView::rowsMoved() {
    const QVector<QString> before = rowKeys_;
    const int count = model_ ? model_->rowCount() : 0;
    rowKeys_.resize(count);
    bool keyed = true;
    // Rows of one key (a model that does not tell them apart) still get a card each.
    KitDistinctKeys rows;
    std::function<int(const QString&)> rowOf = [&rows](const QString& key) {
        return rows.rowOf(key);
    };
    if (const auto* records = qobject_cast<const KitRecordModelBase*>(model_.data())) {
        // A record model has told its rows apart already and finds them by key itself.
        for (int row = 0; row < count; ++row)
            rowKeys_[row] = records->keyOfRow(row);
        rowOf = [records](const QString& key) { return records->rowOfKey(key); };
    } else {
        rows.reserve(count);
        for (int row = 0; row < count; ++row) {
            const QVariant key = model_->index(row, 0).data(kKitKeyRole);
            if (!key.isValid()) {
                keyed = false;
                rowKeys_[row] = rows.add(QLatin1Char('#') + QString::number(row), row);
            } else {
                rowKeys_[row] = rows.add(kitKeyText(key), row);
            }
        }
    }
    if (!keyed) {
        // Rows without keys are known only by their place, which has just changed.
        for (Card& card : built_)
            card.needsBind = true;
        forgetHeights();
    }
    updateWholeRows(0, count - 1);
    // The heights by row, for the lines: one look-up per measured row, not per row and pass.
    rowHeights_.fill(-1, count);
    for (auto it = heights_.cbegin(); it != heights_.cend(); ++it)
        if (const int row = rowOf(it.key()); row >= 0)
            rowHeights_[row] = *it;
    const QList<QString> keys = built_.keys();
    for (const QString& key : keys) {
        const int row = rowOf(key);
        if (row < 0)
            release(key);
        else
            built_[key].row = row;
    }
    // Rows of which none was there before are another list (another view, another store):
    // it opens at its start, not at the old place clamped to its own end.
    if (!before.isEmpty() && std::none_of(before.cbegin(), before.cend(),
                                          [&rowOf](const QString& key) { return rowOf(key) >= 0; }))
        rowBar()->setValue(0);
    layoutNow();
}

void KitListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    const int last = qMin(bottomRight.row(), int(rowKeys_.size()) - 1);
    // A row's kind may follow its data.
    updateWholeRows(qMax(0, topLeft.row()), last);
    for (int row = qMax(0, topLeft.row()); row <= last; ++row) {
        const QString& key = rowKeys_.at(row);
        const auto it = built_.find(key);
        if (it != built_.end())
            it->needsBind = true;
    }
    // Bound at the next turn: the change may come from a card's own signal, and binding
    // may replace the widget that sent it.
    scheduleLayout();
}

void KitListView::scheduleLayout() {
    if (layoutPending_)
        return;
    layoutPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            layoutPending_ = false;
            layoutNow();
        },
        Qt::QueuedConnection);
}

int KitListView::columnWidth() const {
    const int available = viewport()->width() - margins_.left() - margins_.right();
    const int columns = qMax(1, columns_);
    return qMax(1, (available - (columns - 1) * hSpacing_) / columns);
}

void KitListView::computeColumns() {
    const int available = viewport()->width() - margins_.left() - margins_.right();
    // A strip is one line of rows.
    const int columns = columnRule_ && !sideways() ? qMax(1, columnRule_(available)) : 1;
    if (columns != columns_) {
        columns_ = columns;
        measuredWidth_ = -1;
        // A card may look otherwise alone on its line than in a grid (columnCount()).
        for (Card& card : built_)
            card.needsBind = true;
    }
    const int width = sideways() ? crossLength() : columnWidth();
    if (width != measuredWidth_) {
        measuredWidth_ = width;
        forgetHeights();
    }
}

int KitListView::kindOf(int row) const {
    if (!kindOf_ || !model_)
        return 0;
    const int kind = kindOf_(model_->index(row, 0));
    return kind >= 0 && kind < kinds_.size() ? kind : 0;
}

void KitListView::forgetHeights() {
    heights_.clear();
    rowHeights_.fill(-1);
    measuredSum_ = 0;
    measuredCount_ = 0;
}

int KitListView::rowHeight(int row) const {
    if (const int measured = rowHeights_.value(row, -1); measured >= 0)
        return measured;
    if (estimate_ > 0)
        return estimate_;
    return measuredCount_ > 0 ? int(measuredSum_ / measuredCount_) : kDefaultEstimate;
}

int KitListView::extraHeight(QWidget* widget) const {
    return widget && !widget->isHidden() ? measure(widget) : 0;
}

void KitListView::updateWholeRows(int first, int last) {
    bool anyWhole = false;
    bool anyJoins = false;
    for (const CardKind& kind : std::as_const(kinds_)) {
        anyWhole = anyWhole || kind.wholeLine;
        anyJoins = anyJoins || kind.joinsAbove;
    }
    const int count = int(rowKeys_.size());
    if (!anyWhole)
        rowWhole_.clear();
    if (!anyJoins)
        rowJoins_.clear();
    if (!anyWhole && !anyJoins)
        return;
    if ((anyWhole && rowWhole_.size() != count) || (anyJoins && rowJoins_.size() != count)) {
        if (anyWhole)
            rowWhole_.resize(count);
        if (anyJoins)
            rowJoins_.resize(count);
        first = 0;
        last = count - 1;
    }
    for (int row = qMax(0, first); row <= qMin(last, count - 1); ++row) {
        const CardKind& kind = kinds_.at(kindOf(row));
        if (anyWhole)
            rowWhole_[row] = kind.wholeLine;
        if (anyJoins)
            rowJoins_[row] = kind.joinsAbove;
    }
}

int KitListView::spacingAbove(int line) const {
    if (line <= 0 || line >= lineFirst_.size())
        return rowSpacing();
    const int row = lineFirst_.at(line);
    return row < rowJoins_.size() && rowJoins_.at(row) ? 0 : rowSpacing();
}

void KitListView::rebuildLines() {
    const int count = int(rowKeys_.size());
    const int columns = qMax(1, columns_);
    const bool mixed = columns > 1 && rowWhole_.size() == count;
    rowLine_.resize(count);
    rowColumn_.resize(count);
    lineFirst_.clear();
    int column = columns;
    for (int row = 0; row < count; ++row) {
        const bool whole = mixed && rowWhole_.at(row);
        if (whole || column >= columns) {
            lineFirst_.append(row);
            column = 0;
        }
        rowLine_[row] = int(lineFirst_.size()) - 1;
        rowColumn_[row] = column;
        column = whole ? columns : column + 1;
    }
    const int lines = int(lineFirst_.size());
    lineFirst_.append(count);

    const int spacing = rowSpacing();
    int y = sideways() ? margins_.left() : margins_.top();
    const int headerHeight = extraHeight(header_);
    if (headerHeight > 0)
        y += headerHeight + (lines > 0 ? spacing : 0);
    rowsTop_ = y;
    lineTops_.resize(lines + 1);
    for (int line = 0; line < lines; ++line) {
        lineTops_[line] = y;
        int height = 0;
        for (int row = lineFirst_.at(line); row < lineFirst_.at(line + 1); ++row)
            height = qMax(height, rowHeight(row));
        y += height + (line + 1 < lines ? spacingAbove(line + 1) : 0);
    }
    lineTops_[lines] = y;
    const int footerHeight = extraHeight(footer_);
    if (footerHeight > 0)
        y += (lines > 0 ? spacing : 0) + footerHeight;
    contentHeight_ = y + (sideways() ? margins_.right() : margins_.bottom());
    QScrollBar* bar = rowBar();
    bar->setPageStep(viewLength());
    bar->setRange(0, qMax(0, contentHeight_ - viewLength()));
}

int KitListView::lineAt(int y) const {
    const int lines = int(lineTops_.size()) - 1;
    if (lines <= 0)
        return 0;
    const auto it = std::upper_bound(lineTops_.cbegin(), lineTops_.cbegin() + lines, y);
    return qBound(0, int(it - lineTops_.cbegin()) - 1, lines - 1);
}

int KitListView::lineOfRow(int row) const {
    return row >= 0 && row < rowLine_.size() ? rowLine_.at(row) : row / qMax(1, columns_);
}

int KitListView::cardWidth(int row) const {
    if (row >= 0 && row < rowWhole_.size() && rowWhole_.at(row) && columns_ > 1)
        return qMax(1, viewport()->width() - margins_.left() - margins_.right());
    return columnWidth();
}

int KitListView::measure(QWidget* widget, int width) const {
    widget->ensurePolished();
    if (sideways()) {
        // Along a strip a card is as wide as it asks to be (the strip's cards have one width).
        return qBound(widget->minimumWidth(), widget->sizeHint().width(), widget->maximumWidth());
    }
    if (width < 0)
        width = widget == header_.data() || widget == footer_.data()
                    ? viewport()->width() - margins_.left() - margins_.right()
                    : columnWidth();
    int height = widget->hasHeightForWidth() ? widget->heightForWidth(width) : -1;
    if (height < 0)
        height = widget->sizeHint().height();
    return qBound(widget->minimumHeight(), height, widget->maximumHeight());
}

QWidget* KitListView::takeCard(int kind) {
    QVector<QWidget*>& pool = pool_[kind];
    if (!pool.isEmpty())
        return pool.takeLast();
    QWidget* widget = kinds_.at(kind).create(viewport());
    widget->setParent(viewport());
    widget->installEventFilter(this);
    return widget;
}

void KitListView::release(const QString& key) {
    const auto it = built_.find(key);
    if (it == built_.end())
        return;
    QWidget* widget = it->widget;
    const int kind = it->kind;
    built_.erase(it);
    // Hidden with the focus, the card would hand it to the next record's control.
    if (focusIn(widget))
        moveFocusQuietly(nullptr);
    // Never deleted here: the release may come from a signal of this very card.
    widget->hide();
    if (kind < pool_.size())
        pool_[kind].append(widget);
}

bool KitListView::bindRange() {
    const int count = int(rowKeys_.size());
    QScrollBar* bar = rowBar();
    const int top = bar->value() - overscan_;
    const int bottom = bar->value() + viewLength() + overscan_;
    int first = 0;
    int last = -1;
    if (count > 0 && !kinds_.isEmpty() && viewport()->width() > 0) {
        first = lineFirst_.value(lineAt(top));
        last = qMin(count - 1, lineFirst_.value(lineAt(bottom) + 1, count) - 1);
    }

    // Cards that left the range go back to the pool, except one that holds the focus.
    QWidget* focus = QApplication::focusWidget();
    const QList<QString> keys = built_.keys();
    for (const QString& key : keys) {
        const Card& card = built_.value(key);
        if (card.row >= first && card.row <= last)
            continue;
        if (focus && card.widget->isAncestorOf(focus) && card.row >= 0)
            continue;
        release(key);
    }

    bool changed = false;
    const auto bindCard = [&](const QString& key, Card& card) {
        if (card.needsBind) {
            ++binding_;
            kinds_.at(card.kind).bind(card.widget, model_->index(card.row, 0));
            --binding_;
            card.needsBind = false;
        }
        const int height = measure(card.widget, cardWidth(card.row));
        if (card.row >= 0 && card.row < rowHeights_.size())
            rowHeights_[card.row] = height;
        auto slot = heights_.find(key);
        if (slot == heights_.end()) {
            heights_.insert(key, height);
            measuredSum_ += height;
            ++measuredCount_;
            changed = true;
        } else if (*slot != height) {
            measuredSum_ += height - *slot;
            *slot = height;
            changed = true;
        }
    };
    for (int row = first; row <= last; ++row) {
        const QString& key = rowKeys_.at(row);
        const int kind = kindOf(row);
        auto it = built_.find(key);
        if (it != built_.end() && it->kind != kind) {
            release(key);
            it = built_.end();
        }
        if (it == built_.end()) {
            Card card;
            card.kind = kind;
            card.row = row;
            card.widget = takeCard(kind);
            it = built_.insert(key, card);
        }
        it->row = row;
        bindCard(key, *it);
    }
    // A kept focused card outside the range still shows its record's newest state.
    for (auto it = built_.begin(); it != built_.end(); ++it)
        if (it->row < first || it->row > last)
            bindCard(it.key(), *it);
    return changed;
}

void KitListView::place() {
    if (sideways()) {
        placeSideways();
        return;
    }
    const int scroll = verticalScrollBar()->value();
    const int width = viewport()->width();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int available = width - margins_.left() - margins_.right();
    if (header_ && !header_->isHidden())
        header_->setGeometry(margins_.left(), margins_.top() - scroll, available, measure(header_));
    if (footer_ && !footer_->isHidden()) {
        const int footerHeight = measure(footer_);
        footer_->setGeometry(margins_.left(),
                             contentHeight_ - margins_.bottom() - footerHeight - scroll, available,
                             footerHeight);
    }
    const int columnSpan = columnWidth();
    const int lines = int(lineTops_.size()) - 1;
    for (auto it = built_.begin(); it != built_.end(); ++it) {
        if (it->row < 0 || it->row >= rowLine_.size())
            continue;
        const int line = rowLine_.at(it->row);
        const int column = rowColumn_.at(it->row);
        if (line >= lines)
            continue;
        const int cellWidth = cardWidth(it->row);
        int x = margins_.left() + column * (columnSpan + hSpacing_);
        if (rightToLeft)
            x = width - x - cellWidth;
        const int lineHeight = lineTops_.at(line + 1) - lineTops_.at(line) -
                               (line + 1 < lines ? spacingAbove(line + 1) : 0);
        const int height = stretchCells_ ? lineHeight : heights_.value(it.key(), lineHeight);
        it->widget->setGeometry(x, lineTops_.at(line) - scroll, cellWidth, height);
        it->contentY = lineTops_.at(line);
        if (it->widget->isHidden())
            it->widget->show();
    }
}

void KitListView::placeSideways() {
    const int scroll = horizontalScrollBar()->value();
    const int width = viewport()->width();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const int cross = crossLength();
    // `start` along the rows from the leading edge: the right one in right to left.
    const auto put = [&](QWidget* widget, int start, int length) {
        int x = start - scroll;
        if (rightToLeft)
            x = width - x - length;
        const int height = qBound(widget->minimumHeight(), cross, widget->maximumHeight());
        widget->setGeometry(x, margins_.top(), length, height);
    };
    if (header_ && !header_->isHidden())
        put(header_, margins_.left(), measure(header_));
    if (footer_ && !footer_->isHidden()) {
        const int length = measure(footer_);
        put(footer_, contentHeight_ - margins_.right() - length, length);
    }
    const int lines = int(lineTops_.size()) - 1;
    for (auto it = built_.begin(); it != built_.end(); ++it) {
        const int line = lineOfRow(it->row);
        if (it->row < 0 || line >= lines)
            continue;
        const int length =
            lineTops_.at(line + 1) - lineTops_.at(line) - (line + 1 < lines ? hSpacing_ : 0);
        put(it->widget, lineTops_.at(line), length);
        it->contentY = lineTops_.at(line);
        if (it->widget->isHidden())
            it->widget->show();
    }
}

void KitListView::layoutNow() {
    if (inLayout_) {
        relayoutAgain_ = true;
        return;
    }
    inLayout_ = true;
    QScrollBar* bar = rowBar();

    // The first card at the top of the viewport stays where it is while rows above it are
    // measured for the first time or a page is added below.
    QString anchor;
    int anchorY = 0;
    if (bar->value() > 0) {
        int best = INT_MAX;
        for (auto it = built_.cbegin(); it != built_.cend(); ++it) {
            if (it->contentY < 0 || rowKeys_.value(it->row) != it.key())
                continue;
            const int y = it->contentY - bar->value();
            if (y >= 0 && y < best) {
                best = y;
                anchor = it.key();
            }
        }
        anchorY = best;
    }

    computeColumns();
    for (int pass = 0; pass < 4; ++pass) {
        rebuildLines();
        if (!anchor.isEmpty()) {
            const auto it = built_.constFind(anchor);
            if (it != built_.cend() && lineOfRow(it->row) < lineTops_.size() - 1)
                bar->setValue(lineTops_.at(lineOfRow(it->row)) - anchorY);
        }
        if (!bindRange())
            break;
    }
    rebuildLines();
    place();

    const QList<QWidget*> ordered = cards();
    if (ordered != tabOrder_) {
        tabOrder_ = ordered;
        updateTabOrder(ordered);
    }
    if (firstShown_) {
        for (auto it = built_.cbegin(); it != built_.cend(); ++it) {
            if (shown_.contains(it.key()))
                continue;
            shown_.insert(it.key());
            firstShown_(it->widget);
        }
    } else {
        for (auto it = built_.cbegin(); it != built_.cend(); ++it)
            shown_.insert(it.key());
    }
    inLayout_ = false;
    if (relayoutAgain_) {
        relayoutAgain_ = false;
        scheduleLayout();
    }
    Q_EMIT scrolled();
}

void KitListView::updateTabOrder(const QList<QWidget*>& ordered) {
    // Tab walks the cards in the order they are shown, whatever order they were made in.
    QWidget* previous = nullptr;
    QWidget* window = this->window();
    const auto chain = [&previous, window](QWidget* widget) {
        // Pop-ups inside a card (a drop-down's list) are windows of their own.
        if (widget->window() != window)
            return;
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    };
    // A strip in the header of another list follows itself, wherever its cards were made.
    for (QWidget* above = parentWidget(); above; above = above->parentWidget())
        if (qobject_cast<KitListView*>(above)) {
            previous = this;
            break;
        }
    chainRows(ordered, chain);
}

void KitListView::chainRows(const QList<QWidget*>& ordered, const Chain& chain) const {
    if (header_)
        chainTree(header_, chain);
    for (QWidget* card : ordered) {
        if (takesTabFocus(card))
            chain(card);
        chainTree(card, chain);
    }
    if (footer_)
        chainTree(footer_, chain);
}

void KitListView::chainTree(QWidget* root, const Chain& chain) {
    for (QObject* object : root->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child)
            continue;
        if (takesTabFocus(child))
            chain(child);
        // A list inside (a strip) gives its cards in the order shown, not its unused ones.
        if (auto* list = qobject_cast<KitListView*>(child))
            list->chainRows(list->cards(), chain);
        else
            chainTree(child, chain);
    }
}

QWidget* KitListView::focusIn(const QWidget* card) const {
    QWidget* focused = window()->focusWidget();
    return focused && (focused == card || card->isAncestorOf(focused)) ? focused : nullptr;
}

void KitListView::moveFocusQuietly(QWidget* target) {
    ++movingFocus_;
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    if (!target || target->window()->focusWidget() != target) {
        target = nullptr;
        setFocus(Qt::OtherFocusReason);
    }
    QWidget* card = target ? cardContaining(target) : nullptr;
    lastFocus_ = target;
    lastFocusKey_ = card ? keyOfCard(card) : QString();
    --movingFocus_;
}

QString KitListView::keyOfCard(const QWidget* widget) const {
    for (auto it = built_.cbegin(); it != built_.cend(); ++it)
        if (it->widget == widget)
            return it.key();
    return {};
}

bool KitListView::swallowsPress(QWidget* receiver, const QMouseEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        if (!swallowRelease_)
            return false;
        if (event->buttons() == Qt::NoButton)
            swallowRelease_ = false;
        return true;
    }
    const QPointF global = event->globalPosition();
    // The same press handed on to a parent that the control left it to.
    if (lastPress_.at >= 0 && event->timestamp() == lastPress_.stamp && global == lastPress_.global)
        return lastPress_.swallowed;
    QWidget* card = cardContaining(receiver);
    const QString key = card ? keyOfCard(card) : QString();
    const QStyleHints* hints = QGuiApplication::styleHints();
    const qint64 now = pressClock();
    const bool again =
        lastPress_.at >= 0 && lastPress_.onCard &&
        now - lastPress_.at < hints->mouseDoubleClickInterval() &&
        (global - lastPress_.global).manhattanLength() <= hints->mouseDoubleClickDistance();
    if (again && (!card || key != lastPress_.key || receiver != lastPress_.widget)) {
        // What moved under the pointer was not what the first click chose.
        swallowRelease_ = true;
        lastPress_.stamp = event->timestamp();
        lastPress_.swallowed = true;
        // Nor does the control keep the focus the press gave it.
        if (focusIn(receiver) == receiver && receiver != lastPress_.widget)
            moveFocusQuietly(nullptr);
        return true;
    }
    lastPress_ = {now, event->timestamp(), global, card != nullptr, key, receiver, false};
    swallowRelease_ = false;
    return false;
}

void KitListView::focusChanged(QWidget* old, QWidget* now) {
    if (!now || !viewport()->isAncestorOf(now) || movingFocus_ > 0)
        return;
    const bool clicked = QGuiApplication::mouseButtons() != Qt::NoButton;
    QWidget* card = cardContaining(now);
    const QString key = card ? keyOfCard(card) : QString();
    // A control that takes the focus back (a page of a stack shown again, a step that ended)
    // in a card that shows another record by now: the list takes it instead.
    if (!clicked && now == lastFocus_ && card && key != lastFocusKey_) {
        moveFocusQuietly(nullptr);
        return;
    }
    lastFocus_ = now;
    lastFocusKey_ = key;
    // A control that is disabled or hidden hands the focus on to the next one in the chain:
    // another record's, which the user never chose. The list takes it instead. Either way
    // the view stays where the user was.
    if (!clicked && old && viewport()->isAncestorOf(old) &&
        (!old->isEnabled() || !old->isVisible())) {
        QWidget* from = cardContaining(old);
        if (from && from != card)
            moveFocusQuietly(nullptr);
        return;
    }
    // A click moves the focus too: scrolling then would move the control away from the
    // pointer between press and release, and the click would be lost.
    if (clicked || !card)
        return;
    if (sideways()) {
        // The card's place along the strip, from its leading edge.
        int start = -1;
        for (const Card& built : std::as_const(built_))
            if (built.widget == card)
                start = built.contentY;
        if (start < 0)
            return;
        QScrollBar* bar = horizontalScrollBar();
        const int end = start + card->width();
        if (start < bar->value())
            bar->setValue(start);
        else if (end > bar->value() + viewLength())
            bar->setValue(qMin(start, end - viewLength()));
        return;
    }
    // Tab onto a card at the edge brings it into view (and builds the rows after it).
    const QRect area = viewport()->rect();
    // The whole card when it fits, else the focused input itself.
    QRect target = card->geometry();
    if (target.height() > area.height())
        target = QRect(now->mapTo(viewport(), QPoint(0, 0)), now->size());
    QScrollBar* bar = verticalScrollBar();
    if (target.top() < area.top())
        bar->setValue(bar->value() + target.top() - area.top());
    else if (target.bottom() > area.bottom())
        bar->setValue(bar->value() + qMin(target.bottom() - area.bottom(), target.top()));
}

void KitListView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutNow();
}

void KitListView::scrollContentsBy(int, int) {
    if (!inLayout_)
        layoutNow();
}

bool KitListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->parentWidget() == viewport())
        scheduleLayout();
    return QAbstractScrollArea::eventFilter(watched, event);
}

void KitListView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::LayoutDirectionChange:
        scheduleLayout();
        break;
    case QEvent::LanguageChange:
        // Every card shows its record in the new language, whether or not it retranslates.
        for (Card& card : built_)
            card.needsBind = true;
        forgetHeights();
        scheduleLayout();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        forgetHeights();
        scheduleLayout();
        break;
    default:
        break;
    }
}

void KitListView::wheelEvent(QWheelEvent* event) {
    if (!sideways()) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    const QPoint angle = event->angleDelta();
    const bool across = qAbs(angle.x()) > qAbs(angle.y());
    const bool shifted = event->modifiers() & Qt::ShiftModifier;
    QScrollBar* bar = horizontalScrollBar();
    // A vertical turn belongs to the page the strip sits in; so does any turn when the
    // strip has nothing to scroll.
    if ((!across && !shifted) || bar->maximum() <= 0) {
        event->ignore();
        return;
    }
    const QPoint pixels = event->pixelDelta();
    int delta = 0;
    if (!pixels.isNull())
        delta = across ? pixels.x() : pixels.y();
    else
        delta = (across ? angle.x() : angle.y()) * bar->singleStep() *
                QApplication::wheelScrollLines() / 120;
    // A turn up, or a swipe that pulls the content to the right, goes back toward the
    // leading edge; the leading edge is the right one in right to left.
    if (across && layoutDirection() == Qt::RightToLeft)
        delta = -delta;
    bar->setValue(bar->value() - delta);
    event->accept();
}

bool KitListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest)
        scheduleLayout();
    return QAbstractScrollArea::viewportEvent(event);
}
