/*
 * Builds the bar's widgets once and lets later updates change only what they show. The click
 * handlers read args_ at the moment of the click, so update() can replace the callbacks without
 * connecting anything again. The avatar is a plain widget with no click signal, so its taps are
 * recognised in eventFilter().
 */
#include "employee/employee_app_bar.h"

#include "design_system/glass_icon_button.h"
#include "design_system/local_cached_image.h"
#include "l10n/app_tr.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {

constexpr int kAvatar = 36;

QString firstLetter(const QString& part) {
    if (part.isEmpty())
        return {};
    // A letter outside the basic plane is two code units; never cut it in half.
    if (part.size() > 1 && part.at(0).isHighSurrogate() && part.at(1).isLowSurrogate())
        return part.left(2);
    return part.left(1);
}

} // namespace

EmployeeAppBar::EmployeeAppBar(QWidget* parent)
    : GlassTopBar(QString(), parent) {
    setObjectName(QStringLiteral("EmployeeAppBar"));
    setBackVisible(false);
    setTransparent(true);
    setBarHeight(56);
    QFont bold = titleLabel()->font();
    bold.setBold(true);
    titleLabel()->setFont(bold);

    refresh_ = new GlassIconButton(QStringLiteral("refresh"));
    refresh_->setObjectName(QStringLiteral("EmployeeAppBarRefresh"));
    // The loading test stands beside the disabled state set in update(), so a click signal that
    // still arrives during a load starts no second refresh. An empty callback is ignored.
    connect(refresh_, &QAbstractButton::clicked, this, [this] {
        if (args_.onRefresh && !args_.loading)
            args_.onRefresh();
    });

    avatar_ = new QWidget;
    avatar_->setObjectName(QStringLiteral("EmployeeAppBarAvatar"));
    // The extra 4 leave room for a 2 px ring on each side: 36 + 4 = 40, and half of that, 20, is
    // the radius that makes the border a circle.
    avatar_->setFixedSize(kAvatar + 4, kAvatar + 4);
    avatar_->setCursor(Qt::PointingHandCursor);
    avatar_->setStyleSheet(
        QStringLiteral("#EmployeeAppBarAvatar { border: 2px solid #8C7AFF; border-radius: %1px; }")
            .arg((kAvatar + 4) / 2));
    auto* ring = new QHBoxLayout(avatar_);
    ring->setContentsMargins(2, 2, 2, 2);
    image_ = new LocalCachedImage;
    image_->setObjectName(QStringLiteral("EmployeeAppBarPortrait"));
    image_->setViewSize(kAvatar, kAvatar);
    image_->setFit(LocalCachedImage::Fit::Cover);
    initials_ = new QLabel;
    initials_->setObjectName(QStringLiteral("EmployeeAppBarInitials"));
    initials_->setAlignment(Qt::AlignCenter);
    image_->setPlaceholder(initials_);
    // The image fills the inside of the ring and would be the first to receive the mouse. Letting
    // events through sends them straight to avatar_, the widget the filter watches.
    image_->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring->addWidget(image_);
    avatar_->installEventFilter(this);

    // In reading order: Arabic puts the avatar first, every other language the refresh.
    avatarLeads_ = appLanguage() == QStringLiteral("ar");
    // The order is settled here once; update() translates the tooltips again but does not move the
    // widgets.
    if (avatarLeads_) {
        setLeading(avatar_);
        addAction(refresh_);
    } else {
        setLeading(refresh_);
        addAction(avatar_);
    }
}

void EmployeeAppBar::update(Args args) {
    args_ = std::move(args);
    setTitle(args_.title);
    refresh_->setToolTip(appTr(QStringLiteral("تحديث"), QStringLiteral("Refresh")));
    refresh_->setEnabled(!args_.loading);
    avatar_->setToolTip(appTr(QStringLiteral("الملف الشخصي"), QStringLiteral("Profile")));
    initials_->setText(initials(args_.userName));

    image_->setSource(args_.portraitUrl.value_or(QString()), args_.token, args_.tokenOrigin);
}

// "Ann Lee Roy" gives "AL" and "Ann" gives "A", with the letter case kept. Trimming first ensures
// that the first part is not empty. A double space leaves an empty second part, so "Ann  Lee"
// gives just "A".
QString EmployeeAppBar::initials(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return appTr(QStringLiteral("أ"), QStringLiteral("U"));
    const QStringList parts = trimmed.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    QString result;
    for (int i = 0; i < parts.size() && i < 2; ++i)
        result += firstLetter(parts.at(i));
    return result;
}

bool EmployeeAppBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == avatar_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt sends the release to the widget that was pressed, even when the pointer has left it.
        // The rectangle test therefore lets a user cancel a tap by dragging away before letting
        // go.
        if (mouse->button() == Qt::LeftButton &&
            avatar_->rect().contains(mouse->position().toPoint())) {
            if (args_.onProfileTap)
                args_.onProfileTap();
            // The release counts as handled even when no callback is set; other events go on to
            // the base class.
            return true;
        }
    }
    return GlassTopBar::eventFilter(watched, event);
}
