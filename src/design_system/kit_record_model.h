#pragma once

#include <QAbstractListModel>
#include <QAbstractProxyModel>
#include <QHash>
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

// A record type whose values own only plain memory (texts, JSON, numbers: no QObject, picture
// or other object of the GUI thread) says so with `static constexpr bool kFreedOffThread =
// true;`. A reload's thousands of replaced records of such a type are freed on a worker
// thread: freeing deep records takes the UI thread milliseconds.
template <class T>
concept KitFreedOffThread = requires {
    requires T::kFreedOffThread;
};

// Runs `release` on the worker that frees replaced records, in the order given.
void kitReleaseOffThread(std::function<void()> release);
// Returns once every release handed over so far has run.
void kitWaitForReleases();

// The keys of one list's rows, each told apart from the others: a key met again (a record
// the service sends twice, rows without an id) takes the number of its occurrence, so every
// row has a card of its own, and the n-th row of one key keeps its card across reloads.
class KitDistinctKeys {
public:
    void reserve(int rows) { rows_.reserve(rows); }
    void clear() {
        rows_.clear();
        repeats_.clear();
    }
    // The row's own key, or the key with its occurrence when another row has it already.
    QString add(const QString& key, int row);
    int rowOf(const QString& key) const { return rows_.value(key, 0) - 1; }
    // The same keys at new rows (a row removed): no key changes.
    void reindex(const QVector<QString>& keys);

private:
    QHash<QString, int> rows_;    // row + 1
    QHash<QString, int> repeats_; // the last occurrence given to a key met again
};

// The signals and key role of every record model; the typed storage is in KitRecordModel.
class KitRecordModelBase : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // The row that holds the record with this key (as kKitKeyRole gives it), or -1; a key that
    // several records share finds the first of them.
    int rowOfKey(const QString& key) const { return rows_.rowOf(key); }
    // The key of a row as kKitKeyRole gives it, distinct among the rows.
    QString keyOfRow(int row) const { return keys_.value(row); }

protected:
    // The rows' new keys, as one change of the list's layout (cards follow their keys);
    // `swap` puts the new records in place meanwhile. Gives the rows the old keys had.
    KitDistinctKeys takeKeys(QVector<QString> keys, QVector<QString> own, KitDistinctKeys rows,
                             const std::function<void()>& swap = {});
    void removeKey(int row);

    // Each row's key (distinct) and the key of its record (what the rows were told apart from).
    QVector<QString> keys_;
    QVector<QString> own_;
    KitDistinctKeys rows_;
};

// Records of one type for a list view: the screen's records together with what the user
// did to each (typed counts, a chosen reason, a selection, an expanded flag), so scrolling,
// filtering and a new page never lose it. Cards read a row through at() and write back
// through update().
template <class T> class KitRecordModel : public KitRecordModelBase {
public:
    using KeyOf = std::function<QVariant(const T&)>;

    explicit KitRecordModel(KeyOf keyOf, QObject* parent = nullptr)
        : KitRecordModelBase(parent)
        , keyOf_(std::move(keyOf)) {}

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(records_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= records_.size())
            return {};
        if (role == kKitKeyRole)
            return keys_.at(index.row());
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
        const int count = int(records.size());
        KitDistinctKeys rows;
        rows.reserve(count);
        QVector<QString> own(count);
        QVector<QString> keys(count);
        for (int row = 0; row < count; ++row) {
            own[row] = kitKeyText(keyOf_(records.at(row)));
            keys[row] = rows.add(own.at(row), row);
        }
        if (keys != keys_) {
            QVector<T> old;
            const KitDistinctKeys oldRows =
                takeKeys(std::move(keys), std::move(own), std::move(rows), [&] {
                    old = std::move(records_);
                    records_ = std::move(records);
                });
            emitChanged([&](int row) {
                const int before = oldRows.rowOf(keys_.at(row));
                return before < 0 || changed(old.at(before), records_.at(row));
            });
            release(std::move(old));
            return;
        }
        QVector<T> old = std::move(records_);
        records_ = std::move(records);
        emitChanged([&](int row) { return changed(old.at(row), records_.at(row)); });
        release(std::move(old));
    }

    // A page after the last row.
    void append(QVector<T> more) {
        if (more.isEmpty())
            return;
        const int first = int(records_.size());
        beginInsertRows({}, first, first + int(more.size()) - 1);
        records_ += std::move(more);
        keys_.reserve(records_.size());
        own_.reserve(records_.size());
        for (int row = first; row < records_.size(); ++row) {
            own_.append(kitKeyText(keyOf_(records_.at(row))));
            keys_.append(rows_.add(own_.last(), row));
        }
        endInsertRows();
    }

    // Changes one row in place; its card is bound again.
    void update(int row, const std::function<void(T&)>& change) {
        if (row < 0 || row >= records_.size())
            return;
        change(records_[row]);
        if (kitKeyText(keyOf_(records_.at(row))) != own_.at(row)) {
            // The record now has another key: the rows are told apart anew.
            const int count = int(records_.size());
            KitDistinctKeys rows;
            rows.reserve(count);
            QVector<QString> own(count);
            QVector<QString> keys(count);
            for (int r = 0; r < count; ++r) {
                own[r] = kitKeyText(keyOf_(records_.at(r)));
                keys[r] = rows.add(own.at(r), r);
            }
            takeKeys(std::move(keys), std::move(own), std::move(rows));
        }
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
        removeKey(row);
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

private:
    // One signal per run of changed rows: a reload of thousands of rows is a few signals.
    template <class Changed> void emitChanged(const Changed& rowChanged) {
        int first = -1;
        const int count = int(records_.size());
        for (int row = 0; row <= count; ++row) {
            const bool isChanged = row < count && rowChanged(row);
            if (isChanged && first < 0)
                first = row;
            else if (!isChanged && first >= 0) {
                Q_EMIT dataChanged(index(first), index(row - 1));
                first = -1;
            }
        }
    }

    static void release(QVector<T> old) {
        // A few records free faster than a hand-over.
        constexpr qsizetype kFewRecords = 256;
        if constexpr (KitFreedOffThread<T>) {
            if (old.size() >= kFewRecords && old.isDetached()) {
                auto* held = new QVector<T>(std::move(old));
                kitReleaseOffThread([held] { delete held; });
            }
        }
    }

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
    QVector<int> accepted_;  // source rows, in order
    QVector<int> proxyRows_; // per source row: its row here, or -1
    QVector<QMetaObject::Connection> connections_;
};
