#pragma once

#include "shared/errors.h"
#include "shared/json.h"

#include <QList>
#include <QString>
#include <initializer_list>
#include <optional>

namespace json {

// The strict reads of one kind of answer or record, every failure named after it:
// TypeError "<name>: "<key>" is not <what>.". Records files keep one of these and only
// their records.
class Reader {
public:
    explicit Reader(QString name)
        : name_(std::move(name)) {}
    const QString& name() const { return name_; }

    TypeError wrongType(const char* key, const char* what) const;
    // "<name>: <what> is not an object.", or "<name>: not an object." without a what.
    void requireObject(const Json& value, const char* what = nullptr) const;

    std::optional<QString> optionalText(const Json& object, const char* key) const;
    std::optional<qint64> optionalInteger(const Json& object, const char* key) const;
    std::optional<bool> optionalFlag(const Json& object, const char* key) const;
    // Integers and reals alike, read as a real.
    std::optional<double> optionalNumber(const Json& object, const char* key) const;

    QString textOr(const Json& object, const char* key, const QString& fallback = {}) const;
    qint64 integerOr(const Json& object, const char* key, qint64 fallback = 0) const;
    bool flagOr(const Json& object, const char* key, bool fallback = false) const;
    double numberOr(const Json& object, const char* key, double fallback = 0.0) const;
    // An "id" that must be there: absent or null is "<name>: "id" is not an integer.".
    qint64 requiredId(const Json& object) const;

    // Members the client does not keep must still have their type.
    void checkTexts(const Json& object, std::initializer_list<const char*> keys) const;
    void checkIntegers(const Json& object, std::initializer_list<const char*> keys) const;

    // A list or object member, or none when absent or null; another type fails the read.
    const Json* optionalList(const Json& object, const char* key) const;
    const Json* optionalObject(const Json& object, const char* key) const;
    // The same object member, or an empty object in its place.
    const Json& objectOrEmpty(const Json& object, const char* key) const;

    // How a list's entries are checked before their record reads them.
    enum class Entries {
        AsTheyCome,   // the record's own reader judges each entry
        Objects,      // "<name>: an entry is not an object."
        ObjectsOfList // "<name>: "<key>" is not a list of objects."
    };
    template <class Record>
    QList<Record> listOf(const Json& object, const char* key,
                         Entries entries = Entries::AsTheyCome) const {
        QList<Record> records;
        const Json* list = optionalList(object, key);
        if (!list)
            return records;
        records.reserve(qsizetype(list->size()));
        for (const Json& entry : *list) {
            checkEntry(entry, key, entries);
            records.append(Record::fromJson(entry));
        }
        return records;
    }

private:
    void checkEntry(const Json& entry, const char* key, Entries entries) const;

    QString name_;
};

} // namespace json
