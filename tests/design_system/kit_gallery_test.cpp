/*
 * Builds sample pages from the kit's components, renders them for each mix of appearance and
 * language, and saves every picture as a PNG. A Variant is the test parameter: it picks the text
 * for its language and names the picture and the test run. Two builder functions assemble the
 * pages, and the fixture applies the theme, saves the images and checks that the labels' fonts
 * have the letters they show. The states page also serves as the backdrop for the dialogs, which
 * are opened, pictured and closed one after another. The checks are coarse, so the look itself is
 * left to the person viewing the files.
 */
#include "design_system/choice_chip.h"
#include "design_system/choice_sheet.h"
#include "design_system/confirm_dialog.h"
#include "design_system/count_badge.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_list_tile.h"
#include "design_system/glass_page.h"
#include "design_system/glass_tab_bar.h"
#include "design_system/glass_top_bar.h"
#include "design_system/inline_banner.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_motion.h"
#include "design_system/kit_text_field.h"
#include "design_system/linear_progress.h"
#include "design_system/progress_ring.h"
#include "design_system/shimmer_skeleton.h"
#include "design_system/snack_bar_host.h"
#include "design_system/state_view.h"
#include "design_system/status_pill.h"
#include "design_system/text_input_dialog.h"
#include "design_system/time_picker.h"
#include "kit_test_support.h"
#include "l10n/app_tr.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Renders every kit component in both appearances and both directions into PNG files under
// $KAVELORA_TEST_OUTPUT/gallery, for a person to look at, and checks that the texts shown
// are drawn by a family that has their letters.
namespace {

// One combination to render. Its name(), such as "dark-ar", ends up in both the file name and the
// name of the test run.
struct Variant {
    ThemeMode mode;
    QString language;
    QString name() const {
        return QStringLiteral("%1-%2").arg(
            mode == ThemeMode::Dark ? QStringLiteral("dark") : QStringLiteral("light"), language);
    }
    // Urdu pictures show the Urdu forms the app would show, where the table knows them.
    QString t(const char* ar, const char* en) const {
        // Only "en" takes the English text; every other language starts from the Arabic one.
        if (language == QLatin1String("en"))
            return QString::fromUtf8(en);
        const QString arabic = QString::fromUtf8(ar);
        // An Arabic text without an Urdu entry in the table is shown as it is, so an Urdu picture
        // may mix the two languages.
        if (language == QLatin1String("ur"))
            return translateArToUr(arabic).value_or(arabic);
        return arabic;
    }
};

// Lays the widgets side by side at their natural width; the stretch at the end takes the spare
// room and keeps them at the leading edge. The holder has no parent until the caller adds it to a
// layout, and it then owns the widgets passed in.
QWidget* row(QList<QWidget*> widgets) {
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    layout->addStretch(1);
    return holder;
}

// The page comes back without a parent, so the caller must own it. Everything built here ends up
// below the page through layouts and setters, and nothing is freed by hand.
GlassPage* buildComponentsPage(const Variant& v) {
    auto* page = new GlassPage;
    auto* bar = new GlassTopBar(v.t("كافلورا", "Kavlora"));
    bar->setBackVisible(true);
    // The two texts are not translations of each other. The button names a language to switch to,
    // so the Arabic picture reads "English" and the English one reads the Urdu word for Urdu.
    bar->addAction(new GlassIconButton(QStringLiteral("language"), v.t("English", "اردو")));
    // The icon shows the appearance a tap would lead to, so the dark picture carries the light
    // symbol.
    bar->addAction(new GlassIconButton(v.mode == ThemeMode::Dark ? QStringLiteral("light_mode")
                                                                 : QStringLiteral("dark_mode"),
                                       v.t("تغيير المظهر", "Change appearance")));
    page->setTopBar(bar);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new GlassCard;
    header->setRadius(20);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 14, 12, 14);
    auto* avatar = new KitIconView(QStringLiteral("person"), 22);
    // Colours are taken from the theme of the variant's own mode, so parts coloured by hand match
    // the rest of the picture.
    const KaveloraTheme& theme = kaveloraTheme(v.mode);
    avatar->setColor(theme.primary);
    avatar->setBox(44, KaveloraTheme::withOpacity(theme.primary, 0.15), -1);
    headerRow->addWidget(avatar);
    auto* names = new QVBoxLayout;
    auto* name = new QLabel(v.t("سارة أحمد", "Sara Ahmed"));
    // Starts from the label's current font and changes only the weight. A font built from nothing
    // could lose the family chosen for the language, which the letter check looks at.
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* role = new QLabel(v.t("المالك والمدير العام", "Owner & General Manager"));
    role->setProperty("kitRole", QStringLiteral("caption"));
    names->addWidget(name);
    names->addWidget(role);
    // The stretch gives the names all the spare width and pushes the sign-out button to the far
    // end.
    headerRow->addLayout(names, 1);
    headerRow->addWidget(new KitButton(v.t("تسجيل الخروج", "Sign out"), ButtonVariant::Text));
    column->addWidget(header);

