/*
 * Builds the profile card once, in the constructor, from the overview and session it is given: the
 * ringed portrait, the store row, the welcome line and the role chip. Whether the role is a
 * leading one decides the accent, the ring colours and the fallback icon together. The store row
 * reacts to mouse and keyboard only when there are several stores; its events then pass through
 * eventFilter() to openStorePicker(), which hands the switch callback to the sheet.
 */
#include "employee/home_profile_card.h"

#include "design_system/elided_label.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kit_icon_view.h"
#include "design_system/local_cached_image.h"
#include "design_system/reading_alignment.h"
#include "design_system/status_pill.h"
#include "employee/store_picker_sheet.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr int kAvatar = 56;
constexpr int kRing = 3;
constexpr QRgb kViolet = 0xFF8B5CF6;

// The round portrait frame: a gradient ring around the avatar circle.
class AvatarRing : public QWidget {
public:
    // The fixed size is the avatar plus the ring on both sides: 56 + 2 * 3 = 62 pixels square.
    AvatarRing(QList<QColor> colors, QWidget* parent)
        : QWidget(parent)
        , colors_(std::move(colors)) {
        setFixedSize(kAvatar + 2 * kRing, kAvatar + 2 * kRing);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        // Spreads the colours evenly from 0 to 1: three land at 0, 0.5 and 1. A single colour goes
        // to 0, which avoids dividing by zero.
        for (int i = 0; i < colors_.size(); ++i)
            gradient.setColorAt(colors_.size() == 1 ? 0 : qreal(i) / (colors_.size() - 1),
                                colors_[i]);
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawEllipse(QRectF(rect()));
        // A disc in the card's colour covers the middle, so that only the outer 3 pixels of the
        // gradient remain as the ring. It must be painted after the gradient.
        p.setBrush(themeFor(this).card);
        p.drawEllipse(QRectF(rect()).adjusted(kRing, kRing, -kRing, -kRing));
    }

private:
    QList<QColor> colors_;
};

} // namespace

QString roleLabel(const QString& role, bool arabic) {
    if (!arabic)
        return role.toUpper();
    // Folding the case lets "Owner" and "OWNER" find the same name. A role outside this list, such
    // as "admin", gets the general word for an employee.
    const QString r = role.toLower();
    if (r == QLatin1String("owner"))
        return QStringLiteral("المالك");
    if (r == QLatin1String("manager"))
        return QStringLiteral("المدير");
    if (r == QLatin1String("supervisor"))
        return QStringLiteral("المشرف");
    if (r == QLatin1String("cashier"))
        return QStringLiteral("أمين الصندوق");
    if (r == QLatin1String("kitchen"))
        return QStringLiteral("فريق التحضير");
    return QStringLiteral("موظف");
}

bool HomeProfileCard::isLeader(const QString& role) {
    const QString r = role.toLower();
    return r == QLatin1String("owner") || r == QLatin1String("manager");
}

