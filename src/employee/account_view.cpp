/*
 * Assembles the account page and the cards not kept in files of their own: profile, employment and
 * sign-out. AccountView holds the arguments from its owner; rebuild() turns them into one column
 * of cards inside a scroll area, and update() and changeEvent() decide when that has to happen
 * again. The language and appearance of the last build are remembered, because the widgets take
 * their texts and colours when they are created. Cards report taps through the callbacks in the
 * arguments, while the staff, approvals and device tiles push a screen onto the page navigator.
 */
#include "employee/account_view.h"

#include "app/page_navigator.h"
#include "approvals/approvals_screen.h"
#include "attendance/device/device_setup_screen.h"
#include "auth/store_origin.h"
#include "design_system/glass_card.h"
#include "design_system/glass_list_tile.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "design_system/local_cached_image.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "employee/account_deletion_entry.h"
#include "employee/account_documents_card.h"
#include "employee/account_multi_store_card.h"
#include "employee/account_requests_card.h"
#include "employee/platform_account_entries.h"
#include "l10n/app_tr.h"
#include "shared/legal_links.h"
#include "staff/staff_directory_screen.h"
#include "updates/update_check_tile.h"

#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Names, e-mails and phones pass through here, so the text is fixed to plain and markup in it is
// shown literally. The defaults 0 and -1 mean "leave the font's own size or weight"; the role is a
// property the styling can select on.
QLabel* label(const QString& text, QWidget* parent, const char* role = nullptr, int pixelSize = 0,
              int weight = -1) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    if (role)
        l->setProperty("kitRole", QString::fromLatin1(role));
    // The font is set only when a size or weight was asked for, since setting one explicitly would
    // stop the label from inheriting it.
    if (pixelSize > 0 || weight >= 0) {
        QFont f = l->font();
        if (pixelSize > 0)
            f.setPixelSize(pixelSize);
        if (weight >= 0)
            f.setWeight(QFont::Weight(weight));
        l->setFont(f);
    }
    return l;
}

// Thousands grouping of a decimal text, the sign kept in front.
QString groupThousands(qint64 value) {
    // Commas are inserted from the right. For -1234567 the digits are "1234567" (7 long): i = 4
    // gives "1234,567", i = 1 gives "1,234,567", and the sign is put back as "-1,234,567".
    QString digits = QString::number(value);
    QString sign;
    // The sign has to be off before counting: "-123456" is 7 characters long and would become
    // "-,123,456".
    if (digits.startsWith(QLatin1Char('-'))) {
        sign = QStringLiteral("-");
        digits.remove(0, 1);
    }
    // Going from right to left keeps the remaining positions valid, as an insertion shifts only
    // what lies behind it. Three digits or fewer start at i <= 0 and stay unchanged.
    for (int i = int(digits.size()) - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return sign + digits;
}

// Case counts here: "Owner" does not match "owner", unlike in the profile card, which lowers the
// role first.
bool isExactly(const QString& role, const char* wanted) {
    return role == QLatin1String(wanted);
}

// A navigation tile: icon in the primary colour, semi-bold title, a small forward arrow.
GlassListTile* navigationTile(const QString& iconName, const QString& title, const QString& name,
                              std::function<void()> action, QWidget* parent) {
    auto* tile = new GlassListTile(iconName, title, {}, parent);
    tile->setObjectName(name);
    tile->setIconColor(themeFor(parent).primary);
    QFont f = tile->titleLabel()->font();
    f.setWeight(QFont::DemiBold);
    tile->titleLabel()->setFont(f);
    // The tile is both sender and context, so the action lives exactly as long as the tile does.
    // An empty action makes the tap do nothing instead of throwing.
    QObject::connect(tile, &GlassCard::clicked, tile, [action = std::move(action)] {
        if (action)
            action();
    });
    return tile;
}

} // namespace

// ---- Profile card --------------------------------------------------------------------------

bool AccountProfileCard::usesAmberAccent(const EmployeeUser& user) {
    // The accent also picks the avatar's placeholder: a crown with amber, a person otherwise.
    return user.is_platform_admin || user.role.toLower() == QLatin1String("owner");
}

