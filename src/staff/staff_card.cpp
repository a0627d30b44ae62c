/*
 * Builds the card of one employee and keeps its texts and buttons in step with language and busy
 * state. The constructor makes only the controls the member's data and the given callbacks call
 * for; the rest stay null, and retranslate() and refreshEnabled() test for that. Texts that depend
 * on the language are set in retranslate(), which runs at the end of construction and again on
 * each language change. args_ is the shared state: the click handlers, open() and refreshEnabled()
 * read its busy flag at the moment they run, so setBusy() needs no reconnecting.
 */
#include "staff/staff_card.h"

#include "staff/staff_profile_tab.h"

#include "design_system/flow_layout.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_button.h"
#include "design_system/local_cached_image.h"
#include "design_system/reading_alignment.h"
#include "design_system/snack_bar_host.h"
#include "design_system/status_pill.h"
#include "l10n/app_tr.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegion>
#include <QVBoxLayout>

namespace {

constexpr int kAvatar = 44;
// These carry the alpha byte FF because QColor::fromRgba keeps alpha; written as 0x8B5CF6 the
// colour would be fully transparent.
constexpr QRgb kViolet = 0xFF8B5CF6;
constexpr QRgb kCyan = 0xFF06B6D4;
constexpr QRgb kSlate = 0xFF64748B;

// Plain text format makes a name or e-mail that contains markup appear literally instead of being
// rendered as rich text.
QLabel* plainLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    alignToReading(label);
    return label;
}

} // namespace

// The administrator flag is tested before the role, so an administrator whose role is "employee"
// still comes out amber. themeContext matters for "employee" alone, the one colour taken from the
// theme.
QColor staffRoleColor(const StaffMember& member, const QWidget* themeContext) {
    if (member.is_platform_admin)
        return QColor::fromRgba(KitColors::amber);
    const QString role = member.role.toLower();
    if (role == QLatin1String("owner"))
        return QColor::fromRgba(KitColors::amber);
    if (role == QLatin1String("manager") || role == QLatin1String("role_a3e9e3f905fe"))
        return QColor::fromRgba(kViolet);
    if (role == QLatin1String("supervisor"))
        return QColor::fromRgba(kCyan);
    if (role == QLatin1String("employee"))
        return themeFor(themeContext).primary;
    // An empty role ends here too.
    return QColor::fromRgba(kSlate);
}

QString formatSalary(qint64 salary) {
    return groupedDigits(salary);
}

