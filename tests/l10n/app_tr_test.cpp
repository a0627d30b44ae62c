/*
 * Checks how the app gets its text in Arabic, English and Urdu, from the single translation up to
 * the language set for the run. Rows of Arabic input and expected Urdu go through translateArToUr,
 * where a result may also be no translation at all. The next tests go one level up: appTrCode
 * takes the language as an argument, while appTr reads it from global state that setAppLanguage
 * changes. That state outlives a test, so whoever changes it has to put it back. The last test
 * runs no translation but walks the rows of urduTable and checks their spelling.
 */
#include "l10n/app_tr.h"
#include "l10n/urdu_table.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// One input with its expected result. Both suites below use this type, so a new case is a new row
// and needs no new test body.
struct UrduCase {
    // Becomes the last part of the test's name through the lambda at the end of each suite.
    // GoogleTest accepts only letters, digits and underscores there, and a name may occur once per
    // suite.
    const char* name;
    QString arabic;
    // An empty optional differs from one that holds an empty string, so a row can tell "no
    // translation" from "translated to nothing".
    std::optional<QString> urdu; // none: no table row and no rule applies
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UrduCase. Without it a failure would print the raw bytes of the struct instead of the row's
// name.
void PrintTo(const UrduCase& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state of its own. It is the name that ties the one test body to its two sets of rows,
// Rules and Placeholders.
class TranslateArToUr : public ::testing::TestWithParam<UrduCase> {};

TEST_P(TranslateArToUr, GivesTheDerivedText) {
    const UrduCase& c = GetParam();
    // Two optionals are equal when both are empty or both hold equal text. A row that expects
    // std::nullopt therefore fails on any returned text, even on the Arabic handed back unchanged.
    // The comparison is exact to the character: "تسجيل الدخول " with a space at its end expects
    // nothing, though the same words without the space do have an Urdu text, as ChoosesByLanguage
    // shows.
    EXPECT_EQ(translateArToUr(c.arabic), c.urdu);
}

// One row per rule in rule order, then the table and the ways a text misses both.
INSTANTIATE_TEST_SUITE_P(
    Rules, TranslateArToUr,
    ::testing::Values(
        UrduCase{"r1_welcome_back", QStringLiteral("مرحبًا مجددًا، سارة"),
                 QStringLiteral("خوش آمدید، سارة")},
        UrduCase{"r2_welcome_name_untranslated", QStringLiteral("مرحبًا، أحمد علي"),
                 QStringLiteral("خوش آمدید، أحمد علي")},
        UrduCase{"r3_update", QStringLiteral("تحديث متاح · 1.4.2"),
                 QStringLiteral("اپ ڈیٹ دستیاب · 1.4.2")},
        UrduCase{"r4_current_store", QStringLiteral("المتجر الحالي · فرع المنصور"),
                 QStringLiteral("موجودہ اسٹور · فرع المنصور")},
        UrduCase{"r5_station_read", QStringLiteral("تمت قراءة رمز المحطة #12"),
                 QStringLiteral("اسٹیشن کوڈ پڑھا گیا #12")},
        UrduCase{"r6_station_number", QStringLiteral("محطة الحضور رقم 7"),
                 QStringLiteral("حاضری اسٹیشن نمبر 7")},
        UrduCase{"r7_publish", QStringLiteral("نشر إصدار 2.0.0"),
                 QStringLiteral("ورژن شائع کریں 2.0.0")},
        UrduCase{"r8_rear_camera", QStringLiteral("تبديل الكاميرا الخلفية (2)"),
                 QStringLiteral("عقبی کیمرہ تبدیل کریں (2)")},
        UrduCase{"r9_punch", QStringLiteral("تسجيل الحضور: 08:00"), QStringLiteral("حاضری: 08:00")},
        UrduCase{"r10_trusted_device", QStringLiteral("جهاز معتمد · جهاز معتمد"),
                 QStringLiteral("تصدیق شدہ ڈیوائس · جهاز معتمد")},
        UrduCase{"r11_employee", QStringLiteral("الموظف: ليلى"), QStringLiteral("ملازم: ليلى")},
        UrduCase{"r12_gps", QStringLiteral("دقة GPS: 12 م"), QStringLiteral("GPS درستگی: 12 میٹر")},
        // Every " م" goes, also the one that starts another word.
        UrduCase{"r12_every_meem", QStringLiteral("دقة GPS: 12 م مؤقت"),
                 QStringLiteral("GPS درستگی: 12 میٹر میٹرؤقت")},
        UrduCase{"r13_inside", QStringLiteral("ضمن النطاق (35 م)"),
                 QStringLiteral("حدود کے اندر (35 میٹر)")},
        UrduCase{"r14_outside", QStringLiteral("خارج النطاق بـ 40 م (المسموح 100 م)"),
                 QStringLiteral("حدود سے باہر 40 میٹر (اجازت 100 میٹر)")},
        UrduCase{"r15_renews", QStringLiteral("يتجدد خلال 9 ث"),
                 QStringLiteral("تجدید 9 سیکنڈ میں")},
        UrduCase{"r16_late", QStringLiteral("متأخر 15 دقيقة"), QStringLiteral("15 منٹ تاخیر")},
        // Nothing between the two ends: rule 16 does not apply and no later rule does.
        UrduCase{"r16_empty_middle_falls_through", QStringLiteral("متأخر دقيقة"), std::nullopt},
        UrduCase{"r17_version_build", QStringLiteral("الإصدار 1.2.0 · البناء 45"),
                 QStringLiteral("ورژن 1.2.0 · بلڈ 45")},
        // No build part: rule 17 passes it on, and rule 27 takes it.
        UrduCase{"r17_without_build_falls_through", QStringLiteral("الإصدار 5000 د.ع"),
                 QStringLiteral("الإصدار 5000 عراقی دینار")},
        UrduCase{"r18_update_check_failed", QStringLiteral("تعذّر التحقق من التحديثات. (503)"),
                 QStringLiteral("اپ ڈیٹس کی جانچ نہ ہو سکی۔ (503)")},
        UrduCase{"r19_apk_upload_failed", QStringLiteral("تعذّر رفع ملف الـ APK. timeout"),
                 QStringLiteral("APK فائل اپ لوڈ نہ ہو سکی۔ timeout")},
        UrduCase{"r20_document_upload", QStringLiteral("فشل رفع الوثيقة: too large"),
                 QStringLiteral("دستاویز اپ لوڈ ناکام: too large")},
        UrduCase{"r21_request_failed", QStringLiteral("تعذّر الطلب (500)."),
                 QStringLiteral("درخواست ناکام (500).")},
        UrduCase{"r22_unlink_request", QStringLiteral("طلب إلغاء ربط الجهاز: بانتظار"),
                 QStringLiteral("ڈیوائس ان لنک درخواست: بانتظار")},
        UrduCase{"r23_unlink_sent_whole_text",
                 QStringLiteral("تم إرسال طلب إلغاء ربط الجهاز وهو بانتظار الموافقة."),
                 QStringLiteral("ڈیوائس ان لنک کی درخواست بھیج دی گئی اور منظوری کی منتظر ہے۔")},
        UrduCase{"r24_branch", QStringLiteral("الفرع المعتمد #3 · نظام تشفير محلي"),
                 QStringLiteral("منظور شدہ برانچ #3 · آف لائن انجن")},
        UrduCase{"r25_hours_warning",
                 QStringLiteral("تنبيه: مرّ 6 ساعات على الحضور ولم يُرفع للسيرفر"),
                 QStringLiteral("انتباہ: 6 گھنٹے گزر گئے، سرور پر اپ لوڈ نہیں ہوا")},
        UrduCase{"r26_pending", QStringLiteral("لديك 3 عملية حضور بانتظار الرفع للسيرفر"),
                 QStringLiteral("آپ کے پاس 3 حاضری ریکارڈ اپ لوڈ کے منتظر ہیں")},
        UrduCase{"r27_amount", QStringLiteral("12,500 د.ع"), QStringLiteral("12,500 عراقی دینار")},
        UrduCase{"r28_on_duty", QStringLiteral("🟢 3 على العمل"),
                 QStringLiteral("🟢 3 ڈیوٹی پر")},
        UrduCase{"r28_team_today", QStringLiteral("اليوم · 2025-01-31"),
                 QStringLiteral("آج · 2025-01-31")},
        UrduCase{"r29_cancel_shift_of", QStringLiteral("إلغاء وردية علي حسن"),
                 QStringLiteral("شفٹ منسوخ کریں: علي حسن")},
        UrduCase{"r30_loose_reviews", QStringLiteral("طلبات حضور بانتظار المراجعة (2)"),
                 QStringLiteral("جائزے کی منتظر حاضری درخواستیں (2)")},
        UrduCase{"r31_filter_all", QStringLiteral("الكل (12)"), QStringLiteral("تمام (12)")},
        UrduCase{"r32_filter_review", QStringLiteral("قيد المراجعة (3)"),
                 QStringLiteral("زیر جائزہ (3)")},
        UrduCase{"r33_filter_present", QStringLiteral("الحضور (7)"), QStringLiteral("حاضر (7)")},
        UrduCase{"r34_filter_late", QStringLiteral("متأخر (1)"), QStringLiteral("تاخیر سے (1)")},
        UrduCase{"r35_filter_incomplete", QStringLiteral("انصراف ناقص (0)"),
                 QStringLiteral("ادھوری رخصت (0)")},
        UrduCase{"r36_filter_absent", QStringLiteral("غياب (2)"), QStringLiteral("غیر حاضر (2)")},
        UrduCase{"r37_schedules_no_shift", QStringLiteral("بدون وردية (3)"),
                 QStringLiteral("بغیر شفٹ (3)")},
        UrduCase{"r38_schedules_stopped", QStringLiteral("موقوفة (2)"), QStringLiteral("معطل (2)")},
        UrduCase{"r39_schedules_picker_heading", QStringLiteral("الموظفون (12 محدد)"),
                 QStringLiteral("ملازمین (12 منتخب)")},
        UrduCase{"r40_schedules_grace", QStringLiteral("سماح 10 د"),
                 QStringLiteral("رعایت 10 منٹ")},
        UrduCase{"r41_schedules_edit_title", QStringLiteral("تعديل وردية سارة"),
                 QStringLiteral("شفٹ میں ترمیم سارة")},
        UrduCase{"table_schedules_day", QStringLiteral("الخميس"), QStringLiteral("جمعرات")},
        UrduCase{"table_row", QStringLiteral("تسجيل الخروج"), QStringLiteral("لاگ آؤٹ")},
        UrduCase{"table_beats_rules", QStringLiteral("د.ع"), QStringLiteral("عراقی دینار")},
        UrduCase{"table_comma", QStringLiteral("، "), QStringLiteral("، ")},
        UrduCase{"table_language_name", QStringLiteral("English"), QStringLiteral("English")},
        UrduCase{"table_key_with_trailing_space", QStringLiteral("تسجيل الدخول "), std::nullopt},
        UrduCase{"table_key_without_shadda", QStringLiteral("تعذر فتح المتجر."), std::nullopt},
        UrduCase{"unknown_text", QStringLiteral("نص غير معروف"), std::nullopt},
        UrduCase{"empty_text", QString(), std::nullopt}),
    [](const ::testing::TestParamInfo<UrduCase>& info) { return std::string(info.param.name); });

// Texts whose number or name goes in after the translation: the key carries the placeholder,
// and the rule that derives the Urdu must keep it for arg() to fill.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, TranslateArToUr,
    ::testing::Values(
        UrduCase{"request_failed", QStringLiteral("تعذّر الطلب (%1)."),
                 QStringLiteral("درخواست ناکام (%1).")},
        UrduCase{"current_store", QStringLiteral("المتجر الحالي · %1"),
                 QStringLiteral("موجودہ اسٹور · %1")},
        UrduCase{"version_build", QStringLiteral("الإصدار %1 · البناء %2"),
                 QStringLiteral("ورژن %1 · بلڈ %2")},
        UrduCase{"update_available", QStringLiteral("تحديث متاح · %1"),
                 QStringLiteral("اپ ڈیٹ دستیاب · %1")},
        UrduCase{"unlink_request", QStringLiteral("طلب إلغاء ربط الجهاز: %1"),
                 QStringLiteral("ڈیوائس ان لنک درخواست: %1")},
        UrduCase{"enrolled_device_named", QStringLiteral("جهاز معتمد (%1)"),
                 QStringLiteral("تصدیق شدہ ڈیوائس (%1)")},
        UrduCase{"inside_radius", QStringLiteral("ضمن النطاق (%1 م)"),
                 QStringLiteral("حدود کے اندر (%1 میٹر)")},
        UrduCase{"outside_radius_allowed", QStringLiteral("خارج النطاق بـ %1 م (المسموح %2 م)"),
                 QStringLiteral("حدود سے باہر %1 میٹر (اجازت %2 میٹر)")},
        UrduCase{"outside_radius", QStringLiteral("خارج النطاق بـ %1 م"),
                 QStringLiteral("حدود سے باہر %1 میٹر")},
        UrduCase{"gps_accuracy", QStringLiteral("دقة GPS: %1 م"),
                 QStringLiteral("GPS درستگی: %1 میٹر")},
        UrduCase{"on_duty", QStringLiteral("🟢 %1 على العمل"),
                 QStringLiteral("🟢 %1 ڈیوٹی پر")},
        UrduCase{"edit_schedule_of", QStringLiteral("تعديل وردية %1"),
                 QStringLiteral("شفٹ میں ترمیم %1")},
        UrduCase{"picked_employees", QStringLiteral("الموظفون (%1 محدد)"),
                 QStringLiteral("ملازمین (%1 منتخب)")},
        UrduCase{"rear_camera", QStringLiteral("تبديل الكاميرا الخلفية (%1"),
                 QStringLiteral("عقبی کیمرہ تبدیل کریں (%1")},
        UrduCase{"station_read", QStringLiteral("تمت قراءة رمز المحطة %1"),
                 QStringLiteral("اسٹیشن کوڈ پڑھا گیا %1")},
        UrduCase{"amount", QStringLiteral("%1 د.ع"), QStringLiteral("%1 عراقی دینار")},
        // The Urdu text of the unlink notice names no reason; the caller fills only a
        // placeholder that is there.
        UrduCase{"unlink_sent_without_reason",
                 QStringLiteral("تم إرسال طلب إلغاء ربط الجهاز (%1) وبانتظار موافقة الإدارة."),
                 QStringLiteral("ڈیوائس ان لنک کی درخواست بھیج دی گئی اور منظوری کی منتظر ہے۔")}),
    [](const ::testing::TestParamInfo<UrduCase>& info) { return std::string(info.param.name); });

// Pins the order of choice for a language code. "ar" gives the Arabic and "ur" gives the Urdu
// passed in, else the one derived from the Arabic, else the English. The other codes tried here
// give the English.
TEST(AppTrCode, ChoosesByLanguage) {
    const QString ar = QStringLiteral("تسجيل الدخول");
    const QString en = QStringLiteral("Sign in");
    // The same text as the unknown_text row above, for which translateArToUr gives nothing. It
    // forces the Urdu path down to its last resort.
    const QString unknownAr = QStringLiteral("نص غير معروف");

    // An Urdu text is passed here and in the next check although the language is not Urdu, to show
    // that it has no influence on the Arabic and English results.
    EXPECT_EQ(appTrCode("ar", ar, en, QStringLiteral("خود")), ar);
    EXPECT_EQ(appTrCode("en", ar, en, QStringLiteral("خود")), en);
    // A code that is not known ends in English, not in Arabic. The next two checks show the same
    // for an empty code and for "AR": the comparison is case-sensitive, so a caller has to pass
    // the code in lower case.
    EXPECT_EQ(appTrCode("fr", ar, en), en);
    EXPECT_EQ(appTrCode("", ar, en), en);
    EXPECT_EQ(appTrCode("AR", ar, en), en);
    // The passed word differs on purpose from what the Arabic would give. If the derived text won,
    // this would return "لاگ ان کریں", the result of the next check, where no Urdu is passed.
    EXPECT_EQ(appTrCode("ur", ar, en, QStringLiteral("خود")), QStringLiteral("خود"));
    EXPECT_EQ(appTrCode("ur", ar, en), QStringLiteral("لاگ ان کریں"));
    // No Urdu is passed and none can be derived. The reader then gets the English "Sign in" text
    // rather than the Arabic source.
    EXPECT_EQ(appTrCode("ur", unknownAr, en), en);
    // The account view's language switch always names the next language.
    for (const auto& [code, next] : {std::pair{"ar", "English"}, {"en", "اردو"}, {"ur", "العربية"}})
        EXPECT_EQ(appTrCode(code, "English", QStringLiteral("اردو"), QStringLiteral("العربية")),
                  QString::fromUtf8(next))
            << code;
}

// Works on the language of the whole process, so the order of the steps matters: read it, change
// it twice, put it back. The checks are EXPECT and not ASSERT, so a failed one does not return
// early and skip the last line.
TEST(AppTr, FollowsTheLanguageOfTheRun) {
    const QString before = appLanguage();
    // Arabic is the state this test needs at its start. Another test in the same process that sets
    // a language and leaves it set would make this fail.
    EXPECT_EQ(before, QStringLiteral("ar"));
    const QString ar = QStringLiteral("إلغاء");
    EXPECT_EQ(appTr(ar, "Cancel"), ar);
    setAppLanguage("ur");
    // The call passes no Urdu, so this text can only come from the Arabic argument. That makes the
    // Arabic both the text to show and the key to translate by: changing its spelling in a caller
    // can lose the Urdu.
    EXPECT_EQ(appTr(ar, "Cancel"), QStringLiteral("منسوخ کریں"));
    setAppLanguage("en");
    EXPECT_EQ(appTr(ar, "Cancel"), QStringLiteral("Cancel"));
    // Hands the language found at the start to the tests that run after this one.
    setAppLanguage(before);
}

// Urdu has its own yeh, kaf and heh; the Arabic letters in a row are a typing slip that
// shows as the wrong shape in Nastaliq. Rows kept unchanged and the product name are exempt.
TEST(UrduTable, RowsUseUrduLetters) {
    // Written as code points because several of these letters look like their Urdu counterparts in
    // an editor. In order: yeh, kaf, heh, teh marbuta and alef maksura. Urdu writes its yeh as
    // U+06CC, its kaf as U+06A9 and its heh as U+06C1.
    const QString arabicOnly = QStringLiteral("\u064A\u0643\u0647\u0629\u0649");
    for (auto it = urduTable().cbegin(); it != urduTable().cend(); ++it) {
        // Stands before the skip below, so a row kept unchanged is checked for an empty value as
        // well.
        EXPECT_FALSE(it.value().isEmpty()) << it.key().toStdString();
        // The rows for "English" and for the comma are of this kind: key and value are the same
        // text, so Arabic letters in such a value are no slip.
        if (it.value() == it.key())
            continue;
        // A copy, because remove() changes the string in place and the table's own value is still
        // needed for the failure message.
        QString text = it.value();
        // The name is spelled with the Arabic kaf U+0643 and would be reported wherever it occurs.
        // Only the name is cut out, so the rest of such a row is still checked.
        text.remove(QStringLiteral("كافلورا"));
        // Goes through UTF-16 units. The five letters take one unit each, so a character stored as
        // two units, such as an emoji, cannot match by accident. A row with several wrong letters
        // reports each of them.
        for (QChar c : text)
            EXPECT_FALSE(arabicOnly.contains(c))
                << it.value().toStdString() << " holds U+" << std::hex << int(c.unicode());
    }
}

} // namespace