QString AccountProfileCard::roleText(const EmployeeUser& user) {
    // Checked first, so a platform admin gets this title whatever the role text says.
    if (user.is_platform_admin)
        return appTr(QStringLiteral("إدارة المنصة · سوبر أدمن"),
                     QStringLiteral("Platform Super Admin"));
    // In English the role is shown as the service sent it, in capitals: "cashier" gives "CASHIER",
    // and a role unknown to this code is still named. The list below serves the other languages.
    if (appLanguage() == QLatin1String("en"))
        return user.role.toUpper();
    const QString role = user.role.toLower();
    if (role == QLatin1String("owner"))
        return appTr(QStringLiteral("مالك المتجر"), QStringLiteral("Owner"));
    if (role == QLatin1String("manager"))
        return appTr(QStringLiteral("المدير العام"), QStringLiteral("General Manager"));
    if (role == QLatin1String("supervisor"))
        return appTr(QStringLiteral("مشرف وردية"), QStringLiteral("Shift Supervisor"));
    if (role == QLatin1String("cashier"))
        return appTr(QStringLiteral("أمين صندوق"), QStringLiteral("Cashier"));
    if (role == QLatin1String("kitchen"))
        return appTr(QStringLiteral("فريق المطبخ"), QStringLiteral("Kitchen Staff"));
    // A role without a translation, an empty one included, reads as an ordinary team member.
    return appTr(QStringLiteral("عضو الفريق"), QStringLiteral("Team Member"));
}

AccountProfileCard::AccountProfileCard(const EmployeeOverview& overview, bool isDark,
                                       const MobileSession& session,
                                       const std::optional<QUrl>& tokenOrigin, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AccountProfileCard"));
    const EmployeeUser& user = overview.user;
    const KaveloraTheme& theme = themeFor(this);
    const bool amber = usesAmberAccent(user);
    // One colour for the circle's fill, the placeholder icon and the role badge, so the three stay
    // matched.
    accent_ = amber ? QColor::fromRgba(KitColors::amber) : theme.primary;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(this);
    outer->addWidget(card);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(12);

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* circle = new QWidget(card);
    circle->setObjectName(QStringLiteral("AccountAvatarCircle"));
    circle->setFixedSize(60, 60);
    // A dark page needs a stronger tint: 25 % opacity instead of 12 %.
    const QColor fill = KaveloraTheme::withOpacity(accent_, isDark ? 0.25 : 0.12);
    // The radius is half the fixed side of 60, which makes the square a circle. The image on top
    // is cut with the same 30, so changing the size means changing the radius in both places.
    circle->setStyleSheet(QStringLiteral("#AccountAvatarCircle { background: %1; border-radius: "
                                         "30px; }")
                              .arg(fill.name(QColor::HexArgb)));
    auto* circleLayout = new QVBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    avatar_ = new LocalCachedImage(circle);
    avatar_->setObjectName(QStringLiteral("AccountAvatar"));
    avatar_->setViewSize(60, 60);
    avatar_->setFit(LocalCachedImage::Fit::Cover);
    avatar_->setCornerRadius(30);
    auto* placeholder =
        new KitIconView(amber ? QStringLiteral("crown") : QStringLiteral("person"), 30);
    placeholder->setObjectName(QStringLiteral("AccountAvatarIcon"));
    placeholder->setColor(accent_);
    avatar_->setPlaceholder(placeholder);
    // A user without a portrait gives an empty source. The token goes along with the origin it
    // belongs to.
    avatar_->setSource(user.portrait_url.value_or(QString()), session.token, tokenOrigin);
    circleLayout->addWidget(avatar_);
    // Aligned to the top, so the circle stays beside the name when a long one wraps and the text
    // column grows.
    row->addWidget(circle, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* name = label(user.name, card, nullptr, 18, QFont::Bold);
    name->setObjectName(QStringLiteral("AccountProfileName"));
    name->setWordWrap(true);
    alignToReading(name);
    texts->addWidget(name);
    QLabel* email = label(user.email, card, "muted", 13);
    email->setObjectName(QStringLiteral("AccountProfileEmail"));
    alignToReading(email);
    texts->addWidget(email);
    auto* badge = new StatusPill(roleText(user), accent_, {}, card);
    badge->setObjectName(QStringLiteral("AccountRoleBadge"));
    badge->setCompact(true);
    badge->setOpacities(0.15, 0);
    // A row of its own with a stretch behind the pill keeps it as wide as its text; placed
    // directly in the column it would be stretched across.
    auto* badgeRow = new QHBoxLayout;
    badgeRow->addWidget(badge);
    badgeRow->addStretch(1);
    texts->addLayout(badgeRow);
    row->addLayout(texts, 1);
    column->addLayout(row);

    // Without a phone the divider is left out together with the row, so the card does not end in a
    // loose line.
    if (user.phone) {
        column->addWidget(AccountEmploymentCard::divider(theme));
        auto* phoneRow = new QHBoxLayout;
        phoneRow->setSpacing(8);
        auto* icon = new KitIconView(QStringLiteral("smartphone"), 18, card);
        icon->setColor(theme.onSurfaceMuted);
        phoneRow->addWidget(icon);
        QLabel* phone = label(*user.phone, card, nullptr, 14, QFont::DemiBold);
        phone->setObjectName(QStringLiteral("AccountProfilePhone"));
        // A number reads left to right in every language.
        phone->setText(leftToRightRun(*user.phone));
        alignToReading(phone);
        phoneRow->addWidget(phone, 1);
        column->addLayout(phoneRow);
    }
}

// ---- Employment card -----------------------------------------------------------------------

QString AccountEmploymentCard::formatSalary(std::optional<qint64> salary) {
    // Absent and zero are different things: no value gives the "Not set" text, while 0 is a salary
    // and gives "0 IQD".
    if (!salary)
        return appTr(QStringLiteral("لم يحدده المدير"), QStringLiteral("Not set"));
    // The number stays as it is in Urdu; only the currency is translated. Isolated, a minus
    // stays in front of the digits next to the Arabic currency.
    return appTr(QStringLiteral("%1 د.ع"), QStringLiteral("%1 IQD"))
        .arg(leftToRightRun(groupThousands(*salary)));
}

// Static because the profile and documents cards use the same line. It has no parent until a
// layout takes it.
QWidget* AccountEmploymentCard::divider(const KaveloraTheme& theme) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("AccountDivider"));
    line->setFixedHeight(1);
    // Makes the plain widget paint the background from its style sheet; without it the line could
    // stay invisible.
    line->setAttribute(Qt::WA_StyledBackground);
    line->setStyleSheet(
        QStringLiteral("background: %1;")
            .arg(KaveloraTheme::withOpacity(theme.onSurface, 0.10).name(QColor::HexArgb)));
    return line;
}