StaffCard::StaffCard(Args args, QWidget* parent)
    : GlassCard(parent)
    , args_(std::move(args)) {
    setObjectName(QStringLiteral("StaffCard"));
    setClickable(true);
    // Refers into args_, not to the constructor's parameter, which has already been moved from.
    const StaffMember& m = args_.member;
    // One colour serves the avatar's tint, its letter and the role pill, so the three match.
    const QColor color = staffRoleColor(m, this);
    QVBoxLayout* column = contentLayout();
    column->setSpacing(10);

    // Avatar, name and e-mail, role.
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* avatar = new QWidget(this);
    // The style sheet below selects by this name, which keeps the tint and radius off the child
    // widgets. The radius is 44 / 2 = 22, half the side, so the square is drawn as a circle.
    avatar->setObjectName(QStringLiteral("StaffCardAvatar"));
    avatar->setFixedSize(kAvatar, kAvatar);
    avatar->setStyleSheet(
        QStringLiteral("#StaffCardAvatar { background: %1; border-radius: %2px; }")
            .arg(KaveloraTheme::withOpacity(color, 0.15).name(QColor::HexArgb))
            .arg(kAvatar / 2));
    auto* avatarLayout = new QHBoxLayout(avatar);
    avatarLayout->setContentsMargins(0, 0, 0, 0);
    portrait_ = new LocalCachedImage(avatar);
    portrait_->setObjectName(QStringLiteral("StaffCardPortrait"));
    portrait_->setViewSize(kAvatar, kAvatar);
    portrait_->setFit(LocalCachedImage::Fit::Cover);
    // A parent's border radius does not clip its children, so the portrait needs its own round
    // mask or its corners would stick out of the circle.
    portrait_->setMask(QRegion(0, 0, kAvatar, kAvatar, QRegion::Ellipse));
    // Lets a press on the portrait fall through to the widgets beneath it, so that it can count as
    // a tap on the card.
    portrait_->setAttribute(Qt::WA_TransparentForMouseEvents);
    letter_ = new QLabel(staffInitial(m.name));
    letter_->setObjectName(QStringLiteral("StaffCardLetter"));
    letter_->setTextFormat(Qt::PlainText);
    letter_->setAlignment(Qt::AlignCenter);
    QFont letterFont = letter_->font();
    letterFont.setBold(true);
    letterFont.setPixelSize(18);
    letter_->setFont(letterFont);
    setTextColor(letter_, color);
    portrait_->setPlaceholder(letter_);
    avatarLayout->addWidget(portrait_);
    // A server path is resolved against the store's origin, the one the token belongs to, so
    // the token is never offered to another host.
    portrait_->setSource(staffImageAddress(m.portrait_url, args_.origin), args_.token,
                         args_.origin);
    top->addWidget(avatar, 0, Qt::AlignTop);

    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = plainLabel(this);
    name_->setObjectName(QStringLiteral("StaffCardName"));
    name_->setText(m.name);
    QFont nameFont = name_->font();
    nameFont.setBold(true);
    // An inactive member's name is struck through.
    nameFont.setStrikeOut(!m.active);
    name_->setFont(nameFont);
    names->addWidget(name_);
    email_ = plainLabel(this);
    email_->setObjectName(QStringLiteral("StaffCardEmail"));
    email_->setText(m.email);
    email_->setProperty("kitRole", QStringLiteral("muted"));
    names->addWidget(email_);
    top->addLayout(names, 1);
    role_ = new StatusPill(m.role_label, color, {}, this);
    role_->setObjectName(QStringLiteral("StaffCardRole"));
    role_->setOpacities(0.12, 0.30);
    top->addWidget(role_, 0, Qt::AlignTop);
    column->addLayout(top);

    // Stores, then the job title.
    QStringList chipTexts;
    // Runs parallel to chipTexts: both lists get an entry in the same step, and the loop below
    // pairs them by index. Two stores and a job title give three chips with the icons storefront,
    // storefront, badge.
    QStringList chipIcons;
    for (const StaffStoreAffiliation& store : m.stores) {
        chipTexts.append(store.name);
        chipIcons.append(QStringLiteral("storefront"));
    }
    if (m.job_title && !m.job_title->isEmpty()) {
        chipTexts.append(*m.job_title);
        chipIcons.append(QStringLiteral("badge"));
    }
    // Without chips no row is added, since an empty one would still cost the column its spacing of
    // 10.
    if (!chipTexts.isEmpty()) {
        auto* chipRow = new QWidget(this);
        auto* flow = new FlowLayout(chipRow, 6);
        for (qsizetype i = 0; i < chipTexts.size(); ++i) {
            auto* chip =
                new StatusPill(chipTexts[i], themeFor(this).onSurfaceMuted, chipIcons[i], chipRow);
            chip->setCompact(true);
            chip->setOpacities(0.10, 0.0);
            flow->addWidget(chip);
            chips_.append(chip);
        }
        column->addWidget(chipRow);
    }

    // Phone and salary.
    const bool hasPhone = m.phone && !m.phone->isEmpty();
    // A salary of 0 counts as none. The label therefore exists only when the optional holds a
    // value, which retranslate() relies on when it dereferences it.
    const bool hasSalary = m.salary && *m.salary > 0;
    if (hasPhone || hasSalary) {
        auto* row = new QHBoxLayout;
        if (hasPhone) {
            // Isolated, the number's groups stay left to right in a right-to-left line; the
            // copy takes the number alone.
            phone_ = new KitButton(leftToRightRun(*m.phone), ButtonVariant::Text,
                                   QStringLiteral("smartphone"), this);
            phone_->setObjectName(QStringLiteral("StaffCardPhone"));
            phone_->setLayoutDirection(Qt::LeftToRight);
            connect(phone_, &QPushButton::clicked, this, [this] { copyPhone(); });
            row->addWidget(phone_);
        }
        // The stretch is added even without a phone, so the salary keeps to the far end of the
        // row.
        row->addStretch(1);
        if (hasSalary) {
            salary_ = plainLabel(this);
            salary_->setObjectName(QStringLiteral("StaffCardSalary"));
            QFont bold = salary_->font();
            bold.setBold(true);
            salary_->setFont(bold);
            setTextColor(salary_, themeFor(this).primary);
            row->addWidget(salary_);
        }
        column->addLayout(row);
    }

    // Trash state and the actions.
    if (m.isTrashed() || args_.onDelete) {
        // The divider comes with the row: a member outside the trash with no delete action gets
        // neither.
        column->addWidget(new GlassDivider(this));
        auto* row = new QHBoxLayout;
        // The two branches exclude each other, so a card has Restore or Delete but not both; a
        // trashed member gets no Delete even when onDelete is given.
        if (m.isTrashed()) {
            // Created without text, as are the two buttons; retranslate() fills them in.
            trashBadge_ = new StatusPill({}, QColor::fromRgba(KitColors::red),
                                         QStringLiteral("delete"), this);
            trashBadge_->setObjectName(QStringLiteral("StaffCardTrashBadge"));
            trashBadge_->setCompact(true);
            row->addWidget(trashBadge_);
            row->addStretch(1);
            if (args_.onRestore) {
                restore_ =
                    new KitButton({}, ButtonVariant::Filled, QStringLiteral("history"), this);
                restore_->setObjectName(QStringLiteral("StaffCardRestore"));
                restore_->setStyleSheet(QStringLiteral(
                    "QPushButton { background: #10B981; color: white; border: none; }"));
                // The lambda captures the card rather than the flag, so it sees the busy state at
                // the time of the click.
                connect(restore_, &QPushButton::clicked, this, [this] {
                    if (!args_.busy && args_.onRestore)
                        args_.onRestore();
                });
                row->addWidget(restore_);
            }
        } else {
            row->addStretch(1);
            delete_ = new KitButton({}, ButtonVariant::Text, QStringLiteral("delete"), this);
            delete_->setObjectName(QStringLiteral("StaffCardDelete"));
            delete_->setDanger(true);
            connect(delete_, &QPushButton::clicked, this, [this] {
                if (!args_.busy && args_.onDelete)
                    args_.onDelete();
            });
            row->addWidget(delete_);
        }
        column->addLayout(row);
    }

    connect(this, &GlassCard::clicked, this, [this] { open(); });
    // Has to follow the creation of every optional control: retranslate() skips null pointers, so
    // a control made later would stay without text until the next language change.
    retranslate();
    refreshEnabled();
}