    auto* highlighted =
        new GlassListTile(QStringLiteral("dashboard"), v.t("لوحة الموظف", "Enter as Employee"),
                          v.t("الورديات وسجل الحضور", "Shifts and attendance records"));
    highlighted->setHighlighted(true);
    column->addWidget(highlighted);
    column->addWidget(new GlassListTile(
        QStringLiteral("shield"), v.t("مركز الأمان والسياسات", "Security Center"),
        v.t("إدارة التنبيهات والصلاحيات", "Security alerts & policy governance")));
    auto* danger = new GlassListTile(QStringLiteral("delete"), v.t("حذف الحساب", "Delete account"));
    danger->setTitleColor(theme.error);
    danger->setIconColor(theme.error);
    column->addWidget(danger);

    auto* pill = new StatusPill(v.t("تحتاج مراجعة", "Needs review"),
                                QColor::fromRgba(KitColors::amber), QStringLiteral("hourglass"));
    auto* mini = new StatusPill(QStringLiteral("GPS 13 m"), QColor::fromRgba(KitColors::green),
                                QStringLiteral("location"));
    mini->setCompact(true);
    // A one-digit and a three-digit count stand together, so the picture shows how the badge copes
    // with both.
    auto* badge = new CountBadge(7);
    auto* many = new CountBadge(250);
    column->addWidget(row({pill, mini, badge, many}));

    // A button group is exclusive by default, so checking one chip unchecks the others. It is not
    // a widget and has no place in the layout; as a child of body it is deleted along with it.
    auto* chips = new QButtonGroup(body);
    auto* ring = new ChoiceChip(v.t("رمز متحرك", "Moving code"), QStringLiteral("fingerprint"));
    auto* qr = new ChoiceChip(QStringLiteral("QR"), QStringLiteral("qr_code"));
    auto* barcode = new ChoiceChip(v.t("باركود", "Barcode"));
    for (ChoiceChip* c : {ring, qr, barcode})
        chips->addButton(c);
    ring->setChecked(true);
    column->addWidget(row({ring, qr, barcode}));

    column->addWidget(
        new InlineBanner(BannerKind::Error, v.t("بيانات غير صحيحة.", "Check details.")));
    auto* approved = new InlineBanner(BannerKind::Success,
                                      v.t("هذا الجهاز معتمد رسمياً لدى الإدارة لتسجيل الحضور.",
                                          "This device is officially approved for attendance."));
    // Only this banner gets a title, so the picture shows the form with one next to those without.
    approved->setTitle(v.t("الجهاز معتمد وموثق", "Device Approved"));
    column->addWidget(approved);
    column->addWidget(new InlineBanner(
        BannerKind::Warning, v.t("طلبك بانتظار موافقة الإدارة في لوحة التحكم.",
                                 "Waiting for administrator approval in the dashboard.")));
    column->addWidget(
        new InlineBanner(BannerKind::Info, v.t("التحقق من الاعتماد يتم عند المزامنة.",
                                               "Authenticity must be verified during sync.")));

