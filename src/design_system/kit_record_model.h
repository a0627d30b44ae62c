#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QAbstractProxyModel>
#include <QVector>

#include <concepts>
#include <functional>
#include <utility>

// The role under which a row gives the key of its record: a card stays with its record
// (typed text, focus, the entry animation) whatever rows come and go around it.
inline constexpr int kKitKeyRole = Qt::UserRole + 0x4b4c;

// A key as the list view keeps it; integers and texts of one list never collide because a
// list's keys are all of one kind.
QString kitKeyText(const QVariant& key);

// The row of `index` in the model beneath every proxy.
int kitSourceRow(const QModelIndex& index);

// The signals and key role of every record model; the typed storage is in KitRecordModel.
class KitRecordModelBase : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The row that holds the record with this key, or -1.
    int rowOfKey(const QString& key) const { return rows_.value(key, -1); }

protected:
    void rebuildKeys(int from);
    virtual QString keyAt(int row) const = 0;

    QHash<QString, int> rows_;
};

// Records of one type for a list view: the screen's records together with what the user
// did to each (typed counts, a chosen reason, a selection, an expanded flag), so scrolling,
// filtering and a new page never lose it. Cards read a row through at() and write back
// through update().
template <class T>
class KitRecordModel : public KitRecordModelBase {
public:
    using KeyOf = std::function<QVariant(const T&)>;

    explicit KitRecordModel(KeyOf keyOf, QObject* parent = nullptr)
        : KitRecordModelBase(parent), keyOf_(std::move(keyOf)) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(records_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= records_.size())
            return {};
        if (role == kKitKeyRole)
            return keyOf_(records_.at(index.row()));
        return {};
    }

    const T& at(int row) const { return records_.at(row); }
    const QVector<T>& records() const { return records_; }
    int size() const { return int(records_.size()); }
    bool isEmpty() const { return records_.isEmpty(); }

    // New records (a reload). Cards stay with the records whose keys come back and are bound
    // again only when their record changed (for records that can be compared; otherwise
    // every row counts as changed); rows of new keys get cards as they come into view.
    void setRecords(QVector<T> records) {
        bool sameKeys = records.size() == records_.size();
        for (int row = 0; sameKeys && row < records.size(); ++row)
            sameKeys = kitKeyText(keyOf_(records.at(row))) == keyAt(row);
        if (!sameKeys) {
            Q_EMIT layoutAboutToBeChanged();
            const QModelIndexList before = persistentIndexList();
            QVector<QString> keys;
            keys.reserve(before.size());
            for (const QModelIndex& index : before)
                keys.append(index.row() < records_.size() ? keyAt(index.row()) : QString());
            QVector<T> old = std::move(records_);
            records_ = std::move(records);
            rebuildKeys(0);
            QModelIndexList after;
            after.reserve(before.size());
            for (int i = 0; i < before.size(); ++i) {
                const int row = rowOfKey(keys.at(i));
                after.append(row < 0 ? QModelIndex() : index(row, before.at(i).column()));
            }
            changePersistentIndexList(before, after);
            Q_EMIT layoutChanged();
            QHash<QString, int> oldRows;
            oldRows.reserve(old.size());
            for (int row = 0; row < old.size(); ++row)
                oldRows.insert(kitKeyText(keyOf_(old.at(row))), row);
            for (int row = 0; row < records_.size(); ++row) {
                const auto it = oldRows.constFind(keyAt(row));
                if (it == oldRows.cend() || changed(old.at(*it), records_.at(row)))
                    Q_EMIT dataChanged(index(row), index(row));
            }
            return;
        }
        QVector<T> old = std::move(records_);
        records_ = std::move(records);
        for (int row = 0; row < records_.size(); ++row)
            if (changed(old.at(row), records_.at(row)))
                Q_EMIT dataChanged(index(row), index(row));
    }

    // A page after the last row.
    void append(QVector<T> more) {
        if (more.isEmpty())
            return;
        const int first = int(records_.size());
        beginInsertRows({}, first, first + int(more.size()) - 1);
        records_ += std::move(more);
        rebuildKeys(first);
        endInsertRows();
    }

    // Changes one row in place; its card is bound again.
    void update(int row, const std::function<void(T&)>& change) {
        if (row < 0 || row >= records_.size())
            return;
        change(records_[row]);
        Q_EMIT dataChanged(index(row), index(row));
    }

    void replace(int row, T value) {
        update(row, [&value](T& slot) { slot = std::move(value); });
    }

    void remove(int row) {
        if (row < 0 || row >= records_.size())
            return;
        beginRemoveRows({}, row, row);
        records_.removeAt(row);
        rebuildKeys(0);
        endRemoveRows();
    }

    // Changes every row (a flag of all records); rows whose `change` returns false are
    // left as they were and not bound again.
    void updateAll(const std::function<bool(T&)>& change) {
        int first = -1;
        int last = -1;
        for (int row = 0; row < records_.size(); ++row) {
            if (!change(records_[row]))
                continue;
            if (first < 0)
                first = row;
            last = row;
        }
        if (first >= 0)
            Q_EMIT dataChanged(index(first), index(last));
    }

protected:
    QString keyAt(int row) const override { return kitKeyText(keyOf_(records_.at(row))); }

private:
    static bool changed(const T& before, const T& after) {
        if constexpr (std::equality_comparable<T>)
            return !(before == after);
        else
            return true;
    }

    KeyOf keyOf_;
    QVector<T> records_;
};

// The rows of a model that a predicate keeps (a search, a filter chip). The predicate gets
// the source row; refilter() applies a new search at once, as one change of the list's
// layout: cards of records that stay are kept as they are, and only rows that come into
// view are bound. A row that stops matching while it is edited
// stays until the next refilter(), so a card never vanishes under the user's hands.
class KitFilterModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit KitFilterModel(QObject* parent = nullptr);

    void setSourceModel(QAbstractItemModel* source) override;
    void setPredicate(std::function<bool(int sourceRow)> accepts);
    void refilter();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;

private:
    void recompute();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                           const QList<int>& roles);
    void sourceRowsInserted(const QModelIndex& parent, int first, int last);

    std::function<bool(int)> accepts_;
    QVector<int> accepted_;   // source rows, in order
    QVector<int> proxyRows_;  // per source row: its row here, or -1
    QVector<QMetaObject::Connection> connections_;
};