// The flag is stored first because refreshEnabled() reads it from args_.
void StaffCard::setBusy(bool busy) {
    args_.busy = busy;
    refreshEnabled();
}

// The busy test is needed here because refreshEnabled() disables the buttons but not the card
// itself, which can still be tapped.
void StaffCard::open() {
    if (args_.busy || args_.member.isTrashed() || !args_.onOpen)
        return;
    args_.onOpen();
}

void StaffCard::copyPhone() {
    const QString phone = args_.member.phone.value_or(QString());
    QGuiApplication::clipboard()->setText(phone);
    showSnackBar(this, appTr(QStringLiteral("تم نسخ رقم الهاتف"), QStringLiteral("Phone copied")),
                 SnackBarDuration::Short);
}

// The base class receives the language change as well, after the texts are renewed.
void StaffCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    GlassCard::changeEvent(event);
}

void StaffCard::retranslate() {
    // Each control names the employee it acts on, with its own label.
    const QString& name = args_.member.name;
    setAccessibleName(name);
    // Many cards can show the same button, so the employee's name is appended for screen readers:
    // "Delete" on the card of Mona becomes "Delete · Mona". With an empty name the label stands
    // alone, without a dangling separator.
    const auto named = [&name](QAbstractButton* button, const QString& label) {
        button->setAccessibleName(name.isEmpty() ? label : label + QStringLiteral(" · ") + name);
    };
    // Only the number is wrapped as a left-to-right run; the currency stays outside it and follows
    // the direction of the line.
    if (salary_)
        salary_->setText(leftToRightRun(formatSalary(*args_.member.salary)) + QLatin1Char(' ') +
                         appTr(QStringLiteral("د.ع"), QStringLiteral("IQD")));
    if (trashBadge_)
        trashBadge_->setText(appTr(QStringLiteral("في سلة المهملات"), QStringLiteral("In Trash")));
    if (restore_) {
        restore_->setText(appTr(QStringLiteral("استعادة"), QStringLiteral("Restore")));
        named(restore_, restore_->text());
    }
    if (delete_) {
        delete_->setText(appTr(QStringLiteral("حذف"), QStringLiteral("Delete")));
        named(delete_, delete_->text());
    }
    // The visible text is the number and needs no translation, so only the tooltip changes. The
    // spoken name joins all three parts, as in "Copy · 555 · Mona".
    if (phone_) {
        phone_->setToolTip(appTr(QStringLiteral("نسخ"), QStringLiteral("Copy")));
        named(phone_, phone_->toolTip() + QStringLiteral(" · ") + *args_.member.phone);
    }
}

// The phone button is left out on purpose of the busy state: copying changes nothing on the record
// and keeps working meanwhile.
void StaffCard::refreshEnabled() {
    if (restore_) {
        restore_->setEnabled(!args_.busy);
        restore_->setBusy(args_.busy);
    }
    if (delete_) {
        delete_->setEnabled(!args_.busy);
        delete_->setBusy(args_.busy);
    }
    // The whole "busy or trashed" test chooses the cursor, so a trashed card keeps the arrow after
    // busy ends, in line with what open() refuses.
    setCursor(args_.busy || args_.member.isTrashed() ? Qt::ArrowCursor : Qt::PointingHandCursor);
}
