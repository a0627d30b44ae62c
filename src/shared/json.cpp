#include "shared/json.h"

#include "shared/errors.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace json {

namespace {

// The scan that runs before any tree is built. It sees strings end where the parser does, so
// a text it passes cannot nest deeper in the parser either, even when the text turns out
// malformed further on. On the way it notes the largest list of the first two levels (the
// text itself, or a member of it) and where its items part, so that a long answer can be read
// in parts at once.
struct Outline {
    bool withinBound = true;
    // The list: its brackets, the commas between its items, and which member of the
    // outermost value it is (none when it is the outermost value itself).
    std::size_t open = 0;
    std::size_t close = 0;
    std::vector<std::size_t> commas;
    std::optional<std::size_t> member;
    // How many members the outermost value has, counted by its commas.
    std::size_t outerMembers = 0;
};

Outline outline(std::string_view utf8) {
    Outline found;
    struct Open {
        std::size_t at;
        bool list;
        std::size_t member; // which member of the outermost value it is
        std::vector<std::size_t> commas;
    };
    std::vector<Open> open; // the first two levels only
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    std::size_t outerCommas = 0;
    bool outerSeen = false;
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const char c = utf8[at];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) {
                found.withinBound = false;
                return found;
            }
            if (depth == 1)
                outerSeen = true;
            if (depth <= 2)
                open.push_back({at, c == '[', outerCommas, {}});
        } else if (c == ']' || c == '}') {
            if (depth >= 1 && depth <= 2 && !open.empty()) {
                Open& list = open.back();
                if (list.list && list.commas.size() > found.commas.size()) {
                    found.open = list.at;
                    found.close = at;
                    found.commas = std::move(list.commas);
                    if (depth == 2)
                        found.member = list.member;
                    else
                        found.member.reset();
                }
                open.pop_back();
            }
            --depth;
        } else if (c == ',') {
            if (depth == 1)
                ++outerCommas;
            if (depth >= 1 && depth <= 2 && !open.empty() && open.back().list)
                open.back().commas.push_back(at);
        }
    }
    found.outerMembers = outerSeen ? outerCommas + 1 : 0;
    return found;
}