// Builds a muted label at one edge and the value at the other. The value carries the object name,
// and `highlight` is also stored as a property, so the state can be read without comparing
// colours.
QWidget* AccountEmploymentCard::infoRow(const KaveloraTheme& theme, const QString& labelText,
                                        const QString& value, bool highlight,
                                        const QString& valueName) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    QLabel* name = label(labelText, row, "muted", 13);
    layout->addWidget(name);
    // Takes up the free width between the two, which pushes the value to the far edge.
    layout->addStretch(1);
    QLabel* shown = label(value, row, nullptr, 14, QFont::DemiBold);
    shown->setObjectName(valueName);
    shown->setWordWrap(true);
    shown->setProperty("highlighted", highlight);
    if (highlight)
        setTextColor(shown, theme.primary);
    layout->addWidget(shown);
    return row;
}

AccountEmploymentCard::AccountEmploymentCard(const EmployeeOverview& overview, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AccountEmploymentCard"));
    const EmployeeUser& user = overview.user;
    const KaveloraTheme& theme = themeFor(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(this);
    outer->addWidget(card);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(4);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(8);
    auto* icon = new KitIconView(QStringLiteral("badge"), 20, card);
    icon->setColor(theme.primary);
    heading->addWidget(icon);
    heading->addWidget(
        label(appTr(QStringLiteral("البيانات الوظيفية"), QStringLiteral("Employment Details")),
              card, "heading"),
        1);
    column->addLayout(heading);

    // The fallback stands in only for an absent value; an empty title from the service would be
    // shown empty. The joined date below works the same way, and is shown as the text received,
    // without reformatting.
    column->addWidget(infoRow(theme,
                              appTr(QStringLiteral("المسمى الوظيفي"), QStringLiteral("Job Title")),
                              user.job_title.value_or(appTr(QStringLiteral("عضو في الفريق"),
                                                            QStringLiteral("Team Member"))),
                              false, QStringLiteral("AccountJobTitle")));
    column->addWidget(divider(theme));
    column->addWidget(
        infoRow(theme, appTr(QStringLiteral("تاريخ الالتحاق"), QStringLiteral("Joined Date")),
                user.joined_at.value_or(
                    appTr(QStringLiteral("قيد التوثيق"), QStringLiteral("Pending documentation"))),
                false, QStringLiteral("AccountJoinedAt")));
    column->addWidget(divider(theme));
    // Highlighted only when a salary is set, so the "Not set" text does not look like a figure.
    column->addWidget(infoRow(
        theme, appTr(QStringLiteral("الراتب الشهري"), QStringLiteral("Monthly Salary")),
        formatSalary(user.salary), user.salary.has_value(), QStringLiteral("AccountSalary")));
    column->addWidget(divider(theme));
    // The name and the number are isolated from each other, so an Arabic name cannot pull "#12" or
    // the brackets out of order. A store "Centre" with id 12 reads "Centre (#12)".
    column->addWidget(
        infoRow(theme, appTr(QStringLiteral("المتجر المعتمد"), QStringLiteral("Assigned Store")),
                isolatedRun(overview.store.name) + QStringLiteral(" (") +
                    leftToRightRun(QStringLiteral("#") + QString::number(overview.store.id)) +
                    QStringLiteral(")"),
                false, QStringLiteral("AccountStore")));
}

// ---- Sign-out button -----------------------------------------------------------------------

AccountSignOutButton::AccountSignOutButton(std::function<void()> onSignOut, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("AccountSignOutButton"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* card = new GlassCard(this);
    card->setObjectName(QStringLiteral("AccountSignOut"));
    card->setClickable(true);
    card->setPadding(14);
    layout->addWidget(card);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Together with the stretch after the text, this centres the icon and label in the card.
    row->addStretch(1);
    const QColor red = QColor::fromRgba(KitColors::fieldError);
    auto* icon = new KitIconView(QStringLiteral("logout"), 20, card);
    icon->setColor(red);
    row->addWidget(icon);
    QLabel* text = label(appTr(QStringLiteral("تسجيل الخروج"), QStringLiteral("Sign out")), card,
                         nullptr, 15, QFont::Bold);
    setTextColor(text, red);
    row->addWidget(text);
    row->addStretch(1);
    card->contentLayout()->addLayout(row);
    // Signing out starts at once, with no question asked here; a confirmation would be up to the
    // callback.
    connect(card, &GlassCard::clicked, this, [onSignOut = std::move(onSignOut)] {
        if (onSignOut)
            onSignOut();
    });
}

// ---- The page ------------------------------------------------------------------------------

AccountView::AccountView(Args args, QWidget* parent)
    : QWidget(parent)
    , args_(std::move(args)) {
    setObjectName(QStringLiteral("AccountView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("AccountViewScroll"));
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The viewport paints its own background by default; switched off, together with the
    // transparent style above, it lets the backdrop behind the page show.
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_);
    // Comes last because rebuild() reads the scroll area's position and puts the page into it.
    rebuild();
}

namespace {

// Compared field by field, so a field added to MobileSession has to be added here if the page
// depends on it; otherwise a change in it alone would not lead to a rebuild.
bool sameSession(const MobileSession& a, const MobileSession& b) {
    return a.token == b.token && a.name == b.name && a.userId == b.userId && a.cafeId == b.cafeId &&
           a.role == b.role && a.origin == b.origin && a.isPlatformAdmin == b.isPlatformAdmin &&
           a.isKiosk == b.isKiosk && a.canViewMenu == b.canViewMenu &&
           a.canManageMenu == b.canManageMenu;
}

} // namespace

void AccountView::update(Args args) {
    // The shell redraws often (outbox checks, badges); the page is built anew only when what
    // it shows has changed, so images are not reloaded and nothing flickers.
    const bool same = content_ && args.overview == args_.overview &&
                      sameSession(args.session, args_.session) &&
                      args.switching == args_.switching && args.origin == args_.origin &&
                      bool(args.onChangeLanguage) == bool(args_.onChangeLanguage) &&
                      bool(args.onChangeAppearance) == bool(args_.onChangeAppearance) &&
                      appLanguage() == builtLanguage_ && themeFor(this).dark() == builtDark_;
    // The arguments are taken over even when nothing is rebuilt. The tiles read args_ at the tap
    // and so use the newest session and handlers, whereas the cards keep the callbacks copied at
    // the last build. Functions cannot be compared, which is why the check above only looks at
    // whether the two optional handlers are set. The assignment must precede rebuild(), which
    // reads args_.
    args_ = std::move(args);
    if (!same)
        rebuild();
}

// The search starts at the widget itself, so a page given here returns itself. Outside an account
// page the widget comes back unchanged, which gives callers a usable parent for dialogs either
// way.
QWidget* AccountView::holderOf(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (qobject_cast<AccountView*>(w))
            return w;
    return widget;
}

// The page's explicit origin wins, then the one stored with the session, then the configured
// default.
QUrl AccountView::origin() const {
    if (args_.origin)
        return *args_.origin;
    return args_.session.origin ? *args_.session.origin : MobileAuthApi::configured().origin();
}

void AccountView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The avatar's tint and the appearance tile's icon follow the appearance; rebuilt from
    // the event loop, never while the change is still being delivered to the old page.
    if (event->type() == QEvent::PaletteChange && content_ && themeFor(this).dark() != builtDark_)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Asked again when the queued call runs. Two palette changes in a row queue two
                // calls; the first rebuild updates builtDark_ and the second finds nothing to do.
                // A change that was reverted meanwhile is dropped as well.
                if (themeFor(this).dark() != builtDark_)
                    rebuild();
            },
            Qt::QueuedConnection);
}