    auto* filled = new KitButton(v.t("تسجيل الدخول", "Sign in"), ButtonVariant::Filled,
                                 QStringLiteral("login"));
    auto* outlined = new KitButton(v.t("إعادة المحاولة", "Retry"), ButtonVariant::Outlined,
                                   QStringLiteral("refresh"));
    auto* tonal = new KitButton(v.t("تحديث", "Refresh"), ButtonVariant::Tonal);
    auto* disabled = new KitButton(v.t("إرسال", "Send"), ButtonVariant::Filled);
    disabled->setEnabled(false);
    column->addWidget(row({filled, outlined}));
    column->addWidget(row({tonal, disabled}));

    auto* email = new KitTextField(v.t("البريد الإلكتروني", "Email address"));
    email->setLeadingIcon(QStringLiteral("mail"));
    // An email address reads left to right in every language, so the field must not follow the
    // page's direction in the Arabic and Urdu pictures.
    email->setLeftToRight(true);
    email->setText(QStringLiteral("sara@example.com"));
    column->addWidget(email);
    auto* password = new KitTextField(v.t("كلمة المرور", "Password"));
    password->setLeadingIcon(QStringLiteral("lock"));
    password->setPasswordToggle(true);
    password->setText(QStringLiteral("secret-pass"));
    // Puts the toggle, a filled value and an error message on one field, the fullest state a field
    // reaches on this page.
    password->setErrorText(v.t("هذا الحقل مطلوب", "Required"));
    column->addWidget(password);
    auto* kind = new QComboBox;
    kind->addItems({v.t("مطعم", "Restaurant"), v.t("مقهى", "Cafe")});
    column->addWidget(kind);
    column->addWidget(new QCheckBox(v.t("حفظ بيانات الحساب", "Remember account")));
    auto* checked = new QCheckBox(v.t("أوافق على سياسة الخصوصية وشروط الاستخدام",
                                      "I agree to the privacy policy and terms of use"));
    checked->setChecked(true);
    column->addWidget(checked);

    auto* progress = new LinearProgress;
    progress->setValue(0.6);
    auto* spinner = new ProgressRing(24);
    spinner->setStrokeWidth(2.5);
    spinner->setColor(QColor::fromRgba(KitColors::brandOrange));
    auto* progressRow = row({spinner});
    // row() left the spinner at index 0 and its stretch at index 1, so inserting at 1 puts the bar
    // between them. The cast relies on row() always using a QHBoxLayout; a change of layout there
    // would break this line.
    static_cast<QHBoxLayout*>(progressRow->layout())->insertWidget(1, progress, 1);
    column->addWidget(progressRow);
    page->setBody(body, GlassPage::BodyOptions{true, 420, QMargins(16, 12, 16, 16), false});

    auto* tabs = new GlassTabBar;
    // The fourth value of a tab is a count. Only attendance, with 120, and the commissary, with 7,
    // have one, so tabs with and without a number appear side by side.
    tabs->setTabs(
        {{QStringLiteral("home"), QStringLiteral("home_filled"), v.t("الرئيسية", "Home")},
         {QStringLiteral("group"), QStringLiteral("group_filled"), v.t("الموظفون", "Staff")},
         {QStringLiteral("clock"), QStringLiteral("clock_filled"), v.t("الحضور", "Attendance"),
          120},
         {QStringLiteral("restaurant_menu"), QStringLiteral("restaurant_menu_filled"),
          v.t("المنيو", "Menu")},
         {QStringLiteral("truck"), QStringLiteral("truck_filled"), v.t("المخزن", "Commissary"), 7},
         {QStringLiteral("person"), QStringLiteral("person_filled"), v.t("حسابي", "My Account")}});
    // Indexes start at 0, so this selects attendance, which shows the selected look together with
    // a three-digit count.
    tabs->setCurrentIndex(2);
    page->setBottomBar(tabs);
    return page;
}

