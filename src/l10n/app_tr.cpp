/*
 * Picks the text for the current language out of an Arabic source, an English text and an optional
 * Urdu one. Arabic doubles as the lookup key: when no Urdu is given, the Arabic text is sought in
 * a table of whole texts and then run through an ordered list of pattern rules. Text that neither
 * recognises falls back to English. The language code is the one piece of changeable state, shared
 * by all callers that do not pass a code themselves.
 */
#include "l10n/app_tr.h"

#include "l10n/urdu_table.h"

#include <functional>
#include <vector>

namespace {

// The variable is created on first use, so it is ready even for a caller that runs during static
// initialisation. `setAppLanguage` writes through the returned reference.
QString& currentLanguage() {
    static QString code = QStringLiteral("ar");
    return code;
}

// Works on its own copy and returns it unchanged when `from` does not occur, which lets the rules
// chain calls whose second phrase may be absent. Later occurrences stay, so a repeat inside the
// variable part is left alone.
QString replaceFirst(QString text, const QString& from, const QString& to) {
    const qsizetype at = text.indexOf(from);
    if (at >= 0)
        text.replace(at, from.size(), to);
    return text;
}

// `result` may rely on `applies` having accepted the same text: several rules cut by fixed lengths
// and would return wrong pieces for other input.
struct UrduRule {
    std::function<bool(const QString&)> applies;
    std::function<QString(const QString&)> result;
};

// "Starts with X": Y followed by the rest of the text.
UrduRule prefixThenRest(const QString& prefix, const QString& urdu) {
    // Captured by value because the arguments are temporaries of the call that builds the rule,
    // while the rule lives until the program ends. "تحديث متاح · 2.1" keeps "2.1" and becomes "اپ
    // ڈیٹ دستیاب · 2.1".
    return {[prefix](const QString& t) { return t.startsWith(prefix); },
            [prefix, urdu](const QString& t) { return urdu + t.mid(prefix.size()); }};
}

// Texts that carry a number or a name in the middle: the words around it are translated by
// plain replacements, the variable part is left as it is.
const std::vector<UrduRule>& urduRules() {
    // Built once, on first use. The first rule that applies wins, so a new rule belongs before any
    // broader one that accepts the same text. Matching is exact, diacritics and spaces included: a
    // screen text and its rule must be changed together.
    static const std::vector<UrduRule> rules = [] {
        std::vector<UrduRule> r;
        r.push_back(prefixThenRest(QStringLiteral("مرحبًا مجددًا، "), QStringLiteral("خوش آمدید، ")));
        r.push_back(prefixThenRest(QStringLiteral("مرحبًا، "), QStringLiteral("خوش آمدید، ")));
        r.push_back(
            prefixThenRest(QStringLiteral("تحديث متاح · "), QStringLiteral("اپ ڈیٹ دستیاب · ")));
        r.push_back(
            prefixThenRest(QStringLiteral("المتجر الحالي · "), QStringLiteral("موجودہ اسٹور · ")));
        r.push_back(prefixThenRest(QStringLiteral("تمت قراءة رمز المحطة "),
                                   QStringLiteral("اسٹیشن کوڈ پڑھا گیا ")));
        r.push_back(prefixThenRest(QStringLiteral("محطة الحضور رقم "),
                                   QStringLiteral("حاضری اسٹیشن نمبر ")));
        r.push_back(
            prefixThenRest(QStringLiteral("نشر إصدار "), QStringLiteral("ورژن شائع کریں ")));
        r.push_back(prefixThenRest(QStringLiteral("تبديل الكاميرا الخلفية "),
                                   QStringLiteral("عقبی کیمرہ تبدیل کریں ")));
        r.push_back(prefixThenRest(QStringLiteral("تسجيل الحضور: "), QStringLiteral("حاضری: ")));
        r.push_back({[](const QString& t) { return t.startsWith(QStringLiteral("جهاز معتمد")); },
                     [](const QString& t) {
                         return replaceFirst(t, QStringLiteral("جهاز معتمد"),
                                             QStringLiteral("تصدیق شدہ ڈیوائس"));
                     }});
        r.push_back(prefixThenRest(QStringLiteral("الموظف: "), QStringLiteral("ملازم: ")));
        // The final replace changes each " م" in the whole text, the translated label included, so
        // that label must not contain one. "دقة GPS: 12 م" becomes "GPS درستگی: 12 میٹر". The
        // inserted word itself begins with " م", but replaced text is not scanned again.
        r.push_back({[](const QString& t) { return t.startsWith(QStringLiteral("دقة GPS: ")); },
                     [](const QString& t) {
                         return replaceFirst(t, QStringLiteral("دقة GPS:"),
                                             QStringLiteral("GPS درستگی:"))
                             .replace(QStringLiteral(" م"), QStringLiteral(" میٹر"));
                     }});
        // The unit is matched together with its closing bracket, so other words beginning with the
        // same letter are untouched: "ضمن النطاق (8 م)" becomes "حدود کے اندر (8 میٹر)".
        r.push_back({[](const QString& t) { return t.startsWith(QStringLiteral("ضمن النطاق (")); },
                     [](const QString& t) {
                         return replaceFirst(t, QStringLiteral("ضمن النطاق"),
                                             QStringLiteral("حدود کے اندر"))
                             .replace(QStringLiteral(" م)"), QStringLiteral(" میٹر)"));
                     }});
        r.push_back(
            {[](const QString& t) { return t.startsWith(QStringLiteral("خارج النطاق بـ ")); },
             [](const QString& t) {
                 QString s = replaceFirst(t, QStringLiteral("خارج النطاق بـ "),
                                          QStringLiteral("حدود سے باہر "));
                 // Both distances need their unit changed, hence the replace of all matches below:
                 // "خارج النطاق بـ 35 م (المسموح 20 م)" becomes "حدود سے باہر 35 میٹر (اجازت 20
                 // میٹر)".
                 s = replaceFirst(s, QStringLiteral("المسموح "), QStringLiteral("اجازت "));
                 return s.replace(QStringLiteral(" م"), QStringLiteral(" میٹر"));
             }});
        r.push_back({[](const QString& t) { return t.startsWith(QStringLiteral("يتجدد خلال ")); },
                     [](const QString& t) {
                         // The inner call changes the opening and the outer one the unit: "يتجدد
                         // خلال 9 ث" becomes "تجدید 9 سیکنڈ میں".
                         return replaceFirst(replaceFirst(t, QStringLiteral("يتجدد خلال "),
                                                          QStringLiteral("تجدید ")),
                                             QStringLiteral(" ث"), QStringLiteral(" سیکنڈ میں"));
                     }});
        r.push_back({[](const QString& t) {
                         static const QString head = QStringLiteral("متأخر ");
                         static const QString tail = QStringLiteral(" دقيقة");
                         // The size test demands something between head and tail. "متأخر دقيقة"
                         // passes both other tests because they share its one space, and the
                         // length computed below would be -1, which `mid` takes as "to the end".
                         return t.startsWith(head) && t.endsWith(tail) &&
                                t.size() > head.size() + tail.size();
                     },
                     [](const QString& t) {
                         static const qsizetype head = QStringLiteral("متأخر ").size();
                         static const qsizetype tail = QStringLiteral(" دقيقة").size();
                         // Urdu puts the number first, so it is cut out instead of replacing the
                         // words around it. "متأخر 12 دقيقة" has 14 characters, head and tail take
                         // 6 each, and the 2 left give "12 منٹ تاخیر".
                         return t.mid(head, t.size() - head - tail) + QStringLiteral(" منٹ تاخیر");
                     }});
        // Both markers are required, so a version without a build number is not taken here.
        // "الإصدار 2.1 · البناء 14" becomes "ورژن 2.1 · بلڈ 14".
        r.push_back({[](const QString& t) {
                         return t.startsWith(QStringLiteral("الإصدار ")) &&
                                t.contains(QStringLiteral(" · البناء "));
                     },
                     [](const QString& t) {
                         return replaceFirst(
                             replaceFirst(t, QStringLiteral("الإصدار "), QStringLiteral("ورژن ")),
                             QStringLiteral(" · البناء "), QStringLiteral(" · بلڈ "));
                     }});
        // The prefix is a whole sentence; details after it are kept as they came, and with none
        // the result is the Urdu sentence alone.
        r.push_back(prefixThenRest(QStringLiteral("تعذّر التحقق من التحديثات."),
                                   QStringLiteral("اپ ڈیٹس کی جانچ نہ ہو سکی۔")));
        r.push_back(prefixThenRest(QStringLiteral("تعذّر رفع ملف الـ APK."),
                                   QStringLiteral("APK فائل اپ لوڈ نہ ہو سکی۔")));
        r.push_back(prefixThenRest(QStringLiteral("فشل رفع الوثيقة: "),
                                   QStringLiteral("دستاویز اپ لوڈ ناکام: ")));
        // The bracket is part of the test but not of the replacement, so it stays with its
        // content: "تعذّر الطلب (503)" becomes "درخواست ناکام (503)".
        r.push_back({[](const QString& t) { return t.startsWith(QStringLiteral("تعذّر الطلب (")); },
                     [](const QString& t) {
                         return replaceFirst(t, QStringLiteral("تعذّر الطلب"),
                                             QStringLiteral("درخواست ناکام"));
                     }});
        r.push_back(prefixThenRest(QStringLiteral("طلب إلغاء ربط الجهاز: "),
                                   QStringLiteral("ڈیوائس ان لنک درخواست: ")));
        // Whatever follows the opening words is dropped: one fixed sentence stands for the whole
        // text.
        r.push_back({[](const QString& t) {
                         return t.startsWith(QStringLiteral("تم إرسال طلب إلغاء ربط الجهاز"));
                     },
                     [](const QString&) {
                         return QStringLiteral(
                             "ڈیوائس ان لنک کی درخواست بھیج دی گئی اور منظوری کی منتظر ہے۔");
                     }});
        r.push_back(
            {[](const QString& t) { return t.startsWith(QStringLiteral("الفرع المعتمد #")); },
             [](const QString& t) {
                 // The second phrase is optional; without it only the opening changes and the
                 // number stays.
                 return replaceFirst(replaceFirst(t, QStringLiteral("الفرع المعتمد #"),
                                                  QStringLiteral("منظور شدہ برانچ #")),
                                     QStringLiteral("نظام تشفير محلي"),
                                     QStringLiteral("آف لائن انجن"));
             }});
        r.push_back(
            {[](const QString& t) {
                 return t.startsWith(QStringLiteral("تنبيه: مرّ ")) &&
                        t.contains(QStringLiteral("ساعات"));
             },
             [](const QString& t) {
                 // The test looks for the hours word alone, while the replacement needs the full
                 // phrase after the number. With it, "تنبيه: مرّ 5 ساعات على الحضور ولم يُرفع
                 // للسيرفر" becomes "انتباہ: 5 گھنٹے گزر گئے، سرور پر اپ لوڈ نہیں ہوا".
                 return replaceFirst(
                     replaceFirst(t, QStringLiteral("تنبيه: مرّ "), QStringLiteral("انتباہ: ")),
                     QStringLiteral(" ساعات على الحضور ولم يُرفع للسيرفر"),
                     QStringLiteral(" گھنٹے گزر گئے، سرور پر اپ لوڈ نہیں ہوا"));
             }});
        r.push_back({[](const QString& t) {
                         return t.startsWith(QStringLiteral("لديك ")) &&
                                t.contains(QStringLiteral("عملية حضور"));
                     },
                     [](const QString& t) {
                         // The count between the two phrases is never parsed, so it keeps the
                         // digits and form it arrived with.
                         return replaceFirst(
                             replaceFirst(t, QStringLiteral("لديك "), QStringLiteral("آپ کے پاس ")),
                             QStringLiteral(" عملية حضور بانتظار الرفع للسيرفر"),
                             QStringLiteral(" حاضری ریکارڈ اپ لوڈ کے منتظر ہیں"));
                     }});
        r.push_back({[](const QString& t) { return t.endsWith(QStringLiteral(" د.ع")); },
                     [](const QString& t) {
                         // 4 is the length of " د.ع" with its leading space, so "25000 د.ع" keeps
                         // "25000". A changed suffix needs a changed number.
                         return t.left(t.size() - 4) + QStringLiteral(" عراقی دینار");
                     }});
        r.push_back({[](const QString& t) {
                         return t.startsWith(QStringLiteral("🟢 ")) &&
                                t.endsWith(QStringLiteral(" على العمل"));
                     },
                     [](const QString& t) {
                         static const qsizetype tail = QStringLiteral(" على العمل").size();
                         // Only the tail is cut, so the opening symbol and the count pass through:
                         // "🟢 3 على العمل" becomes "🟢 3 ڈیوٹی پر".
                         return t.left(t.size() - tail) + QStringLiteral(" ڈیوٹی پر");
                     }});
        // The team board: its day, the shift being cancelled, the filters and the reviews.
        r.push_back(prefixThenRest(QStringLiteral("اليوم · "), QStringLiteral("آج · ")));
        r.push_back(
            prefixThenRest(QStringLiteral("إلغاء وردية "), QStringLiteral("شفٹ منسوخ کریں: ")));
        r.push_back(prefixThenRest(QStringLiteral("طلبات حضور بانتظار المراجعة ("),
                                   QStringLiteral("جائزے کی منتظر حاضری درخواستیں (")));
        // The open bracket in this and the similar prefixes limits them to labels with a count:
        // "الكل (12)" becomes "تمام (12)", while the bare word does not match here.
        r.push_back(prefixThenRest(QStringLiteral("الكل ("), QStringLiteral("تمام (")));
        r.push_back(
            prefixThenRest(QStringLiteral("قيد المراجعة ("), QStringLiteral("زیر جائزہ (")));
        r.push_back(prefixThenRest(QStringLiteral("الحضور ("), QStringLiteral("حاضر (")));
        // The lateness rule above shares this first word but also wants the minutes word at the
        // end, so "متأخر (4)" passes it by and is handled here.
        r.push_back(prefixThenRest(QStringLiteral("متأخر ("), QStringLiteral("تاخیر سے (")));
        r.push_back(
            prefixThenRest(QStringLiteral("انصراف ناقص ("), QStringLiteral("ادھوری رخصت (")));
        r.push_back(prefixThenRest(QStringLiteral("غياب ("), QStringLiteral("غیر حاضر (")));
        // Counted and named texts of the team schedules.
        r.push_back(prefixThenRest(QStringLiteral("بدون وردية ("), QStringLiteral("بغیر شفٹ (")));
        r.push_back(prefixThenRest(QStringLiteral("مفعّلة ("), QStringLiteral("فعال (")));
        r.push_back(prefixThenRest(QStringLiteral("موقوفة ("), QStringLiteral("معطل (")));
        r.push_back(prefixThenRest(QStringLiteral("موظفون بدون وردية ("),
                                   QStringLiteral("بغیر شفٹ ملازمین (")));
        r.push_back(
            prefixThenRest(QStringLiteral("تعريفات الورديات ("), QStringLiteral("طے شدہ شفٹیں (")));
        r.push_back(
            prefixThenRest(QStringLiteral("تعديل وردية "), QStringLiteral("شفٹ میں ترمیم ")));
        r.push_back(prefixThenRest(QStringLiteral("تعريف وردية #"), QStringLiteral("شفٹ #")));
        r.push_back(prefixThenRest(QStringLiteral("(من "), QStringLiteral("(از ")));
        r.push_back({[](const QString& t) {
                         return t.startsWith(QStringLiteral("الموظفون (")) &&
                                t.endsWith(QStringLiteral(" محدد)"));
                     },
                     [](const QString& t) {
                         // 10 and 6 are the lengths of the opening and closing pieces tested
                         // above. "الموظفون (3 محدد)" has 17 characters, which leaves 1, the "3",
                         // for "ملازمین (3 منتخب)".
                         return QStringLiteral("ملازمین (") + t.mid(10, t.size() - 10 - 6) +
                                QStringLiteral(" منتخب)");
                     }});
        r.push_back({[](const QString& t) {
                         return t.startsWith(QStringLiteral("سماح ")) &&
                                t.endsWith(QStringLiteral(" د"));
                     },
                     [](const QString& t) {
                         // 5 and 2 are the lengths of the two tested pieces, each with its space:
                         // "سماح 15 د" has 9 characters, so the 2 between them give "رعایت 15
                         // منٹ".
                         return QStringLiteral("رعایت ") + t.mid(5, t.size() - 5 - 2) +
                                QStringLiteral(" منٹ");
                     }});
        return r;
    }();
    return rules;
}

} // namespace

