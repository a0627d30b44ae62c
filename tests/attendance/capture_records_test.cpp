/*
 * Pins how capture evidence is read, from the bottom up: UTC text, the exact-key check, location,
 * process clock, and then the device capture that nests them. Most tests walk a table of inputs
 * and compare both the error type and its exact message. For location and clock, JSON of the wrong
 * shape gives a FormatError, while a well-formed value outside its range gives an ArgumentError.
 * The last test compares a parsed capture with the operation stored beside it.
 */
#include "attendance/capture/capture_clock.h"
#include "attendance/capture/capture_formats.h"
#include "attendance/capture/capture_location.h"
#include "attendance/capture/device_capture.h"
#include "outbox_test_support.h"
#include "shared/errors.h"
#include "support/error_of.h"

#include <gtest/gtest.h>

using namespace outboxTest;
using namespace std::chrono;

TEST(CaptureUtc, CanonicalFormRoundTrips) {
    // The fraction has three digits when the microseconds make whole milliseconds and six
    // otherwise: 123'000 gives ".123", 123'456 gives ".123456". Years outside 0 to 9999 carry a
    // sign, and the positive one is padded to six digits. Instants before the epoch count
    // backwards, so -1000 is the last millisecond of 1969.
    struct Row {
        const char* text;
        qint64 micros; // since the epoch
    } rows[] = {
        {"2024-05-01T08:00:00.000Z", 1'714'550'400'000'000},
        {"2024-05-01T08:00:00.123456Z", 1'714'550'400'123'456},
        {"2024-05-01T08:00:00.123Z", 1'714'550'400'123'000},
        {"1970-01-01T00:00:00.000001Z", 1},
        {"1969-12-31T23:59:59.999Z", -1000},
        {"0000-01-01T00:00:00.000Z", -62'167'219'200'000'000},
        {"-0001-12-31T23:59:59.000Z", -62'167'219'201'000'000},
        {"+010000-01-01T00:00:00.000Z", 253'402'300'800'000'000},
        {"2024-02-29T23:59:59.999999Z", 1'709'251'199'999'999},
    };
    // Both directions are checked on the same row, so the writer and the reader cannot drift apart
    // together with their messages intact.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const UtcInstant instant{microseconds(row.micros)};
        EXPECT_EQ(canonicalUtc(instant), QString::fromLatin1(row.text));
        EXPECT_EQ(captureUtc(Json(row.text)), instant);
    }
}

TEST(CaptureUtc, RefusesEveryOtherForm) {
    const QString required = QStringLiteral("A canonical UTC timestamp is required.");
    const QString invalid = QStringLiteral("Invalid capture timestamp.");
    // Two messages mark two stages. A value that is not text, does not end in "Z" or is longer
    // than 32 characters gets the first; text that passes this but is not the canonical spelling
    // of a real instant gets the second.
    struct Row {
        Json value;
        QString message;
    } rows[] = {
        {Json("2024-05-01T08:00:00Z"), invalid},        // no milliseconds
        {Json("2024-05-01T08:00:00.1Z"), invalid},      // one fraction digit
        {Json("2024-05-01T08:00:00.123000Z"), invalid}, // zero microseconds written
        {Json("2024-05-01T08:00:00.1234Z"), invalid},   // four fraction digits
        {Json("2024-05-01t08:00:00.000Z"), invalid},    // lower-case separator
        {Json("2024-02-30T08:00:00.000Z"), invalid},    // no such day
        {Json("2024-05-01T24:00:00.000Z"), invalid},
        {Json("20240501T080000.000Z"), invalid},           // basic form
        {Json("+2024-05-01T08:00:00.000Z"), invalid},      // sign on a four-digit year
        {Json("2024-05-01T11:00:00.000+03:00"), required}, // offset instead of "Z"
        {Json("2024-05-01T08:00:00.000z"), required},
        {Json(1714550400000), required},
        {Json(nullptr), required},
        {Json(std::string(31, '0') + "Z"), invalid},  // 32 characters pass the first check
        {Json(std::string(32, '0') + "Z"), required}, // 33 characters
    };
    for (const auto& row : rows) {
        // The trace uses dump() because some rows hold a number or null, not text.
        SCOPED_TRACE(row.value.dump());
        EXPECT_EQ(errorOf<FormatError>([&] { captureUtc(row.value); }), row.message);
    }
}

TEST(CaptureUtc, IsoReaderNeedsAZoneAndAppliesOffsets) {
    // The general reader is looser than captureUtc: seconds may be missing, a space may stand for
    // "T", and the offset may lack its colon. The offset is subtracted to reach UTC, so
    // 11:00+03:00 and 05:30-02:30 both come to 08:00.
    const UtcInstant expected = at(kT0);
    EXPECT_EQ(parseIsoInstant(u"2024-05-01T11:00:00+03:00"), expected);
    EXPECT_EQ(parseIsoInstant(u"2024-05-01T11:00:00.000+0300"), expected);
    EXPECT_EQ(parseIsoInstant(u"2024-05-01 08:00Z"), expected);
    EXPECT_EQ(parseIsoInstant(u"2024-05-01T05:30:00-02:30"), expected);
    // The fraction is 0.9 microseconds. It must be cut off, since rounding would give an instant
    // one microsecond later.
    EXPECT_EQ(parseIsoInstant(u"2024-05-01T08:00:00.0000009Z"), expected); // below a microsecond
    // In order: no zone, a bare date, an offset with one digit, month 13, a trailing space, and
    // empty text. Refusal is an empty optional here, not an exception.
    for (const char16_t* text : {u"2024-05-01T08:00:00", u"2024-05-01", u"2024-05-01T08:00:00+3",
                                 u"2024-13-01T08:00:00Z", u"2024-05-01T08:00:00Z ", u""}) {
        EXPECT_FALSE(parseIsoInstant(text).has_value()) << QString::fromUtf16(text).toStdString();
    }
}

// The calendar types hold the years -32767 to 32767; a year beyond them must give none,
// never a year that wrapped around.
TEST(CaptureUtc, IsoReaderRefusesYearsBeyondTheCalendar) {
    // Expected instants come straight from the chrono calendar, so they do not depend on the
    // reader under test.
    const auto dayOf = [](int y, unsigned m, unsigned d) {
        return UtcInstant(sys_days(year(y) / month(m) / day(d)));
    };
    struct Row {
        const char16_t* text;
        std::optional<UtcInstant> expected;
    };
    // Years near the 16-bit edge are the telling ones: 65536 cut to 16 bits is 0 and 32768 becomes
    // -32768, so a reader that narrows before it checks would return a plausible wrong date. The
    // offset rows need a second check after the shift: 23:30-01:00 on the last day is 00:30 of
    // year 32768, while 22:30-01:00 is 23:30 of the same day and stays valid.
    const Row rows[] = {
        {u"+100000-01-01T00:00:00.000Z", std::nullopt},
        {u"-100000-01-01T00:00:00.000Z", std::nullopt},
        {u"+999999-12-31T23:59:59Z", std::nullopt},
        {u"+065536-01-01T00:00:00Z", std::nullopt}, // a whole turn of 16 bits
        {u"+032768-01-01T00:00:00Z", std::nullopt},
        {u"-032768-12-31T00:00:00Z", std::nullopt},
        {u"+032767-12-31T23:59:59.999999Z",
         dayOf(32767, 12, 31) + hours(23) + minutes(59) + seconds(59) + microseconds(999999)},
        {u"-032767-01-01T00:00:00Z", dayOf(-32767, 1, 1)},
        {u"+010000-01-01T00:00:00Z", dayOf(10000, 1, 1)},
        {u"9999-12-31T23:59:59Z", dayOf(9999, 12, 31) + hours(23) + minutes(59) + seconds(59)},
        // An offset that moves the instant off either end of the calendar.
        {u"+032767-12-31T23:30:00-01:00", std::nullopt},
        {u"-032767-01-01T00:30:00+01:00", std::nullopt},
        {u"+032767-12-31T22:30:00-01:00", dayOf(32767, 12, 31) + hours(23) + minutes(30)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(QString::fromUtf16(row.text).toStdString());
        const auto parsed = parseIsoInstant(row.text);
        EXPECT_EQ(parsed, row.expected);
        // Refused rows hold no instant to dereference. For the others, the canonical text must
        // read back to the same instant, at the ends of the calendar too.
        if (parsed)
            EXPECT_EQ(parseIsoInstant(canonicalUtc(*parsed)), parsed);
    }
    // The text ends in "Z" and has 27 characters, so it passes the first check; the failure comes
    // from the year, and captureUtc reports it as an exception.
    EXPECT_EQ(errorOf<FormatError>([] { captureUtc(Json("+100000-01-01T00:00:00.000Z")); }),
              "Invalid capture timestamp.");
}

// The key set must match exactly, and one message covers every kind of mismatch.
TEST(CaptureKeys, MissingAndExtraKeysFailAlike) {
    const Json exact = {{"a", 1}, {"b", 2}};
    EXPECT_NO_THROW(captureKeys(exact, {"a", "b"}));
    const Json missing = {{"a", 1}};
    const Json extra = {{"a", 1}, {"b", 2}, {"c", 3}};
    // Two keys as expected, but one has the wrong name, so comparing the number of keys would not
    // catch it. The two-element array below has the right size as well, yet has no keys.
    const Json swapped = {{"a", 1}, {"c", 2}};
    for (const Json& value : {missing, extra, swapped, Json::array({1, 2})})
        EXPECT_EQ(errorOf<FormatError>([&] {
                      captureKeys(value, {"a", "b"});
                  }),
                  QStringLiteral("Unexpected capture fields."));
}

TEST(CaptureLocation, RangesAndReasons) {
    // The limits themselves are valid. Coordinates are in units of 1e-7 degree, so 900'000'000 is
    // 90 degrees and 1'800'000'000 is 180; accuracy is in millimetres, so 50'000'000 is 50 km.
    EXPECT_NO_THROW(CaptureLocation::available(-900'000'000, 1'800'000'000, 0, at(kT0), false));
    EXPECT_NO_THROW(
        CaptureLocation::available(900'000'000, -1'800'000'000, 50'000'000, at(kT0), true));
    // Each row puts one field a single unit past its limit and leaves the other two at zero, which
    // is valid, so the refusal can come from that field alone.
    struct Row {
        qint64 lat, lon, acc;
    } bad[] = {{900'000'001, 0, 0},    {-900'000'001, 0, 0}, {0, 1'800'000'001, 0},
               {0, -1'800'000'001, 0}, {0, 0, -1},           {0, 0, 50'000'001}};
    for (const auto& row : bad)
        EXPECT_EQ(errorOf<ArgumentError>([&] {
                      CaptureLocation::available(row.lat, row.lon, row.acc, at(kT0), false);
                  }),
                  QStringLiteral("Invalid location evidence."));

    // The reason is stored as the status, unchanged.
    for (const char* reason : {"denied", "disabled", "unavailable", "timeout"})
        EXPECT_EQ(CaptureLocation::missing(QString::fromLatin1(reason)).status(),
                  QString::fromLatin1(reason));
    // "available" is a real status, but it belongs to records with coordinates, and missing()
    // receives none. Matching is exact, so "Denied" fails on its capital letter.
    for (const char* reason : {"available", "Denied", "", "off"})
        EXPECT_EQ(
            errorOf<ArgumentError>([&] { CaptureLocation::missing(QString::fromLatin1(reason)); }),
            QStringLiteral("Invalid missing-location state."));
}

TEST(CaptureLocation, JsonFormsInOrderAndBack) {
    // The extra 7 microseconds force the six-digit fraction in captured_at, so the JSON form is
    // shown to keep full precision.
    const auto fix = CaptureLocation::available(245'678'901, -467'123'456, 15'000,
                                                at(kT0) + microseconds(7), true);
    // Comparing the dumped text instead of the Json value also fixes the order of the keys.
    EXPECT_EQ(json::dump(fix.toJson()),
              QStringLiteral("{\"status\":\"available\",\"latitude_e7\":245678901,"
                             "\"longitude_e7\":-467123456,\"accuracy_mm\":15000,"
                             "\"captured_at\":\"2024-05-01T08:00:00.000007Z\",\"mocked\":true}"));
    EXPECT_EQ(CaptureLocation::fromJson(fix.toJson()), fix);
    // A missing location has the status key and nothing else, so a reader must look at the status
    // before it expects coordinates.
    const auto none = CaptureLocation::missing(QStringLiteral("timeout"));
    EXPECT_EQ(json::dump(none.toJson()), QStringLiteral("{\"status\":\"timeout\"}"));
    EXPECT_EQ(CaptureLocation::fromJson(none.toJson()), none);
}

TEST(CaptureLocation, ReaderFailures) {
    // One valid record is the base; the copies below each change a single thing, so the message
    // can be traced to that change.
    Json fix = CaptureLocation::available(1, 2, 3, at(kT0), false).toJson();
    Json extra = fix;
    extra["speed"] = 1;
    Json latitudeText = fix;
    latitudeText["latitude_e7"] = "1";
    Json latitudeReal = fix;
    latitudeReal["latitude_e7"] = 1.5;
    // Zero must not be read as false: the flag has to be a JSON boolean.
    Json mockedNumber = fix;
    mockedNumber["mocked"] = 0;
    // The type is right here, so the value gets past the field checks and is refused by the range
    // rule that available() applies.
    Json outOfRange = fix;
    outOfRange["latitude_e7"] = 900'000'001;
    // The milliseconds are missing, so the canonical timestamp rule refuses it with its own
    // message.
    Json badTime = fix;
    badTime["captured_at"] = "2024-05-01T08:00:00Z";

    struct Row {
        const char* name;
        Json value;
        QString message;
        // True where the JSON has the right shape but the value is refused, which raises
        // ArgumentError instead of FormatError.
        bool argument = false;
    } rows[] = {
        {"extra key", extra, "Unexpected capture fields."},
        {"latitude as text", latitudeText, "Invalid location fields."},
        {"latitude as real", latitudeReal, "Invalid location fields."},
        {"mocked as number", mockedNumber, "Invalid location fields."},
        {"timestamp", badTime, "Invalid capture timestamp."},
        {"other reason", Json{{"status", "gone"}}, "Invalid missing-location state.", true},
        {"numeric status", Json{{"status", 3}}, "Invalid location fields."},
        {"reason with extra", Json{{"status", "denied"}, {"x", 1}}, "Unexpected capture fields."},
        {"out of range", outOfRange, "Invalid location evidence.", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto read = [&] { CaptureLocation::fromJson(row.value); };
        // The error type is a template argument and cannot be picked at run time, so the flag
        // chooses between two instantiations.
        EXPECT_EQ(row.argument ? errorOf<ArgumentError>(read) : errorOf<FormatError>(read),
                  row.message);
    }
}

TEST(CaptureClock, ChecksAndJson) {
    // The largest elapsed time is itself valid. It is 9007199254740991, or 2^53 - 1, up to which a
    // double holds every whole number exactly.
    const CaptureClock clock(QString(32, QLatin1Char('f')), CaptureClock::kMaxElapsedMs, at(kT0));
    EXPECT_EQ(json::dump(clock.toJson()),
              QStringLiteral("{\"session_id\":\"ffffffffffffffffffffffffffffffff\","
                             "\"elapsed_ms\":9007199254740991,"
                             "\"wall_started_at\":\"2024-05-01T08:00:00.000Z\"}"));
    EXPECT_EQ(CaptureClock::fromJson(clock.toJson()), clock);

    // One fault per pair: an id of 31 characters, upper-case letters, a negative time, and a time
    // one past the maximum.
    for (const auto& [id, elapsed] : std::initializer_list<std::pair<QString, qint64>>{
             {QString(31, QLatin1Char('a')), 0},
             {QString(32, QLatin1Char('A')), 0},
             {QString(32, QLatin1Char('a')), -1},
             {QString(32, QLatin1Char('a')), CaptureClock::kMaxElapsedMs + 1}})
        EXPECT_EQ(errorOf<ArgumentError>([&] { CaptureClock(id, elapsed, at(kT0)); }),
                  QStringLiteral("Invalid process clock evidence."));

    // Text in place of a number fails on its type, before any range is looked at.
    Json elapsedText = clock.toJson();
    elapsedText["elapsed_ms"] = "5";
    EXPECT_EQ(errorOf<FormatError>([&] { CaptureClock::fromJson(elapsedText); }),
              QStringLiteral("Invalid process clock fields."));
    // An id of 31 characters is still text, so the field check passes and the error is the one the
    // constructor gives.
    Json shortId = clock.toJson();
    shortId["session_id"] = std::string(31, 'a');
    EXPECT_EQ(errorOf<ArgumentError>([&] { CaptureClock::fromJson(shortId); }),
              QStringLiteral("Invalid process clock evidence."));
}

TEST(DeviceCapture, ParsesASignedPayload) {
    const Punch punch;
    const auto capture = DeviceCapture::parse(json::dump(payloadOf(punch)), kDeviceSignature);
    EXPECT_EQ(capture.id(), punch.id);
    EXPECT_EQ(capture.action(), QStringLiteral("in"));
    EXPECT_EQ(capture.cafeId(), 12);
    EXPECT_EQ(capture.userId(), 34);
    // The payload carries the proof as hex digits; the parsed envelope must equal the one they
    // were made from.
    EXPECT_EQ(capture.proof(), envelopeOf(punch));
    // The punch holds its time as text, so the parsed instant is written back in canonical form to
    // compare.
    EXPECT_EQ(canonicalUtc(capture.occurredAt()), punch.occurredAt);
    EXPECT_EQ(capture.location().latitudeE7(), punch.latitudeE7);
}

TEST(DeviceCapture, RefusalsInCheckOrder) {
    const Punch punch;
    // Replaces one field of an otherwise valid payload, so that the remaining fields cannot cause
    // the failure.
    const auto with = [&](const char* key, Json value) {
        Json payload = payloadOf(punch);
        payload[key] = std::move(value);
        return json::dump(payload);
    };
    Json eleven = payloadOf(punch);
    eleven["extra"] = 1;
    // An odd number of hex digits cannot make up whole bytes.
    const QString proof77 = envelopeOf(punch).toHex().left(77);

    // The rows go from the outside in: size and signature form, JSON syntax, object, key set,
    // simple fields, timestamp, then the nested clock and location. The 4,097 spaces are not JSON
    // either, so their message shows that the size is checked first. In the clock row the wrong
    // type of session_id is reported before the unreadable start time "x".
    struct Row {
        const char* name;
        QString payload;
        QString signature;
        QString message;
    } rows[] = {
        {"4,097 bytes", QString(4097, QLatin1Char(' ')), kDeviceSignature,
         "Invalid device capture envelope."},
        {"upper-case signature", json::dump(payloadOf(punch)), QString(64, QLatin1Char('D')),
         "Invalid device capture envelope."},
        {"short signature", json::dump(payloadOf(punch)), QString(63, QLatin1Char('d')),
         "Invalid device capture envelope."},
        {"not JSON", QStringLiteral("{"), kDeviceSignature, "Invalid JSON."},
        {"array", QStringLiteral("[]"), kDeviceSignature, "Invalid capture object."},
        {"eleventh key", json::dump(eleven), kDeviceSignature, "Unexpected capture fields."},
        {"v 2", with("v", 2), kDeviceSignature, "Invalid capture identity."},
        {"device 0", with("device_id", 0), kDeviceSignature, "Invalid capture identity."},
        {"cafe as text", with("cafe_id", "12"), kDeviceSignature, "Invalid capture identity."},
        {"proof 77 digits", with("proof", proof77.toStdString()), kDeviceSignature,
         "Invalid capture identity."},
        {"upper-case action", with("action", "IN"), kDeviceSignature, "Invalid capture identity."},
        {"bad id", with("id", "a b"), kDeviceSignature, "Invalid capture identity."},
        {"clock as text", with("clock", "x"), kDeviceSignature, "Invalid capture identity."},
        {"offset time", with("occurred_at", "2024-05-01T11:00:00.123+03:00"), kDeviceSignature,
         "A canonical UTC timestamp is required."},
        {"clock fields",
         with("clock", Json{{"session_id", 1}, {"elapsed_ms", 1}, {"wall_started_at", "x"}}),
         kDeviceSignature, "Invalid process clock fields."},
        {"location fields", with("location", Json{{"status", 1}}), kDeviceSignature,
         "Invalid location fields."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(errorOf<FormatError>([&] { DeviceCapture::parse(row.payload, row.signature); }),
                  row.message);
    }
    // The size cap counts UTF-8 bytes, not characters.
    const QString arabic = QString(2049, QChar(0x0627));
    // This letter takes two bytes in UTF-8, so 2,049 of them make 4,098 bytes, past the limit of
    // 4,096, although the character count is well below it.
    EXPECT_EQ(errorOf<FormatError>([&] { DeviceCapture::parse(arabic, kDeviceSignature); }),
              QStringLiteral("Invalid device capture envelope."));
}

TEST(DeviceCapture, MatchesProjectionFieldByField) {
    const Punch punch;
    const auto capture = DeviceCapture::parse(json::dump(payloadOf(punch)), kDeviceSignature);
    // Built from the same punch as the capture, so the two agree until a row changes a field.
    const Json operation = signedOperation(punch).toJson();
    EXPECT_TRUE(capture.matchesProjection(operation));

    // Comparison is on the stored values, not their meaning: the same instant with an offset does
    // not match, nor does the text "7" for the number 7.
    struct Row {
        const char* key;
        Json value;
    } rows[] = {
        {"id", "op-2"},
        {"cafe_id", 13},
        {"user_id", 35},
        {"station_id", 8},
        {"branch_id", 4},
        {"key_id", 6},
        {"window_id", 114'303'361},
        {"sequence", 1},
        {"signature", "000102030405060708090a0b0c0d0e0e"},
        {"action", "out"},
        {"occurred_at", "2024-05-01T11:00:00.123+03:00"}, // same instant, other notation
        {"station_id", "7"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.key);
        Json changed = operation;
        changed[row.key] = row.value;
        EXPECT_FALSE(capture.matchesProjection(changed));
        // A field that is absent counts as a mismatch; it is not skipped.
        changed.erase(row.key);
        EXPECT_FALSE(capture.matchesProjection(changed));
    }
    Json real = operation;
    real["station_id"] = 7.0; // numbers compare by value
    EXPECT_TRUE(capture.matchesProjection(real));
}
