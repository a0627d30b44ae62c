/*
 * Gives records a stable identity by key and keeps persistent indexes on the right record while
 * rows are replaced or filtered. Repeated keys are made distinct first, so a key leads to one row;
 * the base model then carries indexes over by key. The filter proxy keeps two maps, proxy row to
 * source row and back, which have to change together and between the matching model signals. Large
 * data can also be handed to a single background thread to be freed there.
 */
#include "design_system/kit_record_model.h"

#include <QThreadPool>

#include <optional>
#include <utility>

namespace {

// One thread, so releases run one after another and never crowd out the pool that Qt's
// own parallel work uses. At exit it finishes what it was given.
struct ReleasePool : QThreadPool {
    ReleasePool() { setMaxThreadCount(1); }
};
Q_GLOBAL_STATIC(ReleasePool, releasePool)

} // namespace

// The function runs on the pool's thread, so what it frees must not be tied to the calling thread,
// as widgets are.
void kitReleaseOffThread(std::function<void()> release) {
    releasePool()->start(std::move(release));
}

// Blocks until the queue is empty. A release must not call this, as it would wait for itself.
void kitWaitForReleases() {
    releasePool()->waitForDone();
}

// Keys are compared as text, so the number 7 and the string "7" are the same key.
QString kitKeyText(const QVariant& key) {
    return key.toString();
}

// Goes down through any stack of proxies to the model at the bottom. If row 0 of a filter shows
// source row 3, the result is 3; an invalid index, or one a proxy cannot map, gives -1.
int kitSourceRow(const QModelIndex& index) {
    QModelIndex current = index;
    while (current.isValid()) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(current.model());
        if (!proxy)
            break;
        current = proxy->mapToSource(current);
    }
    return current.isValid() ? current.row() : -1;
}

QString KitDistinctKeys::add(const QString& key, int row) {
    // Rows are stored plus one, because looking up an absent key creates a 0, which then means
    // "not taken yet". Row 0 is stored as 1.
    int& slot = rows_[key];
    if (slot == 0) {
        slot = row + 1;
        return key;
    }
    // A separator no key of a record holds, and a key that happens to read like a repeat
    // is passed over.
    int& occurrence = repeats_[key];
    // The bare key counts as the first occurrence, so the first repeat gets number 2. The counter
    // is kept between calls, and a third row of the same key goes on with 3 instead of searching
    // from the start.
    occurrence = qMax(occurrence, 1);
    QString distinct;
    do {
        distinct = key + QChar(0x1f) + QString::number(++occurrence);
    } while (rows_.contains(distinct));
    rows_.insert(distinct, row + 1);
    return distinct;
}

// Expects keys that are already distinct; of two equal ones the later row would win. The repeat
// counters are left as they are, so numbers handed out earlier are not given again.
void KitDistinctKeys::reindex(const QVector<QString>& keys) {
    rows_.clear();
    rows_.reserve(keys.size());
    for (int row = 0; row < keys.size(); ++row)
        rows_.insert(keys.at(row), row + 1);
}