// Replaces the whole page: remembers the scroll position, retires the old content, builds the new
// column from args_ and restores the position. Both pointers into the content, content_ and
// tiles_, are set anew here, the latter through buildTiles.
void AccountView::rebuild() {
    // Read before the old page is taken out, because the scroll range collapses without content.
    // On the first build it is 0.
    const int scrolled = scroll_->verticalScrollBar()->value();
    if (content_) {
        // Deleted later: a tap on the old page may be what led here.
        QWidget* old = scroll_->takeWidget();
        // takeWidget() hands the ownership back, so the old page must be deleted here. It has no
        // parent from now on and is kept hidden until the event loop deletes it.
        old->hide();
        old->deleteLater();
    }
    // Recorded before the cards are made, since the profile card and the appearance tile are built
    // from builtDark_. update() and changeEvent() compare against these values later.
    builtDark_ = themeFor(this).dark();
    builtLanguage_ = appLanguage();
    const EmployeeOverview& overview = args_.overview;
    const EmployeeUser& user = overview.user;

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("AccountViewContent"));
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);
    // Worked out once, so the avatar and the documents use the same origin for their images.
    const std::optional<QUrl> tokenOrigin = origin();

    column->addWidget(new AccountProfileCard(overview, builtDark_, args_.session, tokenOrigin));
    // A manager with one store does not see this card, one with two does. An owner or platform
    // admin gets it whatever the number of stores.
    if (user.is_platform_admin || overview.stores.size() > 1 || isExactly(user.role, "owner"))
        column->addWidget(
            new AccountMultiStoreCard(overview, args_.onSwitchStore, args_.switching));
    column->addWidget(new AccountEmploymentCard(overview));
    column->addWidget(
        new AccountDocumentsCard(overview, args_.session, args_.onUploadDocument, tokenOrigin));
    column->addWidget(new AccountRequestsCard(overview, args_.onRequestPhoneChange));

    auto* tilesCard = new GlassCard(content);
    tilesCard->setObjectName(QStringLiteral("AccountTiles"));
    tilesCard->setPadding(10);
    buildTiles(tilesCard);
    column->addWidget(tilesCard);

    column->addWidget(new AccountSignOutButton(args_.onSignOut));
    column->addWidget(new AccountDeletionEntry(args_.session, false));
    column->addWidget(new UpdateCheckTile);
    column->addWidget(new LegalLinks);
    column->addStretch(1);

    // The scroll area becomes the owner of the content and, through it, of the cards.
    scroll_->setWidget(content);
    // The scroll area fills what it is given; the page's backdrop shows through instead.
    content->setAutoFillBackground(false);
    content_ = content;
    // The scroll range is first worked out from the unpolished page; restored against it the
    // place would be cut short and the page would move under the pointer. Polished and laid
    // out now, the range is the page's own.
    content->ensurePolished();
    // Runs the layout now instead of at the next pass of the event loop, so the content's size is
    // known before the position is restored.
    column->activate();
    // The value is already true; setting it again makes the scroll area work out its scroll bars
    // from the size just laid out.
    scroll_->setWidgetResizable(true);
    // The bar limits the value to its range: from 900 on a page that now ends at 600, the view
    // lands at 600.
    scroll_->verticalScrollBar()->setValue(scrolled);
}