GlassPage* buildStatesPage(const Variant& v) {
    auto* page = new GlassPage;
    auto* bar = new GlassTopBar(v.t("مركز الأمان والسياسات", "Security & Policies"));
    bar->setBackVisible(true);
    bar->setTransparent(false);
    bar->addAction(new GlassIconButton(QStringLiteral("refresh"), v.t("تحديث", "Refresh")));
    page->setTopBar(bar);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    auto* error = new StateView;
    error->showError(v.t("تعذّر تحميل المنيو.", "Could not load the menu."),
                     v.t("إعادة المحاولة", "Retry"));
    // Fixed heights here and on the empty view, 340 pixels together, leave room for the skeleton
    // in the 720 pixel high picture.
    error->setFixedHeight(180);
    auto* empty = new StateView;
    empty->showEmpty(v.t("لا توجد متاجر متاحة.", "No stores available."),
                     QStringLiteral("storefront"));
    empty->setFixedHeight(160);
    auto* skeleton = new ShimmerSkeleton;
    auto* sk = new QVBoxLayout(skeleton);
    auto* pair = new QHBoxLayout;
    pair->addWidget(new SkeletonBlock(56, 16));
    pair->addWidget(new SkeletonBlock(56, 16));
    sk->addLayout(pair);
    sk->addWidget(new SkeletonBlock(90, 20));
    auto* profile = new QHBoxLayout;
    profile->addWidget(new SkeletonBlock(48, -1));
    auto* bars = new QVBoxLayout;
    // Three unequal widths make the bars look like lines of text that are still loading.
    for (int w : {180, 120, 150}) {
        auto* b = new SkeletonBlock(12, 6);
        b->setBlockWidth(w);
        bars->addWidget(b);
    }
    profile->addLayout(bars);
    profile->addStretch(1);
    sk->addLayout(profile);
    column->addWidget(error);
    column->addWidget(empty);
    column->addWidget(skeleton);
    page->setBody(body, GlassPage::BodyOptions{false, 420, QMargins(16, 8, 16, 16), false});
    return page;
}

// Each test runs once for every Variant, with the theme and language of that variant applied to
// the whole application beforehand.
class KitGalleryTest : public ::testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        // Keeps a picture from catching an animation halfway, which would make it differ from run
        // to run.
        KitMotion::setReducedMotion(true);
        kittest::applyTheme(GetParam().mode, GetParam().language);
    }
    void TearDown() override {
        KitMotion::setReducedMotion(std::nullopt);
        ConfirmDialog::clearNextAnswers();
        // The theme is shared by the whole test program, so it goes back to light Arabic whatever
        // the variant was. Without this, later tests would inherit, say, the dark one.
        kittest::applyTheme(ThemeMode::Light, QStringLiteral("ar"));
    }
    // For the components page in dark Arabic, the file is gallery/components-dark-ar.png below the
    // output directory. A run overwrites the picture of the run before, so each what must be
    // unique within the tests.
    QString save(const QImage& image, const QString& what) {
        const QString path = kittest::outputDir(QStringLiteral("gallery")) + QLatin1Char('/') +
                             what + QLatin1Char('-') + GetParam().name() + QStringLiteral(".png");
        // The EXPECT form lets the remaining pictures be written after a failure. The ASSERT form
        // would not compile here, because it returns nothing from a function that must return a
        // path.
        EXPECT_TRUE(image.save(path)) << path.toStdString();
        // A PNG of an almost empty image compresses to very little, so a size floor catches a page
        // that was not drawn.
        EXPECT_GT(QFileInfo(path).size(), 2000);
        return path;
    }
    // Every label's text comes from a family that has its letters.
    static void expectLettersCovered(QWidget* root) {
        // Looks at every QLabel below root, at any depth. Text painted by other widgets, such as
        // the contents of a line edit, is not covered.
        for (QLabel* label : root->findChildren<QLabel*>()) {
            const QString text = label->text();
            // isVisibleTo() asks whether the label would show once root is shown, so it also works
            // when root itself is hidden, and it skips labels hidden on purpose.
            if (text.isEmpty() || !label->isVisibleTo(root))
                continue;
            const QFontMetrics fm(label->font());
            // Goes by whole code points, so a character stored as a surrogate pair is looked up
            // once and not as two halves that no font has.
            for (const uint ucs : text.toUcs4()) {
                // Spaces have no shape to miss, non-spacing marks such as Arabic vowel signs sit
                // on another letter, and U+0640 is the Arabic tatweel, which only lengthens a
                // word. None of them says whether a family has the letters.
                if (QChar::isSpace(ucs) || QChar::category(ucs) == QChar::Mark_NonSpacing ||
                    ucs == 0x0640)
                    continue;
                EXPECT_TRUE(fm.inFontUcs4(ucs))
                    << "U+" << std::hex << ucs << " in \"" << text.toStdString()
                    << "\" has no glyph in " << QFontInfo(label->font()).family().toStdString();
            }
        }
    }
};