std::optional<Json> parseWhole(std::string_view utf8) {
    Json value = Json::parse(utf8.begin(), utf8.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// The list's items in `parts` runs, each read as a list of its own on a thread of its own,
// and the rest of the text with the list left empty; the items then move into their place.
// Every byte of the text is read by exactly one of them, so the text reads if and only if
// every piece reads, and to the same value.
std::optional<Json> parseInParts(std::string_view utf8, const Outline& shape, int parts) {
    std::string rest;
    rest.reserve(utf8.size() - (shape.close - shape.open) + 1);
    rest.append(utf8.substr(0, shape.open + 1));
    rest.append(utf8.substr(shape.close));
    const std::size_t items = shape.commas.size() + 1;
    // Item k runs from after the comma before it to before the comma after it.
    const auto itemStart = [&](std::size_t k) {
        return k == 0 ? shape.open + 1 : shape.commas[k - 1] + 1;
    };
    const auto itemEnd = [&](std::size_t k) {
        return k + 1 == items ? shape.close : shape.commas[k];
    };
    std::vector<std::optional<Json>> read(static_cast<std::size_t>(parts));
    std::vector<std::exception_ptr> failed(static_cast<std::size_t>(parts));
    const auto readPart = [&](int part) {
        try {
            const std::size_t first = items * std::size_t(part) / std::size_t(parts);
            const std::size_t last = items * std::size_t(part + 1) / std::size_t(parts) - 1;
            std::string text;
            text.reserve(itemEnd(last) - itemStart(first) + 2);
            text += '[';
            text.append(utf8.substr(itemStart(first), itemEnd(last) - itemStart(first)));
            text += ']';
            read[std::size_t(part)] = parseWhole(text);
        } catch (...) {
            failed[std::size_t(part)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(parts - 1));
    for (int part = 1; part < parts; ++part) {
        try {
            threads.emplace_back(readPart, part);
        } catch (const std::system_error&) {
            readPart(part); // no thread to be had: read here
        }
    }
    readPart(0);
    std::optional<Json> value = parseWhole(rest);
    for (std::thread& thread : threads)
        thread.join();
    for (const std::exception_ptr& failure : failed)
        if (failure)
            std::rethrow_exception(failure);
    for (int part = 0; part < parts; ++part) {
        // An empty item ("[1,,2]", "[ ]") reads as no item at all: the count tells.
        const std::size_t count = items * std::size_t(part + 1) / std::size_t(parts) -
                                  items * std::size_t(part) / std::size_t(parts);
        if (!read[std::size_t(part)] || read[std::size_t(part)]->size() != count)
            return std::nullopt;
    }
    if (!value)
        return std::nullopt;
    Json* list = &*value;
    if (shape.member) {
        // A member named twice keeps one place: the count tells, and the whole text is read
        // as one.
        if (!value->is_structured() || value->size() != shape.outerMembers)
            return parseWhole(utf8);
        list = value->is_array()
                   ? &(*value)[*shape.member]
                   : &std::next(value->begin(), std::ptrdiff_t(*shape.member)).value();
    }
    if (!list->is_array() || !list->empty())
        return parseWhole(utf8);
    Json::array_t& into = list->get_ref<Json::array_t&>();
    into.reserve(items);
    for (std::optional<Json>& part : read)
        for (Json& item : part->get_ref<Json::array_t&>())
            into.push_back(std::move(item));
    return value;
}

} // namespace

namespace detail {

std::optional<Json> tryParse(std::string_view utf8, std::size_t partBytes, int mostParts) {
    const Outline shape = outline(utf8);
    if (!shape.withinBound)
        return std::nullopt;
    const std::size_t items = shape.commas.size() + 1;
    const std::size_t span = shape.close - shape.open;
    const int parts =
        int(std::min<std::size_t>(std::size_t(std::max(1, mostParts)),
                                  std::min(items, span / std::max<std::size_t>(partBytes, 1))));
    if (shape.commas.empty() || parts < 2)
        return parseWhole(utf8);
    return parseInParts(utf8, shape, parts);
}

} // namespace detail

std::optional<Json> tryParse(std::string_view utf8) {
    // A long answer (a page of thousands of rows) is read on a few threads at once: reading
    // it whole keeps a screen waiting for tens of milliseconds.
    constexpr std::size_t kPartBytes = 128 * 1024;
    static const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    return detail::tryParse(utf8, kPartBytes, threads);
}

std::optional<Json> tryParse(const QByteArray& utf8) {
    return tryParse(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

std::optional<Json> tryParse(const QString& text) {
    return tryParse(text.toUtf8());
}

Json parse(const QByteArray& utf8, const QString& errorMessage) {
    std::optional<Json> value = tryParse(utf8);
    if (!value)
        throw FormatError(errorMessage);
    return std::move(*value);
}

Json parse(const QString& text, const QString& errorMessage) {
    return parse(text.toUtf8(), errorMessage);
}

QString dump(const Json& value) {
    return QString::fromStdString(value.dump());
}

QByteArray dumpUtf8(const Json& value) {
    return QByteArray::fromStdString(value.dump());
}

std::optional<QString> text(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> integer(const Json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    return wholeNumber(*it);
}

std::optional<qint64> wholeNumber(const Json& value) {
    if (!value.is_number_integer())
        return std::nullopt;
    // The parser keeps integers above the signed range as unsigned.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return value.get<qint64>();
}

bool isTrue(const Json& object, const char* key) {
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

const Json* present(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> optionalText(const Json& object, const char* key, const QString& invalid) {
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(
            QStringLiteral("%1: \"%2\" is not a text.").arg(invalid, QLatin1String(key)));
    return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> optionalInteger(const Json& object, const char* key, const QString& invalid) {
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    const std::optional<qint64> number = wholeNumber(*value);
    if (!number)
        throw TypeError(
            QStringLiteral("%1: \"%2\" is not an integer.").arg(invalid, QLatin1String(key)));
    return number;
}

std::optional<bool> optionalFlag(const Json& object, const char* key, const QString& invalid) {
    const Json* value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_boolean())
        throw TypeError(
            QStringLiteral("%1: \"%2\" is not a flag.").arg(invalid, QLatin1String(key)));
    return value->get<bool>();
}

} // namespace json