// Fills the given card and returns it. Which tiles appear depends on the role and on the handlers
// that are set, so a change in either needs a rebuild.
QWidget* AccountView::buildTiles(GlassCard* card) {
    const EmployeeUser& user = args_.overview.user;
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(8);
    // Kept for tileNames(). The layout belongs to the card, so the pointer is valid only until the
    // next rebuild replaces it.
    tiles_ = column;
    // Either source is enough: the signed-in session or the user in the loaded overview.
    if (args_.session.isPlatformAdmin || user.is_platform_admin)
        column->addWidget(new PlatformAccountEntries(args_.session, card));
    // Staff and approvals are offered to platform admins, owners and managers, with the role
    // matched exactly in lower case.
    if (user.is_platform_admin || isExactly(user.role, "owner") ||
        isExactly(user.role, "manager")) {
        column->addWidget(navigationTile(
            QStringLiteral("group"),
            appTr(QStringLiteral("دليل وإدارة الموظفين"), QStringLiteral("Staff Directory")),
            QStringLiteral("AccountStaffDirectoryTile"), [this] { openStaffDirectory(); }, card));
        column->addWidget(navigationTile(
            QStringLiteral("approval"),
            appTr(QStringLiteral("طلبات الاعتماد والمراجعة"),
                  QStringLiteral("Approvals & Reviews")),
            QStringLiteral("AccountApprovalsTile"), [this] { openApprovals(); }, card));
    }
    // Outside the role check, so this tile is there for each user.
    column->addWidget(navigationTile(
        QStringLiteral("fingerprint"),
        appTr(QStringLiteral("اعتماد جهاز الحضور"), QStringLiteral("Device Approval")),
        QStringLiteral("AccountDeviceApprovalTile"), [this] { openDeviceSetup(); }, card));
    // No handler, no tile. update() compares whether the handler is set for this reason.
    if (args_.onChangeLanguage) {
        // Names the language a tap switches to.
        column->addWidget(navigationTile(
            QStringLiteral("language"),
            appTr(QStringLiteral("English"), QStringLiteral("اردو"), QStringLiteral("العربية")),
            QStringLiteral("AccountLanguageTile"),
            [this] {
                // Checked again at the tap, because the lambda reads the current args_ and not the
                // handler the tile was built with.
                if (args_.onChangeLanguage)
                    args_.onChangeLanguage();
            },
            card));
    }
    if (args_.onChangeAppearance) {
        // The icon shows the appearance the tap leads to: a light symbol on a dark page and the
        // reverse.
        column->addWidget(navigationTile(
            builtDark_ ? QStringLiteral("light_mode") : QStringLiteral("dark_mode"),
            appTr(QStringLiteral("تغيير المظهر"), QStringLiteral("Change appearance")),
            QStringLiteral("AccountAppearanceTile"),
            [this] {
                if (args_.onChangeAppearance)
                    args_.onChangeAppearance();
            },
            card));
    }
    return card;
}