TEST_P(KitGalleryTest, ComponentsPage) {
    std::unique_ptr<GlassPage> page(buildComponentsPage(GetParam()));
    page->resize(420, 1500);
    page->show();
    // Asked for before the picture is taken, so the snack bar appears in it over the rest of the
    // page.
    showSnackBar(page->body(), GetParam().t("تم إرسال طلب إلغاء ربط الجهاز للإدارة بنجاح.",
                                            "Unlink request sent to admin."));
    const QImage image = kittest::render(page.get(), QSize(420, 1500));
    save(image, QStringLiteral("components"));
    expectLettersCovered(page.get());
    // The first family in the language's list is the one the app wants. QFontInfo reports the
    // family really in use, while QFont would just repeat the request, so a font that failed to
    // load is noticed here.
    const QString expectedFamily = fontFamiliesForLanguage(GetParam().language).first();
    EXPECT_EQ(QFontInfo(page->topBar()->titleLabel()->font()).family(), expectedFamily);
    EXPECT_EQ(page->layoutDirection(), layoutDirectionForLanguage(GetParam().language));
}

TEST_P(KitGalleryTest, StatesPage) {
    std::unique_ptr<GlassPage> page(buildStatesPage(GetParam()));
    save(kittest::render(page.get(), QSize(420, 720)), QStringLiteral("states"));
    expectLettersCovered(page.get());
}

