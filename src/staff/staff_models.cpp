/*
 * Parses the staff directory's JSON into plain structs and holds the small text helpers for
 * amounts and names. StaffDirectoryResponse::fromJson is the outermost parser; it reads the lists
 * of stores, roles and employees, and each employee carries a list of affiliations. Each parser
 * first requires an object and then reads its keys through the shared kReader, giving a default
 * where one applies. groupedDigits writes amounts for display, while parseWholeAmount reads typed
 * ones back.
 */
#include "staff/staff_models.h"

#include "shared/json_reader.h"

namespace {

// Built during static initialisation, so no other file's global initialiser should parse staff
// records: the order between files is not fixed.
const json::Reader kReader(QStringLiteral("Invalid staff record"));

} // namespace

StaffStoreAffiliation StaffStoreAffiliation::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffStoreAffiliation store;
    store.id = kReader.integerOr(json, "id", 0);
    store.name = kReader.textOr(json, "name", {});
    store.active = kReader.flagOr(json, "active", true);
    return store;
}

StaffMember StaffMember::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffMember member;
    member.id = kReader.integerOr(json, "id", 0);
    member.name = kReader.textOr(json, "name", {});
    member.email = kReader.textOr(json, "email", {});
    // The member's own initial value is the fallback here and for the scope below, so those
    // defaults are stated only in the struct.
    member.role = kReader.textOr(json, "role", member.role);
    member.role_label = kReader.textOr(json, "role_label", {});
    member.commissary_scope = kReader.textOr(json, "commissary_scope", member.commissary_scope);
    // A missing list keeps the struct's three default actions, while a present one replaces them
    // entirely: an empty list means no actions at all.
    if (const Json* actions = kReader.optionalList(json, "commissary_actions")) {
        member.commissary_actions.clear();
        // An entry that is not a text is kept as its JSON text instead of being refused, so the
        // number 5 becomes "5".
        for (const Json& action : *actions)
            member.commissary_actions.append(
                action.is_string() ? json::toQt(action.get<std::string>()) : json::dump(action));
    }
    member.is_platform_admin = kReader.flagOr(json, "is_platform_admin", false);
    member.active = kReader.flagOr(json, "active", true);
    member.phone = kReader.optionalText(json, "phone");
    member.job_title = kReader.optionalText(json, "job_title");
    member.joined_at = kReader.optionalText(json, "joined_at");
    member.portrait_url = kReader.optionalText(json, "portrait_url");
    member.id_front_url = kReader.optionalText(json, "id_front_url");
    member.id_back_url = kReader.optionalText(json, "id_back_url");
    member.notes = kReader.optionalText(json, "notes");
    member.deleted_at = kReader.optionalText(json, "deleted_at");
    member.created_at = kReader.optionalText(json, "created_at");
    member.salary = kReader.optionalInteger(json, "salary");
    // Only the portrait's flag falls back to its address; the card flags stand alone.
    member.has_portrait = kReader.flagOr(json, "has_portrait", member.portrait_url.has_value());
    member.has_id_front = kReader.flagOr(json, "has_id_front", false);
    member.has_id_back = kReader.flagOr(json, "has_id_back", false);
    member.stores = kReader.listOf<StaffStoreAffiliation>(json, "stores");
    return member;
}

QString StaffMember::formattedSalary() const {
    // Only a missing salary gets the placeholder; a salary of zero is a value and is written as
    // "0" with the currency.
    if (!salary)
        return QStringLiteral("لم يحدد");
    return groupedDigits(*salary) + QStringLiteral(" د.ع");
}

StaffRole StaffRole::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    // Filled by position: both members are texts, so swapping the order here or in the struct
    // would still compile.
    return {kReader.textOr(json, "key", {}), kReader.textOr(json, "name", {})};
}

StaffStore StaffStore::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffStore store{kReader.integerOr(json, "id", 0), kReader.textOr(json, "name", {})};
    kReader.optionalText(json, "slug"); // not kept, but it must be a text
    return store;
}

StaffCounts StaffCounts::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffCounts counts{kReader.integerOr(json, "total", 0), kReader.integerOr(json, "trashed", 0)};
    // Not kept, but they must be integers.
    kReader.checkIntegers(json, {"active", "inactive", "platform_admins"});
    return counts;
}

StaffDirectoryResponse StaffDirectoryResponse::fromJson(const Json& json) {
    kReader.requireObject(json, "an entry");
    StaffDirectoryResponse response;
    response.stores = kReader.listOf<StaffStore>(json, "stores");
    response.roles = kReader.listOf<StaffRole>(json, "roles");
    // Without counts an empty object is parsed instead, so both numbers come out as 0. A value of
    // another type still fails the object check.
    const Json* counts = json::present(json, "counts");
    response.counts = StaffCounts::fromJson(counts ? *counts : Json::object());
    response.employees = kReader.listOf<StaffMember>(json, "employees");
    return response;
}

QString groupedDigits(qint64 amount) {
    // The magnitude as unsigned, so the most negative amount is written too.
    const quint64 magnitude = amount < 0 ? quint64(0) - quint64(amount) : quint64(amount);
    const QString digits = QString::number(magnitude);
    QString result;
    if (amount < 0)
        result += QLatin1Char('-');
    // A comma goes in wherever a multiple of three digits remains. For 1500000 that is at i = 1
    // with six left and at i = 4 with three left. The test on i keeps 150 from starting with a
    // comma.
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
    // A character outside the basic plane takes two QChars, and cutting after the first would
    // leave half a pair.
    if (name.size() > 1 && name.at(0).isHighSurrogate())
        return name.left(2);
    return name.left(1);
}

// Works in three steps: normalise the characters, check that only a sign and digits remain, then
// convert.
std::optional<qint64> parseWholeAmount(const QString& typed) {
    QString text;
    for (const QChar c : typed) {
        if (c == QLatin1Char(','))
            continue;
        // Both ranges of Arabic digits are mapped by their offset from zero: U+0663 is 3 above
        // U+0660 and becomes "3".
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
    // Refuses an empty text and a lone sign, and also input made only of commas, which were
    // dropped above.
    if (text.size() == digitsFrom)
        return std::nullopt;
    // toLongLong would ignore surrounding spaces, so the strict check is made here: " 5" is
    // refused.
    for (qsizetype i = digitsFrom; i < text.size(); ++i)
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    // Only digits and a sign get this far, so a failure now means overflow: 9223372036854775807 is
    // accepted and one more is not.
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt; // beyond the 64-bit range: refused, never wrapped
    return value;
}