// Lists the page's entries from top to bottom by object name. The stretch at the end is a layout
// item without a widget and is skipped; an entry without a name gives an empty string.
QStringList AccountView::entryNames() const {
    QStringList names;
    if (!content_)
        return names;
    QLayout* layout = content_->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget* widget = layout->itemAt(i)->widget())
            names << widget->objectName();
    return names;
}

// The same for the tiles inside their card, read from the layout and therefore in the order shown.
QStringList AccountView::tileNames() const {
    QStringList names;
    if (!tiles_)
        return names;
    for (int i = 0; i < tiles_->count(); ++i)
        if (QWidget* widget = tiles_->itemAt(i)->widget())
            names << widget->objectName();
    return names;
}

// The screen is created only once a navigator is found, so none is left without an owner. Without
// one the tap does nothing. Session and origin are those of the moment of the tap.
void AccountView::openStaffDirectory() {
    if (PageNavigator* navigator = PageNavigator::of(this))
        navigator->push(new StaffDirectoryScreen(args_.session, origin(), false));
}

// Works as openStaffDirectory() does, with the approvals screen.
void AccountView::openApprovals() {
    if (PageNavigator* navigator = PageNavigator::of(this))
        navigator->push(new ApprovalsScreen(args_.session, origin()));
}

void AccountView::openDeviceSetup() {
    PageNavigator* navigator = PageNavigator::of(this);
    if (!navigator)
        return;
    // Validation may throw, and an exception must not leave a slot and run through Qt's event
    // loop. It is caught here, the page stays as it is and the reason goes to the debug log.
    try {
        // Validated before the screen is made, so the API object receives the checked address and
        // not the raw one.
        const QUrl validated = validateStoreOrigin(origin());
        navigator->push(
            new DeviceSetupScreen(MobileAuthApi(validated), args_.session, args_.storage));
    } catch (const std::exception& error) {
        qDebug().noquote() << "[AccountView] device setup error:" << error.what();
    }
}