// Opens each dialog over the same page, takes its picture and closes it before the next picture.
// The order matters: a dialog left behind would show through in the images that follow.
TEST_P(KitGalleryTest, DialogsAndSheets) {
    const Variant& v = GetParam();
    std::unique_ptr<GlassPage> page(buildStatesPage(v));
    // This first rendering gives the page its size, so the dialogs have a laid-out window to cover
    // when they open.
    kittest::render(page.get(), QSize(420, 720));

    ConfirmOptions confirm;
    confirm.title = v.t("تعذر تسجيل الحضور", "Could not record attendance");
    confirm.message = v.t("تعذر تحديد موقعك الحالي. أعد المحاولة قرب الفرع.",
                          "Could not get your location. Try again near the branch.");
    confirm.confirmText = v.t("حسناً", "OK");
    confirm.cancelText = v.t("إلغاء", "Cancel");
    confirm.iconName = QStringLiteral("error");
    confirm.iconColor = QColor::fromRgba(KitColors::red);
    ConfirmDialog* dialog = ConfirmDialog::open(page.get(), confirm);
    ASSERT_NE(dialog, nullptr);
    save(kittest::render(page.get(), QSize(420, 720)), QStringLiteral("confirm"));
    expectLettersCovered(dialog);
    // Closing only schedules the deletion. The dialog really goes with the deferred deletes sent
    // further down, just before the next picture.
    dialog->answerWith(false);

    TextInputOptions input;
    input.title = v.t("طلب إلغاء ربط الجهاز", "Request Device Unlink");
    input.label = v.t("سبب طلب التغيير", "Reason");
    input.hint = v.t("مثال: تبديل الهاتف الشخصي", "e.g. Switching phones");
    input.submitText = v.t("إرسال الطلب", "Submit Request");
    input.cancelText = v.t("إلغاء", "Cancel");
    input.maxLines = 2;
    TextInputDialog* text = TextInputDialog::open(page.get(), input);
    ASSERT_NE(text, nullptr);
    // Removes the confirm dialog answered above but leaves the text dialog, which has only just
    // been opened. The same step precedes each of the later pictures.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    save(kittest::render(page.get(), QSize(420, 720)), QStringLiteral("text-input"));
    text->cancel();

    ChoiceSheetOptions sheet;
    sheet.title = v.t("تم مسح رمز المحطة بنجاح", "Station code scanned");
    sheet.message = v.t("اختر نوع العملية لتسجيل دوامك الآن:", "Choose the operation:");
    sheet.headerIconName = QStringLiteral("check_circle");
    sheet.headerIconColor = QColor::fromRgba(KitColors::green);
    sheet.dragHandle = true;
    // Shows the choices as buttons next to each other; the sheet after this one leaves the flag
    // unset and lists them as rows with a second line of text.
    sheet.sideBySide = true;
    sheet.choices = {{QStringLiteral("login"),
                      QColor::fromRgba(KitColors::green),
                      v.t("تسجيل حضور", "Clock in"),
                      {}},
                     {QStringLiteral("logout"),
                      QColor::fromRgba(KitColors::red),
                      v.t("تسجيل انصراف", "Clock out"),
                      {}}};
    ChoiceSheet* buttons = ChoiceSheet::open(page.get(), sheet);
    ASSERT_NE(buttons, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    save(kittest::render(page.get(), QSize(420, 720)), QStringLiteral("sheet-buttons"));
    buttons->dismiss();

    ChoiceSheetOptions rows;
    rows.title = v.t("اختيار طريقة رفع الصورة", "Choose Upload Method");
    rows.choices = {{QStringLiteral("camera"), QColor::fromRgba(KitColors::indigo),
                     v.t("التقاط صورة بالكاميرا", "Take a Photo"),
                     v.t("التقاط فوري بجودة محسنة وحجم مخفف", "Instant camera capture")},
                    {QStringLiteral("photo_library"), QColor::fromRgba(KitColors::green),
                     v.t("اختيار من الاستوديو / الملفات", "Choose from Gallery / Files"),
                     v.t("تصفح جهاز الماك أو الهاتف", "Browse Mac or device photos")}};
    ChoiceSheet* list = ChoiceSheet::open(page.get(), rows);
    ASSERT_NE(list, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    save(kittest::render(page.get(), QSize(420, 720)), QStringLiteral("sheet-rows"));
    expectLettersCovered(list);
    list->dismiss();
    // The last sheet goes before the picker opens, so the picker starts over a bare page.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The time picker's two fields with their step buttons, readable in either appearance.
    // Its buttons speak the app's language.
    const QString appWas = appLanguage();
    // TimePickerOptions as filled here has no texts for the buttons, so the picker takes them from
    // the application's language. That is global state, changed only for the open() call.
    setAppLanguage(v.language);
    TimePickerOptions time;
    time.title = v.t("وقت البداية", "Start time");
    time.initial = QTime(9, 30);
    TimePicker* picker = TimePicker::open(page.get(), time);
    // Restored before the assertion below, because a failed ASSERT leaves the test at once and
    // would hand the changed language to the tests after it.
    setAppLanguage(appWas);
    ASSERT_NE(picker, nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    save(kittest::render(page.get(), QSize(420, 720)), QStringLiteral("time-picker"));
    expectLettersCovered(picker);
    // Cancelled and then deleted while the page still exists, so nothing is pending when the
    // unique_ptr destroys the page.
    picker->cancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Arabic and English run in both appearances and Urdu in light only. That makes five variants, and
// with three tests fifteen runs.
INSTANTIATE_TEST_SUITE_P(
    Variants, KitGalleryTest,
    ::testing::Values(Variant{ThemeMode::Light, QStringLiteral("ar")},
                      Variant{ThemeMode::Dark, QStringLiteral("ar")},
                      Variant{ThemeMode::Light, QStringLiteral("en")},
                      Variant{ThemeMode::Dark, QStringLiteral("en")},
                      Variant{ThemeMode::Light, QStringLiteral("ur")}),
    [](const ::testing::TestParamInfo<Variant>& info) {
        // GoogleTest allows only letters, digits and underscores in a parameter's name, so
        // "dark-ar" becomes "dark_ar". File names keep the hyphen. The names must also differ from
        // each other, which holds as long as no mode and language pair is listed twice.
        return info.param.name().replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
    });

} // namespace
