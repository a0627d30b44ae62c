/*
 * Builds the profile page of one employee, with its detail and store cards, and the count badge
 * and header used above a staff list. StaffProfileTab lays out its fixed parts once; showMember()
 * then fills them and makes the cards anew, both at construction and on each setMember(). A tap on
 * the avatar runs through eventFilter() into onAvatarTap(), which previews the portrait or goes on
 * to pickAndUpload(). These two are coroutines that may outlive the widget, so they check a
 * guarded pointer after each wait. The uploading_ flag keeps two uploads from overlapping.
 */
#include "staff/staff_profile_tab.h"

#include "design_system/choice_sheet.h"
#include "design_system/glass_card.h"
#include "design_system/glass_icon_button.h"
#include "design_system/guarded_step.h"
#include "design_system/image_upload_helper.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/local_cached_image.h"
#include "design_system/progress_ring.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "design_system/status_pill.h"
#include "l10n/app_tr.h"
#include "shared/async.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QRegion>
#include <QVBoxLayout>

namespace {

// Side of the square avatar in pixels. The image, its round mask, the progress ring and the badge
// position all derive from it, so they change together.
constexpr int kAvatar = 68;

// Chooses by the flag it is given and does not look up the language, so a card keeps to the
// language its creator asked for. The literals hold Arabic, hence the UTF-8 decoding.
QString pick(bool arabic, const char* ar, const char* en) {
    return arabic ? QString::fromUtf8(ar) : QString::fromUtf8(en);
}

// Names, notes and addresses come from data. Plain text format keeps QLabel from detecting markup
// in them and drawing it as rich text.
QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    alignToReading(label);
    return label;
}