HomeProfileCard::HomeProfileCard(Args args, QWidget* parent)
    : GlassCard(parent)
    , args_(std::move(args)) {
    setObjectName(QStringLiteral("HomeProfileCard"));
    const KaveloraTheme& theme = themeFor(this);
    const bool arabic = appLanguage() == QLatin1String("ar");
    const EmployeeOverview& overview = args_.overview;
    const bool leader = isLeader(overview.user.role);
    const QColor accent = leader ? QColor::fromRgba(KitColors::amber) : theme.primary;
    // The kit's themes have no tertiary colour: the ring then ends in the secondary one.
    const QList<QColor> ring =
        leader ? QList<QColor>{QColor::fromRgba(KitColors::amber), QColor::fromRgba(KitColors::red),
                               QColor::fromRgba(kViolet)}
               : QList<QColor>{theme.primary, QColor::fromRgba(kViolet)};

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    auto* avatar = new AvatarRing(ring, this);
    avatar->setObjectName(QStringLiteral("HomeProfileAvatar"));
    image_ = new LocalCachedImage(avatar);
    image_->setObjectName(QStringLiteral("HomeProfilePortrait"));
    // Offset by the ring's width, so the portrait lies exactly over the inner disc.
    image_->setGeometry(kRing, kRing, kAvatar, kAvatar);
    image_->setViewSize(kAvatar, kAvatar);
    image_->setFit(LocalCachedImage::Fit::Cover);
    // The mask cuts the square image to a circle; without it the corners would cover the ring.
    image_->setMask(QRegion(0, 0, kAvatar, kAvatar, QRegion::Ellipse));
    fallback_ = new KitIconView(leader ? QStringLiteral("crown") : QStringLiteral("person"), 26);
    fallback_->setObjectName(QStringLiteral("HomeProfileFallback"));
    fallback_->setColor(accent);
    image_->setPlaceholder(fallback_);
    // A relative portrait path is resolved against the token's origin, while an absolute one is
    // left as it is. The check for empty text matters because an empty URL counts as relative too
    // and would resolve to the origin itself, giving a user without a portrait a source to load.
    QString url = overview.user.portrait_url.value_or(QString());
    if (!url.isEmpty() && args_.tokenOrigin && QUrl(url).isRelative())
        url = args_.tokenOrigin->resolved(QUrl(url)).toString();
    image_->setSource(url, args_.session.token, args_.tokenOrigin);
    row->addWidget(avatar, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    storeRow_ = new QWidget(this);
    storeRow_->setObjectName(QStringLiteral("HomeProfileStore"));
    auto* storeLine = new QHBoxLayout(storeRow_);
    storeLine->setContentsMargins(0, 0, 0, 0);
    storeLine->setSpacing(4);
    storeName_ = new ElidedLabel(overview.store.name, storeRow_);
    QFont storeFont = storeName_->font();
    storeFont.setWeight(QFont::DemiBold);
    storeName_->setFont(storeFont);
    alignToReading(storeName_);
    setTextColor(storeName_, theme.primary);
    storeLine->addWidget(storeName_, 0);
    // With one store or none, the row stays plain text: no icon, no hand cursor, no focus and no
    // event filter, and unfold_ remains null.
    if (overview.stores.size() > 1) {
        unfold_ = new KitIconView(QStringLiteral("unfold"), 16, storeRow_);
        unfold_->setColor(theme.primary);
        storeLine->addWidget(unfold_, 0, Qt::AlignVCenter);
        storeRow_->setCursor(Qt::PointingHandCursor);
        // Without a focus policy the row would get no key presses, and the keyboard branch of
        // eventFilter() would never run.
        storeRow_->setFocusPolicy(Qt::StrongFocus);
        storeRow_->setAccessibleName(overview.store.name);
        storeRow_->installEventFilter(this);
    }
    // The stretch takes the spare width, keeping the icon beside the name instead of at the far
    // edge.
    storeLine->addStretch(1);
    texts->addWidget(storeRow_);

    welcome_ = new QLabel(appTr(QStringLiteral("مرحبًا، "), QStringLiteral("Welcome, ")) +
                              isolatedRun(overview.user.name),
                          this);
    welcome_->setObjectName(QStringLiteral("HomeProfileWelcome"));
    // The name is user data, so any markup in it is shown as typed.
    welcome_->setTextFormat(Qt::PlainText);
    welcome_->setWordWrap(true);
    QFont bold = welcome_->font();
    bold.setBold(true);
    bold.setPixelSize(17);
    welcome_->setFont(bold);
    alignToReading(welcome_);
    texts->addWidget(welcome_);

    auto* chipRow = new QHBoxLayout;
    roleChip_ = new StatusPill(roleLabel(overview.user.role, arabic), accent, {}, this);
    roleChip_->setObjectName(QStringLiteral("HomeProfileRole"));
    roleChip_->setOpacities(theme.dark() ? 0.25 : 0.12, 0.0);
    chipRow->addWidget(roleChip_);
    chipRow->addStretch(1);
    texts->addLayout(chipRow);
    row->addLayout(texts, 1);
    contentLayout()->addLayout(row);
}

void HomeProfileCard::openStorePicker() {
    // Checked again here because this method is public and can be called without going through the
    // row.
    if (args_.overview.stores.size() <= 1)
        return;
    StorePickerOptions options;
    options.arabic = appLanguage() == QLatin1String("ar");
    options.switching = args_.switchingStore;
    showStorePickerSheet(this, args_.onSwitchStore, args_.overview.stores, options);
}

bool HomeProfileCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == storeRow_) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The widget that was pressed also gets the release, even when the pointer has left
            // it. Testing the position lets the user cancel by dragging off the row before letting
            // go.
            if (mouse->button() == Qt::LeftButton && storeRow_->rect().contains(mouse->pos())) {
                openStorePicker();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
                openStorePicker();
                // Returning true ends the handling here, so the row does not see the key as well.
                // Other keys go on to the base class.
                return true;
            }
        }
    }
    return GlassCard::eventFilter(watched, event);
}