// The code is stored unchecked; anything but exactly "ar" or "ur" yields English. Strings already
// handed out do not change, so visible texts have to be requested again.
void setAppLanguage(const QString& code) {
    currentLanguage() = code;
}

QString appLanguage() {
    return currentLanguage();
}

QString appTr(const QString& arabic, const QString& english, const std::optional<QString>& urdu) {
    return appTrCode(currentLanguage(), arabic, english, urdu);
}

// Does not touch the shared language, so a caller can ask for a text in a given language without
// switching the application.
QString appTrCode(const QString& code, const QString& arabic, const QString& english,
                  const std::optional<QString>& urdu) {
    if (code == QLatin1String("ar"))
        return arabic;
    if (code == QLatin1String("ur")) {
        // A given Urdu text wins even when it is empty, because only its presence is tested.
        if (urdu)
            return *urdu;
        if (auto derived = translateArToUr(arabic))
            return *derived;
    }
    return english;
}

std::optional<QString> translateArToUr(const QString& arabic) {
    const auto& table = urduTable();
    // Whole texts come first, so a table entry can override what a rule would build. `constFind`
    // adds no entry when the text is missing.
    if (const auto it = table.constFind(arabic); it != table.constEnd())
        return *it;
    for (const UrduRule& rule : urduRules()) {
        if (rule.applies(arabic))
            return rule.result(arabic);
    }
    // No value, instead of the Arabic text, is what sends `appTrCode` on to English.
    return std::nullopt;
}
