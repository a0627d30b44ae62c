#include "staff/staff_models.h"

#include "shared/errors.h"

namespace {

const QString kInvalid = QStringLiteral("Invalid staff record");

TypeError typeError(const char* key, const char* what) {
    return TypeError(QStringLiteral("%1: \"%2\" is not %3.")
                         .arg(kInvalid, QLatin1String(key), QLatin1String(what)));
}

void requireObject(const Json& json) {
    if (!json.is_object())
        throw TypeError(QStringLiteral("%1: an entry is not an object.").arg(kInvalid));
}

std::optional<QString> optionalText(const Json& object, const char* key) {
    return json::optionalText(object, key, kInvalid);
}

QString textOr(const Json& object, const char* key, const QString& fallback) {
    return optionalText(object, key).value_or(fallback);
}

qint64 integerOr(const Json& object, const char* key, qint64 fallback) {
    return json::optionalInteger(object, key, kInvalid).value_or(fallback);
}

bool flagOr(const Json& object, const char* key, bool fallback) {
    return json::optionalFlag(object, key, kInvalid).value_or(fallback);
}

const Json* optionalList(const Json& object, const char* key) {
    const Json* value = json::present(object, key);
    if (value && !value->is_array())
        throw typeError(key, "a list");
    return value;
}

template <class Record> QList<Record> listOf(const Json& object, const char* key) {
    QList<Record> records;
    if (const Json* list = optionalList(object, key)) {
        records.reserve(qsizetype(list->size()));
        for (const Json& entry : *list)
            records.append(Record::fromJson(entry));
    }
    return records;
}

} // namespace

StaffStoreAffiliation StaffStoreAffiliation::fromJson(const Json& json) {
    requireObject(json);
    StaffStoreAffiliation store;
    store.id = integerOr(json, "id", 0);
    store.name = textOr(json, "name", {});
    store.active = flagOr(json, "active", true);
    return store;
}

StaffMember StaffMember::fromJson(const Json& json) {
    requireObject(json);
    StaffMember member;
    member.id = integerOr(json, "id", 0);
    member.name = textOr(json, "name", {});
    member.email = textOr(json, "email", {});
    member.role = textOr(json, "role", member.role);
    member.role_label = textOr(json, "role_label", {});
    member.commissary_scope = textOr(json, "commissary_scope", member.commissary_scope);
    if (const Json* actions = optionalList(json, "commissary_actions")) {
        member.commissary_actions.clear();
        for (const Json& action : *actions)
            member.commissary_actions.append(
                action.is_string() ? json::toQt(action.get<std::string>()) : json::dump(action));
    }
    member.is_platform_admin = flagOr(json, "is_platform_admin", false);
    member.active = flagOr(json, "active", true);
    member.phone = optionalText(json, "phone");
    member.job_title = optionalText(json, "job_title");
    member.joined_at = optionalText(json, "joined_at");
    member.portrait_url = optionalText(json, "portrait_url");
    member.id_front_url = optionalText(json, "id_front_url");
    member.id_back_url = optionalText(json, "id_back_url");
    member.notes = optionalText(json, "notes");
    member.deleted_at = optionalText(json, "deleted_at");
    member.created_at = optionalText(json, "created_at");
    member.salary = json::optionalInteger(json, "salary", kInvalid);
    // Only the portrait's flag falls back to its address; the card flags stand alone.
    member.has_portrait = flagOr(json, "has_portrait", member.portrait_url.has_value());
    member.has_id_front = flagOr(json, "has_id_front", false);
    member.has_id_back = flagOr(json, "has_id_back", false);
    member.stores = listOf<StaffStoreAffiliation>(json, "stores");
    return member;
}

QString StaffMember::formattedSalary() const {
    if (!salary)
        return QStringLiteral("لم يحدد");
    return groupedDigits(*salary) + QStringLiteral(" د.ع");
}

StaffRole StaffRole::fromJson(const Json& json) {
    requireObject(json);
    return {textOr(json, "key", {}), textOr(json, "name", {})};
}

StaffStore StaffStore::fromJson(const Json& json) {
    requireObject(json);
    StaffStore store{integerOr(json, "id", 0), textOr(json, "name", {})};
    optionalText(json, "slug"); // not kept, but it must be a text
    return store;
}

StaffCounts StaffCounts::fromJson(const Json& json) {
    requireObject(json);
    StaffCounts counts{integerOr(json, "total", 0), integerOr(json, "trashed", 0)};
    for (const char* key : {"active", "inactive", "platform_admins"})
        json::optionalInteger(json, key, kInvalid); // not kept, but they must be integers
    return counts;
}

StaffDirectoryResponse StaffDirectoryResponse::fromJson(const Json& json) {
    requireObject(json);
    StaffDirectoryResponse response;
    response.stores = listOf<StaffStore>(json, "stores");
    response.roles = listOf<StaffRole>(json, "roles");
    const Json* counts = json::present(json, "counts");
    response.counts = StaffCounts::fromJson(counts ? *counts : Json::object());
    response.employees = listOf<StaffMember>(json, "employees");
    return response;
}

QString groupedDigits(qint64 amount) {
    // The magnitude as unsigned, so the most negative amount is written too.
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    const QString digits = QString::number(magnitude);
    QString result;
    if (amount < 0)
        result += QLatin1Char('-');
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += QLatin1Char(',');
        result += digits.at(i);
    }
    return result;
}

QString staffInitial(const QString& name) {
    if (name.isEmpty())
        return QStringLiteral("؟");
    if (name.size() > 1 && name.at(0).isHighSurrogate())
        return name.left(2);
    return name.left(1);
}

std::optional<qint64> parseWholeAmount(const QString& typed) {
    QString text;
    for (const QChar c : typed) {
        if (c == QLatin1Char(','))
            continue;
        const char16_t u = c.unicode();
        if (u >= 0x0660 && u <= 0x0669)
            text += QChar(char16_t(u'0' + (u - 0x0660)));
        else if (u >= 0x06F0 && u <= 0x06F9)
            text += QChar(char16_t(u'0' + (u - 0x06F0)));
        else
            text += c;
    }
    qsizetype digitsFrom = 0;
    if (text.startsWith(QLatin1Char('-')) || text.startsWith(QLatin1Char('+')))
        digitsFrom = 1;
    if (text.size() == digitsFrom)
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt; // beyond the 64-bit range: refused, never wrapped
    return value;
}