// Replaces the keys as a layout change, not a reset, so persistent indexes survive: one on key "b"
// at row 2 moves to row 0 if "b" now stands there, and becomes invalid if "b" is gone. The
// previous key index is returned, which leaves it to the caller when and where to destroy it.
KitDistinctKeys KitRecordModelBase::takeKeys(QVector<QString> keys, QVector<QString> own,
                                             KitDistinctKeys rows,
                                             const std::function<void()>& swap) {
    Q_EMIT layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    QVector<std::optional<QString>> held;
    held.reserve(before.size());
    // The keys must be read before the swap, while row numbers still match the old list. A row
    // past its end holds no key, which is not the same as an empty one.
    for (const QModelIndex& index : before)
        held.append(index.row() < keys_.size() ? std::optional(keys_.at(index.row()))
                                               : std::nullopt);
    // The caller exchanges its records here, between the two layout signals, so records and keys
    // change in one step for listeners.
    if (swap)
        swap();
    keys_ = std::move(keys);
    own_ = std::move(own);
    KitDistinctKeys old = std::exchange(rows_, std::move(rows));
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const int row = held.at(i) ? rowOfKey(*held.at(i)) : -1;
        after.append(row < 0 ? QModelIndex() : index(row, before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
    return old;
}

// Later rows move up by one, so the index is rebuilt, at a cost that grows with the number of
// rows. It emits no signals; announcing the removal is up to the caller.
void KitRecordModelBase::removeKey(int row) {
    keys_.removeAt(row);
    own_.removeAt(row);
    rows_.reindex(keys_);
}

KitFilterModel::KitFilterModel(QObject* parent) : QAbstractProxyModel(parent) {}

void KitFilterModel::setSourceModel(QAbstractItemModel* source) {
    // The old source is let go first, so its signals no longer reach maps built for the new one.
    for (const QMetaObject::Connection& connection : std::as_const(connections_))
        disconnect(connection);
    connections_.clear();
    beginResetModel();
    QAbstractProxyModel::setSourceModel(source);
    recompute();
    endResetModel();
    if (!source)
        return;
    // Removed or moved rows shift the source numbers in both maps, so these are rebuilt from
    // nothing.
    const auto reset = [this] {
        beginResetModel();
        recompute();
        endResetModel();
    };
    connections_ = {
        connect(source, &QAbstractItemModel::dataChanged, this,
                &KitFilterModel::sourceDataChanged),
        connect(source, &QAbstractItemModel::rowsInserted, this,
                &KitFilterModel::sourceRowsInserted),
        connect(source, &QAbstractItemModel::rowsRemoved, this, reset),
        connect(source, &QAbstractItemModel::rowsMoved, this, reset),
        connect(source, &QAbstractItemModel::modelReset, this, reset),
        connect(source, &QAbstractItemModel::layoutChanged, this, [this] {
            // The same records in another order or number: views keep cards by key.
            Q_EMIT layoutAboutToBeChanged();
            const QModelIndexList before = persistentIndexList();
            recompute();
            // The source has already reordered its rows, so the old maps no longer tell which
            // record an index meant. The persistent indexes are made invalid rather than left on
            // another record.
            changePersistentIndexList(before, QModelIndexList(before.size()));
            Q_EMIT layoutChanged();
        }),
    };
}

void KitFilterModel::setPredicate(std::function<bool(int sourceRow)> accepts) {
    accepts_ = std::move(accepts);
    refilter();
}

void KitFilterModel::refilter() {
    // The records are the same, only which of them show changes: a view keeps the cards of
    // those that stay as they are.
    Q_EMIT layoutAboutToBeChanged();
    // Persistent indexes are remembered by source row, because the maps are about to be rebuilt.
    // With source rows 0, 2 and 5 accepted, an index at row 2 means source 5; if the new filter
    // accepts 1 and 5, it moves to row 1.
    const QModelIndexList before = persistentIndexList();
    QVector<int> sources;
    sources.reserve(before.size());
    for (const QModelIndex& index : before)
        sources.append(index.row() < accepted_.size() ? accepted_.at(index.row()) : -1);
    recompute();
    QModelIndexList after;
    after.reserve(before.size());
    for (int i = 0; i < before.size(); ++i) {
        const int source = sources.at(i);
        const int row = source >= 0 && source < proxyRows_.size() ? proxyRows_.at(source) : -1;
        after.append(row < 0 ? QModelIndex() : index(row, before.at(i).column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

// Builds the two maps as inverses of each other: of four source rows with 1 and 3 accepted,
// accepted_ is {1, 3} and proxyRows_ is {-1, 0, -1, 1}. Without a predicate every row is accepted.
void KitFilterModel::recompute() {
    accepted_.clear();
    proxyRows_.clear();
    QAbstractItemModel* source = sourceModel();
    if (!source)
        return;
    const int count = source->rowCount();
    proxyRows_.fill(-1, count);
    for (int row = 0; row < count; ++row) {
        if (accepts_ && !accepts_(row))
            continue;
        proxyRows_[row] = int(accepted_.size());
        accepted_.append(row);
    }
}

// Translates the changed range to the rows shown. Accepted rows keep the source order, so the hits
// are contiguous: with 0, 2, 3 and 6 accepted, a change of source rows 1 to 4 reports proxy rows 1
// to 2. The predicate is not asked again here, so a changed record stays shown or hidden until the
// next refilter or rebuild.
void KitFilterModel::sourceDataChanged(const QModelIndex& topLeft,
                                       const QModelIndex& bottomRight, const QList<int>& roles) {
    int first = -1;
    int last = -1;
    for (int row = topLeft.row(); row <= bottomRight.row() && row < proxyRows_.size(); ++row) {
        const int mapped = proxyRows_.at(row);
        if (mapped < 0)
            continue;
        if (first < 0)
            first = mapped;
        last = mapped;
    }
    if (first >= 0)
        Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1), roles);
}

void KitFilterModel::sourceRowsInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid())
        return;
    // A page after the last row stays a page after the last row; anything else is a new list.
    if (first != proxyRows_.size()) {
        beginResetModel();
        recompute();
        endResetModel();
        return;
    }
    // The predicate runs before the insertion is announced, since beginInsertRows needs the final
    // count.
    QVector<int> added;
    for (int row = first; row <= last; ++row)
        if (!accepts_ || accepts_(row))
            added.append(row);
    // Done even when none of the new rows is accepted: the length of this map stands for the
    // source's row count, and the next append is recognised by it.
    proxyRows_.resize(last + 1, -1);
    if (added.isEmpty())
        return;
    const int from = int(accepted_.size());
    beginInsertRows({}, from, from + int(added.size()) - 1);
    for (int row : std::as_const(added)) {
        // The size before the append is the new proxy row: with three rows shown, two added ones
        // become 3 and 4.
        proxyRows_[row] = int(accepted_.size());
        accepted_.append(row);
    }
    endInsertRows();
}

QModelIndex KitFilterModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || row >= accepted_.size() || column < 0 ||
        column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex KitFilterModel::parent(const QModelIndex&) const {
    return {};
}

int KitFilterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(accepted_.size());
}

int KitFilterModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid() || !sourceModel())
        return 0;
    // At least one column while there is a source, so the last column of a reported change is not
    // below 0.
    return qMax(1, sourceModel()->columnCount());
}

QModelIndex KitFilterModel::mapToSource(const QModelIndex& proxyIndex) const {
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.row() >= accepted_.size())
        return {};
    return sourceModel()->index(accepted_.at(proxyIndex.row()), proxyIndex.column());
}

// A source row the filter hides, or one not in the map yet, gives an invalid index.
QModelIndex KitFilterModel::mapFromSource(const QModelIndex& sourceIndex) const {
    if (!sourceIndex.isValid() || sourceIndex.row() >= proxyRows_.size())
        return {};
    const int row = proxyRows_.at(sourceIndex.row());
    return row < 0 ? QModelIndex() : index(row, sourceIndex.column());
}