QLabel* cardTitle(const QString& text, QWidget* parent) {
    QLabel* label = plainLabel(text, parent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

// Text and colour may be placeholders at first: StaffProfileTab creates its state tag with neither
// and sets both in showMember().
StatusPill* tag(const QString& text, const QColor& color, QWidget* parent) {
    auto* pill = new StatusPill(text, color, {}, parent);
    pill->setCompact(true);
    pill->setOpacities(0.15, 0.0);
    return pill;
}

bool isArabicLocale() {
    return appLanguage() == QLatin1String("ar");
}

} // namespace

// Returns the address unchanged when it is empty, when it is already absolute or when no origin is
// known; a missing address gives an empty text. Otherwise a path such as "/media/7.jpg" takes its
// scheme and host from the origin.
QString staffImageAddress(const std::optional<QString>& address,
                          const std::optional<QUrl>& origin) {
    const QString url = address.value_or(QString());
    if (url.isEmpty() || !origin || !QUrl(url).isRelative())
        return url;
    return origin->resolved(QUrl(url)).toString();
}

// ---------------------------------------------------------------------------------------

StaffProfileInfoCard::StaffProfileInfoCard(const StaffMember& member, bool arabic, QWidget* parent)
    : QWidget(parent)
    , arabic_(arabic) {
    setObjectName(QStringLiteral("StaffProfileInfoCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(this);
    outer->addWidget(card);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(10);
    column->addWidget(cardTitle(pick(arabic, "المعلومات والراتب", "Details & Salary"), card));
    column->addWidget(new GlassDivider(card));

    // One line of the card. The icon name also marks the kind of row: the loop below recognises
    // the phone by "smartphone", so renaming that icon in one place only would lose the number's
    // isolate.
    struct Row {
        const char* icon;
        QString label;
        QString value;
        bool copyable;
    };
    // The rows are collected first and drawn by one loop, so the order of these calls is the order
    // on screen. Email and salary are always listed; phone and the two dates are left out when
    // missing or empty.
    QList<Row> rows;
    rows.append({"mail", pick(arabic, "البريد", "Email"), member.email, true});
    if (member.phone && !member.phone->isEmpty())
        rows.append({"smartphone", pick(arabic, "الهاتف", "Phone"), *member.phone, true});
    // The amount is written with the Arabic currency in every language: a minus sign stays
    // in front of its digits only inside an isolate.
    rows.append({"payments", pick(arabic, "الراتب", "Salary"),
                 member.salary ? withLeftToRightPart(member.formattedSalary(),
                                                     groupedDigits(*member.salary), Qt::RightToLeft)
                               : member.formattedSalary(),
                 false});
    if (member.joined_at && !member.joined_at->isEmpty())
        rows.append({"calendar", pick(arabic, "الالتحاق", "Joined"), *member.joined_at, false});
    // The first ten characters of an ISO timestamp are its date: "2024-05-01T08:30:00" is shown as
    // "2024-05-01".
    if (member.created_at && !member.created_at->isEmpty())
        rows.append(
            {"history", pick(arabic, "الإنشاء", "Created"), member.created_at->left(10), false});
    const QColor primary = themeFor(this).primary;
    for (const Row& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* icon = new KitIconView(QString::fromLatin1(row.icon), 18, card);
        icon->setColor(primary);
        line->addWidget(icon);
        QLabel* label = plainLabel(row.label + QStringLiteral(": "), card);
        // The caption stays on one line, so a long value wraps in the stretched space beside it.
        label->setWordWrap(false);
        label->setProperty("kitRole", QStringLiteral("muted"));
        line->addWidget(label);
        // An isolate keeps a phone number's digit groups left to right in a right-to-left
        // line.
        QLabel* value = plainLabel(QLatin1String(row.icon) == QLatin1String("smartphone")
                                       ? leftToRightRun(row.value)
                                       : row.value,
                                   card);
        QFont bold = value->font();
        bold.setBold(true);
        value->setFont(bold);
        line->addWidget(value, 1);
        if (row.copyable) {
            auto* copy = new GlassIconButton(QStringLiteral("copy"), {}, card);
            copy->setFlat(true);
            copy->setDiameter(32);
            copy->setIconPixelSize(16);
            copy->setToolTip(pick(arabic, "نسخ", "Copy"));
            // The click comes after the loop has ended, so the lambda needs its own copy of the
            // text. It takes the raw value, which keeps the direction marks added to a displayed
            // phone number out of the clipboard.
            const QString text = row.value;
            connect(copy, &QAbstractButton::clicked, this, [this, text] { this->copy(text); });
            line->addWidget(copy);
            copies_.append(copy);
        }
        column->addLayout(line);
        // Records the value as it was collected, without the isolate the label adds to a phone
        // number.
        rows_.append({row.label, row.value});
    }
}

// The message is translated at the moment of the click, whereas the button's tooltip was fixed
// when the card was built.
void StaffProfileInfoCard::copy(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
    showSnackBar(this, appTr(QStringLiteral("تم النسخ"), QStringLiteral("Copied")),
                 SnackBarDuration::Short);
}

StaffProfileStoresCard::StaffProfileStoresCard(const QList<StaffStoreAffiliation>& stores,
                                               bool arabic, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("StaffProfileStoresCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(this);
    outer->addWidget(card);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(10);
    title_ = cardTitle(pick(arabic, "الفروع المنتسب لها", "Stores"), card);
    column->addWidget(title_);
    column->addWidget(new GlassDivider(card));
    const QColor primary = themeFor(this).primary;
    // Each store gets one line: the name takes the spare width, which pushes the state tag to the
    // far edge. Paused stores are listed too, with a red tag.
    for (const StaffStoreAffiliation& store : stores) {
        auto* line = new QHBoxLayout;
        auto* icon = new KitIconView(QStringLiteral("storefront"), 18, card);
        icon->setColor(primary);
        line->addWidget(icon);
        line->addWidget(plainLabel(store.name, card), 1);
        StatusPill* state =
            store.active
                ? tag(pick(arabic, "فعّال", "Active"), QColor::fromRgba(KitColors::green), card)
                : tag(pick(arabic, "موقوف", "Paused"), QColor::fromRgba(KitColors::red), card);
        line->addWidget(state);
        tags_.append(state);
        column->addLayout(line);
    }
    // Without this line an employee with no stores would get a card with a title and nothing under
    // it.
    if (stores.isEmpty()) {
        none_ = plainLabel(pick(arabic, "غير معين لأي فرع حالياً", "None"), card);
        none_->setProperty("kitRole", QStringLiteral("muted"));
        column->addWidget(none_);
    }
}

QString StaffProfileStoresCard::titleText() const {
    return title_->text();
}

// ---------------------------------------------------------------------------------------

StaffProfileTab::StaffProfileTab(StaffMember member, std::function<void()> onEdit, QString token,
                                 PortraitUpload onPortrait, std::optional<QUrl> origin,
                                 QWidget* parent)
    : QWidget(parent)
    , member_(std::move(member))
    , onEdit_(std::move(onEdit))
    , token_(std::move(token))
    , onPortrait_(std::move(onPortrait))
    , origin_(std::move(origin)) {
    setObjectName(QStringLiteral("StaffProfileTab"));
    const KaveloraTheme& theme = themeFor(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(12);

    auto* head = new GlassCard(this);
    QVBoxLayout* headColumn = head->contentLayout();
    headColumn->setSpacing(6);
    headColumn->setAlignment(Qt::AlignHCenter);
    avatar_ = new QWidget(head);
    avatar_->setObjectName(QStringLiteral("StaffProfileAvatar"));
    avatar_->setFixedSize(kAvatar, kAvatar);
    avatar_->setCursor(Qt::PointingHandCursor);
    // The selector names the object, so the background does not spread to the letter and the other
    // children. A radius of 34, half of 68, turns the square into a circle.
    avatar_->setStyleSheet(
        QStringLiteral("#StaffProfileAvatar { background: %1; border-radius: %2px; }")
            .arg(KaveloraTheme::withOpacity(theme.primary, 0.15).name(QColor::HexArgb))
            .arg(kAvatar / 2));
    auto* avatarLayout = new QHBoxLayout(avatar_);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    portrait_ = new LocalCachedImage(avatar_);
    portrait_->setObjectName(QStringLiteral("StaffProfilePortrait"));
    portrait_->setViewSize(kAvatar, kAvatar);
    portrait_->setFit(LocalCachedImage::Fit::Cover);
    // The avatar's rounded background does not clip its children, so the image needs its own round
    // mask.
    portrait_->setMask(QRegion(0, 0, kAvatar, kAvatar, QRegion::Ellipse));
    // Lets clicks fall through to avatar_, where the event filter waits for them. The badge and
    // the ring do the same, as they would otherwise swallow taps on their area.
    portrait_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created without a parent and given to the portrait as its placeholder below. The pointer is
    // kept because showMember() rewrites the letter for each member.
    letter_ = new QLabel;
    letter_->setObjectName(QStringLiteral("StaffProfileLetter"));
    letter_->setAlignment(Qt::AlignCenter);
    letter_->setTextFormat(Qt::PlainText);
    QFont letterFont = letter_->font();
    letterFont.setBold(true);
    letterFont.setPixelSize(22);
    letter_->setFont(letterFont);
    setTextColor(letter_, theme.primary);
    portrait_->setPlaceholder(letter_);
    avatarLayout->addWidget(portrait_);
    // The camera badge, and the wait of an upload, over the avatar's lower corner.
    auto* badge = new KitIconView(QStringLiteral("camera"), 12, avatar_);
    badge->setBox(22, theme.primary, -1);
    badge->setColor(Qt::white);
    badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Placed by hand, outside the avatar's layout: 68 - 22 = 46, so the badge fills the last 22
    // pixels in both directions.
    badge->move(kAvatar - 22, kAvatar - 22);
    // Covers the whole avatar and stays hidden until pickAndUpload() shows it for the length of an
    // upload.
    ring_ = new ProgressRing(kAvatar, avatar_);
    ring_->setObjectName(QStringLiteral("StaffProfilePortraitRing"));
    ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring_->move(0, 0);
    ring_->hide();
    avatar_->installEventFilter(this);
    headColumn->addWidget(avatar_, 0, Qt::AlignHCenter);

    // The name, subtitle and tags start empty; showMember() supplies their texts, so construction
    // and a later setMember() share one path.
    name_ = plainLabel({}, head);
    name_->setObjectName(QStringLiteral("StaffProfileName"));
    name_->setAlignment(Qt::AlignCenter);
    name_->setProperty("kitRole", QStringLiteral("title"));
    QFont nameFont = name_->font();
    nameFont.setBold(true);
    name_->setFont(nameFont);
    headColumn->addWidget(name_);
    subtitle_ = plainLabel({}, head);
    subtitle_->setAlignment(Qt::AlignCenter);
    setTextColor(subtitle_, theme.primary);
    headColumn->addWidget(subtitle_);
    auto* tags = new QHBoxLayout;
    tags->addStretch(1);
    stateTag_ = tag({}, QColor(), head);
    tags->addWidget(stateTag_);
    roleTag_ = tag({}, theme.onSurfaceMuted, head);
    tags->addWidget(roleTag_);
    tags->addStretch(1);
    headColumn->addLayout(tags);
    column->addWidget(head);

    // The member's cards go between the head and the edit button.
    column_ = column;
    // The button must be in the column before showMember() runs, because its index marks where the
    // cards are inserted.
    edit_ = new KitButton(
        appTr(QStringLiteral("تعديل بيانات الموظف بالكامل"), QStringLiteral("Edit Full Details")),
        ButtonVariant::Filled, QStringLiteral("edit"), this);
    edit_->setObjectName(QStringLiteral("StaffProfileEdit"));
    // The callback may be empty, and calling an empty std::function would throw.
    connect(edit_, &QPushButton::clicked, this, [this] {
        if (onEdit_)
            onEdit_();
    });
    column->addWidget(edit_);
    column->addStretch(1);
    showMember();
}

// Replaces the data and refreshes the page in place, so the tab's owner need not build a new tab
// after an edit.
void StaffProfileTab::setMember(StaffMember member) {
    member_ = std::move(member);
    showMember();
}

void StaffProfileTab::showMember() {
    const bool arabic = isArabicLocale();
    letter_->setText(staffInitial(member_.name));
    // The same address keeps its image; a replaced photo comes through reloadAll.
    const QString source = staffImageAddress(member_.portrait_url, origin_);
    // portraitShown_ is unset before the first pass, which makes the source get set once even if
    // the address is empty. Later passes skip an unchanged address, so editing a phone number does
    // not load the portrait again.
    if (!portraitShown_ || source != *portraitShown_) {
        portrait_->setSource(source, token_, origin_);
        portraitShown_ = source;
    }
    name_->setText(member_.name);
    // An employee without a job title shows the role label here as well as in the role tag below.
    subtitle_->setText(member_.job_title && !member_.job_title->isEmpty() ? *member_.job_title
                                                                          : member_.role_label);
    stateTag_->setText(member_.active ? appTr(QStringLiteral("نشط"), QStringLiteral("Active"))
                                      : appTr(QStringLiteral("معطّل"), QStringLiteral("Inactive")));
    stateTag_->setColor(QColor::fromRgba(member_.active ? KitColors::green : KitColors::red));
    roleTag_->setText(member_.role_label);

    // The cards are made anew in their places; the page around them, its scroll position
    // and a running portrait upload stay.
    const auto retire = [this](QWidget* widget) {
        if (!widget)
            return;
        // Leaving the layout first keeps the index taken below correct. Deletion is deferred
        // because the refresh may have been started from inside one of these widgets, and hiding
        // keeps the old card from being seen until then.
        column_->removeWidget(widget);
        widget->hide();
        widget->deleteLater();
    };
    retire(info_);
    retire(stores_);
    retire(notesCard_);
    // The notes card is made only for a member with notes, so both pointers must be cleared or
    // they would go on naming a widget about to be deleted. info_ and stores_ are always
    // reassigned below.
    notesCard_ = nullptr;
    notes_ = nullptr;
    // Read after the old cards are gone, when the head is at 0 and the button at 1. The details
    // then go in at 1, the stores at 2 and any notes at 3, each pushing the button further down.
    int at = column_->indexOf(edit_);
    info_ = new StaffProfileInfoCard(member_, arabic, this);
    column_->insertWidget(at++, info_);
    stores_ = new StaffProfileStoresCard(member_.stores, arabic, this);
    column_->insertWidget(at++, stores_);
    if (member_.notes && !member_.notes->isEmpty()) {
        notesCard_ = new GlassCard(this);
        notesCard_->contentLayout()->addWidget(
            cardTitle(appTr(QStringLiteral("ملاحظات"), QStringLiteral("Notes")), notesCard_));
        notes_ = plainLabel(*member_.notes, notesCard_);
        notesCard_->contentLayout()->addWidget(notes_);
        column_->insertWidget(at, notesCard_);
    }
}

// Reacts to the release of the left button over the avatar and consumes it. An event filter cannot
// wait, so the coroutine is started detached; other events go on as usual.
bool StaffProfileTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == avatar_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            fireAndForget(onAvatarTap(), "StaffProfileTab", "portrait");
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> StaffProfileTab::onAvatarTap() {
    // Taken before the first wait. Once a co_await has returned, the tab may be gone, and members
    // may be touched only after this pointer has been checked.
    const QPointer<StaffProfileTab> self(this);
    // Taps during an upload are ignored, including those that would only have opened the preview.
    if (uploading_)
        co_return;
    const QString title = appTr(QStringLiteral("الصورة الشخصية"), QStringLiteral("Portrait Photo"));
    // The choice is offered only if the flag is set and there is an address to show. Otherwise
    // there is nothing to preview, and the tap leads straight to picking a photo.
    if (member_.has_portrait && member_.portrait_url && !member_.portrait_url->isEmpty()) {
        ChoiceSheetOptions options;
        options.title = title;
        options.choices = {
            {QStringLiteral("visibility"),
             QColor(),
             appTr(QStringLiteral("معاينة الصورة"), QStringLiteral("View Photo")),
             {}},
            {QStringLiteral("camera"),
             QColor(),
             appTr(QStringLiteral("تغيير الصورة"), QStringLiteral("Change Photo")),
             {}},
        };
        // The answer is an index into the choices above, so 0 is the preview and 1 the change;
        // reordering the list means changing the test below. No answer means the sheet was closed
        // without a choice.
        const std::optional<int> choice = co_await ChoiceSheet::ask(this, std::move(options));
        if (!self || !choice)
            co_return;
        if (*choice == 0) {
            // Reads the member through self after the wait, so a setMember() made while the sheet
            // was open is respected.
            ImageUploadHelper::showPreviewDialog(
                self, title, self->token_,
                staffImageAddress(self->member_.portrait_url, self->origin_), self->origin_);
            co_return;
        }
    }
    co_await pickAndUpload(self);
}

// Picks a photo, passes it to the upload callback and reports the outcome. It works through the
// guarded pointer throughout, as the tab can disappear during either wait.
QCoro::Task<> StaffProfileTab::pickAndUpload(QPointer<StaffProfileTab> self) {
    if (!self)
        co_return;
    const std::optional<QString> photo =
        co_await ImageUploadHelper::promptAndPick(self, isArabicLocale());
    // uploading_ is tested again because it is set only after the picking: a second tap could have
    // opened another picker and finished first. No photo, or no upload callback, ends the attempt
    // silently.
    if (!self || !photo || !self->onPortrait_ || self->uploading_)
        co_return;
    self->uploading_ = true;
    self->ring_->show();
    self->ring_->raise();
    // A copy held by the coroutine keeps the callable and what it captured alive during the
    // upload, even if the tab and its onPortrait_ are destroyed meanwhile.
    const PortraitUpload upload = self->onPortrait_;
    // The failure is stored instead of being reported in the handler, so success and failure share
    // the same check of self and the same clean-up below.
    std::exception_ptr failure;
    try {
        co_await upload(*photo);
    } catch (...) {
        failure = std::current_exception();
    }
    // If the tab was closed during the upload there is no flag or ring left to reset and nowhere
    // to show the message.
    if (!self)
        co_return;
    // Reset on both outcomes; if it stayed set, the avatar would ignore every later tap.
    self->uploading_ = false;
    self->ring_->hide();
    // The outcome is said the way the documents tab says it.
    if (!failure)
        showSnackBar(self,
                     appTr(QStringLiteral("تم رفع الوثيقة بنجاح."),
                           QStringLiteral("Document uploaded successfully.")),
                     SnackBarDuration::Standard, QColor::fromRgba(KitColors::green));
    else
        showSnackBar(
            self,
            appTr(QStringLiteral("فشل رفع الوثيقة: "), QStringLiteral("Failed to upload: ")) +
                ownFailureText(failure),
            SnackBarDuration::Standard, QColor::fromRgba(KitColors::red));
}

// Shows a staff count as a small pill. The number is kept, not just the text, so that the wording
// can be rebuilt when the language changes.
StaffCountBadge::StaffCountBadge(qint64 count, QWidget* parent)
    : QWidget(parent)
    , count_(count) {
    setObjectName(QStringLiteral("StaffCountBadge"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pill_ = new StatusPill({}, QColor(), {}, this);
    pill_->setOpacities(0.15, 0.0);
    layout->addWidget(pill_);
    refresh();
}

void StaffCountBadge::setCount(qint64 count) {
    count_ = count;
    refresh();
}

QString StaffCountBadge::text() const {
    // The number is isolated as a left-to-right run so that it keeps its digit order and its place
    // before the word in a right-to-left line.
    return leftToRightRun(QString::number(count_)) + QLatin1Char(' ') +
           appTr(QStringLiteral("موظف"), QStringLiteral("staff"));
}

// Qt sends LanguageChange to widgets when a translator is installed or removed. The base class
// still gets the event afterwards.
void StaffCountBadge::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        refresh();
    QWidget::changeEvent(event);
}

void StaffCountBadge::refresh() {
    pill_->setText(text());
}

StaffEmbeddedHeader::StaffEmbeddedHeader(qint64 count, std::function<void()> onAdd,
                                         std::function<void()> onRefresh, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("StaffEmbeddedHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    bold.setPixelSize(18);
    title_->setFont(bold);
    alignToReading(title_);
    row->addWidget(title_, 1);
    // Without a refresh callback the button is not created at all and refresh_ is left alone;
    // retranslate() tests it for that reason.
    if (onRefresh) {
        refresh_ = new GlassIconButton(QStringLiteral("refresh"), {}, this);
        refresh_->setObjectName(QStringLiteral("StaffRefresh"));
        // The callback is captured by value because the parameter is gone by the time of a click.
        // It needs no test inside, as the button exists only for a callable one.
        connect(refresh_, &QAbstractButton::clicked, this, [onRefresh] { onRefresh(); });
        row->addWidget(refresh_);
    }
    add_ = new GlassIconButton(QStringLiteral("person_add"), {}, this);
    add_->setObjectName(QStringLiteral("StaffAdd"));
    // Unlike refresh, the add button is always present, so the test for an empty callback happens
    // at the click.
    connect(add_, &QAbstractButton::clicked, this, [onAdd = std::move(onAdd)] {
        if (onAdd)
            onAdd();
    });
    row->addWidget(add_);
    badge_ = new StaffCountBadge(count, this);
    row->addWidget(badge_);
    // Sets the title and tooltips for the first time, so it has to follow the creation of the
    // title and both buttons.
    retranslate();
}

void StaffEmbeddedHeader::setCount(qint64 count) {
    badge_->setCount(count);
}

// Only the header's own texts are renewed here; the badge handles the same event in its own
// changeEvent().
void StaffEmbeddedHeader::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void StaffEmbeddedHeader::retranslate() {
    title_->setText(
        appTr(QStringLiteral("دليل وإدارة الموظفين"), QStringLiteral("Staff Directory")));
    add_->setToolTip(appTr(QStringLiteral("إضافة موظف"), QStringLiteral("Add Staff")));
    if (refresh_)
        refresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
}
