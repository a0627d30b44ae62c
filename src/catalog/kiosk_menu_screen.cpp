/*
 * Shows the store's menu as a dark, right-to-left kiosk page: a searchable card grid with category
 * chips, a bottom sheet for one product and a zoomable picture. A load shows the saved catalog
 * first and the downloaded one after it; both go through showCatalog, which replaces the records,
 * rebuilds the chips and filters again. The grid sees the records through a filter model, so a
 * grid row must be mapped back before it indexes them. Loading, offline and error state sit in the
 * screen's fields, and render turns them into the visible page. The load works on its own inputs
 * and can outlive the screen.
 */
#include "catalog/kiosk_menu_screen.h"

#include "app/page_navigator.h"
#include "app/screen_frame.h"
#include "catalog/catalog_local_store.h"
#include "design_system/choice_chip.h"
#include "design_system/glass_icon_button.h"
#include "design_system/glass_page.h"
#include "design_system/glass_top_bar.h"
#include "design_system/kavelora_theme.h"
#include "design_system/kept_theme.h"
#include "design_system/kit_button.h"
#include "design_system/kit_icon_view.h"
#include "design_system/kit_icons.h"
#include "design_system/kit_text_field.h"
#include "design_system/local_cached_image.h"
#include "design_system/progress_ring.h"
#include "design_system/reading_alignment.h"
#include "design_system/sideways_row.h"
#include "menu/menu_admin_api.h"
#include "menu/menu_admin_view.h"
#include "platform/preferences.h"
#include "platform/settings.h"
#include "shared/async.h"
#include "shared/one_shot_promise.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <qcoro/qcorofuture.h>

namespace {

constexpr QRgb kAmber = 0xFFF59E0B;
constexpr int kGap = 12;

// The leading space belongs to the text, so formatPrice can append it straight after the digits.
const QString kCurrency = QStringLiteral(" د.ع");

// The kiosk reads right to left whatever the app's language.
QString ltr(const QString& text) {
    return leftToRightRun(text, Qt::RightToLeft);
}

QString optionsCount(qsizetype n) {
    return ltr(QString::number(n)) + QStringLiteral(" خيارات");
}

QColor dimWhite() {
    return QColor(255, 255, 255, 170);
}

QLabel* plainLabel(const QString& text, QWidget* parent = nullptr) {
    auto* label = new QLabel(text, parent);
    // Catalog texts come from the server: never markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A centred message page: a faint icon over a wrapped dim line. Returns the page's column so a
// caller can add a button under the line; the closing stretch is the caller's.
QVBoxLayout* messagePage(QWidget* page, const QString& iconName, int iconSize, int iconAlpha,
                         QLabel* line) {
    auto* layout = new QVBoxLayout(page);
    // This stretch and the closing one added by the caller share the spare height, which centres
    // the message. Without the closing one the content would sink to the bottom of the page.
    layout->addStretch(1);
    auto* icon = new KitIconView(iconName, iconSize);
    icon->setColor(QColor(255, 255, 255, iconAlpha));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    setTextColor(line, dimWhite());
    layout->addWidget(line);
    return layout;
}

// Starts from the widget's current font, so the family is kept. The weight is written on every
// call: leaving out `bold` also turns an earlier bold off.
void setPixelSize(QWidget* widget, int size, bool bold = false) {
    QFont font = widget->font();
    font.setPixelSize(size);
    font.setBold(bold);
    widget->setFont(font);
}

// An absent description and one of nothing but spaces both come out empty, and callers take empty
// as "no description".
QString trimmedDescription(const CatalogProduct& product) {
    return product.description.value_or(QString()).trimmed();
}

// A small rounded tag (category, variant count).
QLabel* tagLabel(const QString& text, const QColor& tint) {
    auto* label = plainLabel(text);
    // The text colour is derived from the same tint, 40 % lighter, so a caller passes a single
    // colour for ground and text.
    label->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,60); color: %4;"
                                        " border-radius: 8px; padding: 2px 8px; }")
                             .arg(tint.red())
                             .arg(tint.green())
                             .arg(tint.blue())
                             .arg(tint.lighter(140).name()));
    setPixelSize(label, 11, true);
    return label;
}

// The filled or empty radio mark of a size row.
class RadioMark : public QWidget {
public:
    explicit RadioMark(QWidget* parent = nullptr)
        : QWidget(parent) {
        setFixedSize(20, 20);
    }
    void setMarked(bool marked) {
        marked_ = marked;
        update();
    }
    bool isMarked() const { return marked_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = QColor::fromRgba(KitColors::brandOrange);
        painter.setPen(QPen(marked_ ? accent : dimWhite(), 2));
        painter.setBrush(Qt::NoBrush);
        // The ring's box runs from 2 to 18 and the pen is 2 wide, so the stroke covers 1 to 19 and
        // is not clipped by the 20 pixel widget. The dot drawn below has a radius of 4 inside an
        // inner ring radius of 7, which leaves a gap of 3.
        painter.drawEllipse(QRectF(2, 2, 16, 16));
        if (marked_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawEllipse(QRectF(6, 6, 8, 8));
        }
    }

private:
    bool marked_ = false;
};

// The image of a product in a box on a light ground, or the fallback alone.
QWidget* productImage(const std::optional<QString>& address, const QString& token,
                      const QUrl& origin, LocalCachedImage** imageOut) {
    // `imageOut` must point to something: it is written on both paths, and the caller learns from
    // it whether it got an image or the fallback. The returned widget has no parent yet, so the
    // caller has to place it.
    if (!address) {
        *imageOut = nullptr;
        return new ImageFallback;
    }
    auto* image = new LocalCachedImage;
    image->setFit(LocalCachedImage::Fit::Contain);
    image->setPlaceholder(new ImageFallback);
    // Painted by the image itself: the screen's style gives the box's palette its dark
    // window colour, which showed as bars beside a picture that fits by its height.
    image->setBackdrop(QColor(0xF3, 0xF4, 0xF6));
    // The token belongs to the store: an image elsewhere never receives it.
    image->setSource(*address, token, origin);
    *imageOut = image;
    return image;
}

std::optional<QString> imageAddressOf(const CatalogProduct& product, const QUrl& origin) {
    // A product without an address and one whose address does not parse both give none, so callers
    // show the same fallback for either.
    if (!product.imageUrl)
        return std::nullopt;
    return SharedPrefsCatalogStore::resolveImageAddress(*product.imageUrl, origin);
}

// The sheet's content scrolls once it would pass 85 % of the window's height.
class SheetScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Asks for the content's height plus 2, up to the limit. In a window 1000 high the limit is
    // 850 - 40 = 810: content of 500 asks for 502 and does not scroll, content of 900 asks for 810
    // and does. In a very low window the limit turns negative (40 high gives 34 - 40 = -6), which
    // the outer max raises to 0.
    QSize sizeHint() const override {
        QSize hint = widget() ? widget()->sizeHint() : QSize(0, 0);
        const QWidget* top = window();
        const int limit = top ? int(top->height() * 0.85) - 40 : hint.height();
        hint.setHeight(std::max(0, std::min(hint.height() + 2, limit)));
        return hint;
    }
};

} // namespace

// ---------------------------------------------------------------------------------------

ImageFallback::ImageFallback(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ImageFallback"));
    setMinimumSize(24, 24);
}

void ImageFallback::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(0xFF1F2937));
    gradient.setColorAt(1, QColor::fromRgba(0xFF0B0F19));
    painter.fillRect(rect(), gradient);
    // A third of the shorter edge, but at least 16: a box of 108 by 108 gets an icon of 36, one of
    // 24 by 24 an icon of 16.
    const int side = std::max(16, std::min(width(), height()) / 3);
    const QPixmap icon = kitIconPixmap(QStringLiteral("restaurant_menu"), QColor(255, 255, 255, 90),
                                       side, layoutDirection(), devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - side) / 2, (height() - side) / 2), icon);
}

OneLineLabel::OneLineLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // With the Ignored policy a long name cannot widen its column. The label takes the width the
    // layout gives it, and paintEvent shortens the text to fit.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

// QLabel would report the width of the whole line as its minimum, and the layout could then not
// shrink the label below it. A minimum of 0 leaves the shortening to paintEvent.
QSize OneLineLabel::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

QSize OneLineLabel::sizeHint() const {
    // A Latin name drawn by a fall-back face would otherwise ask for another height.
    return {QLabel::sizeHint().width(), fontMetrics().height()};
}

// Replaces QLabel's own painting, which cuts a long line off without an ellipsis. text() keeps the
// full string, so comparing or reading it is not affected by the shortening. visualAlignment turns
// left into right for a right-to-left layout.
void OneLineLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    painter.drawText(area,
                     int(Qt::AlignVCenter) |
                         int(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft)),
                     shown);
}

// ---------------------------------------------------------------------------------------

CardDetails::CardDetails(QWidget* parent)
    : QWidget(parent) {
    // The labels are created once and live as long as the card. setProduct only changes their text
    // and visibility, because a card is bound to one product after another.
    setObjectName(QStringLiteral("CardDetails"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(4);
    name_ = new OneLineLabel(QString(), this);
    name_->setObjectName(QStringLiteral("KioskCardName"));
    setPixelSize(name_, 15, true);
    setTextColor(name_, Qt::white);
    layout->addWidget(name_);
    description_ = new OneLineLabel(QString(), this);
    description_->setObjectName(QStringLiteral("KioskCardDescription"));
    setPixelSize(description_, 12);
    setTextColor(description_, dimWhite());
    layout->addWidget(description_);
    // Takes the spare height, so the price row stays at the bottom edge when the card gives more
    // room than the text needs.
    layout->addStretch(1);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    price_ = plainLabel(QString(), this);
    price_->setObjectName(QStringLiteral("KioskCardPrice"));
    setPixelSize(price_, 14, true);
    setTextColor(price_, QColor::fromRgba(KitColors::brandOrange));
    row->addWidget(price_);
    row->addStretch(1);
    badge_ = tagLabel(QString(), QColor::fromRgba(KitColors::indigo));
    badge_->setParent(this);
    badge_->setObjectName(QStringLiteral("KioskCardVariants"));
    row->addWidget(badge_);
    category_ = new OneLineLabel(QString(), this);
    category_->setObjectName(QStringLiteral("KioskCardCategory"));
    setPixelSize(category_, 11);
    setTextColor(category_, dimWhite());
    // The category label shares the row's spare width with the stretch after the price, while the
    // badge keeps its own width. setProduct shows at most one of badge and category.
    row->addWidget(category_, 1);
    layout->addLayout(row);
}

void CardDetails::setProduct(const CatalogProduct& product, const QString& categoryName,
                             const QString& priceLabel) {
    // The text is set only when it differs, so binding a card again to the same product causes no
    // needless label update. The visibility is set explicitly each time, and the accessors further
    // down read exactly that flag.
    const auto show = [](QLabel* label, const QString& text, bool shown) {
        if (label->text() != text)
            label->setText(text);
        label->setVisible(shown);
    };
    show(name_, product.name, true);
    const QString description = trimmedDescription(product);
    show(description_, description, !description.isEmpty());
    show(price_, priceLabel, true);
    const bool variants = !product.variants.isEmpty();
    // The badge keeps a text while hidden, so that its room is measured alike on every card.
    show(badge_, optionsCount(product.variants.size()), variants);
    // The category gives way to the badge: a product with variants shows the number of options,
    // one without shows its category, and one with neither shows only the price.
    show(category_, variants ? QString() : categoryName, !variants && !categoryName.isEmpty());
}

// Counts the description and all three labels of the bottom row whether or not they are shown, so
// cards of different products ask for the same height. With a name line of 18, a description line
// of 15 and a row of 20 this gives 10 + 18 + 4 + 15 + 4 + 20 + 10 = 81.
QSize CardDetails::sizeHint() const {
    // Style and font must be applied before the lines are measured; otherwise a hint asked for
    // before the first show could use other metrics.
    ensurePolished();
    const auto lineHeight = [](const QWidget* line) {
        return std::max(line->sizeHint().height(), line->minimumSizeHint().height());
    };
    const QMargins margins = layout()->contentsMargins();
    const int spacing = layout()->spacing();
    const int row = std::max({lineHeight(price_), lineHeight(badge_), lineHeight(category_)});
    const int height = margins.top() + lineHeight(name_) + spacing + lineHeight(description_) +
                       spacing + row + margins.bottom();
    const QSize own = QWidget::sizeHint();
    return {own.width(), std::max(own.height(), height)};
}

// Asks isHidden, not isVisible: isVisible is also false while a parent is not shown, and the label
// would then seem missing although the product has a description. The two accessors after it work
// the same way.
OneLineLabel* CardDetails::descriptionLabel() const {
    return description_->isHidden() ? nullptr : description_;
}

QLabel* CardDetails::badgeLabel() const {
    return badge_->isHidden() ? nullptr : badge_;
}

OneLineLabel* CardDetails::categoryLabel() const {
    return category_->isHidden() ? nullptr : category_;
}

KioskMenuProductCard::KioskMenuProductCard(const QUrl& storeOrigin, const QString& token,
                                           QWidget* parent)
    : GlassCard(parent)
    , origin_(storeOrigin)
    , token_(token) {
    setObjectName(QStringLiteral("KioskMenuProductCard"));
    setClickable(true);
    setRadius(18);
    layout_ = new QBoxLayout(QBoxLayout::TopToBottom, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    details_ = new CardDetails(this);
    layout_->addWidget(details_, 0);
    // setOneColumn returns early when the flag already matches. Starting from the opposite value
    // makes this call run in full and set the direction and stretch for the several-column form.
    oneColumn_ = true;
    setOneColumn(false);
}

void KioskMenuProductCard::setProduct(const CatalogProduct& product, const QString& categoryName,
                                      const QString& priceLabel) {
    product_ = product;
    // The image in a box on a light ground, or the fallback alone.
    const std::optional<QString> address = imageAddressOf(product, origin_);
    // After this block exactly one of image_ and fallback_ is set. A card that goes from image to
    // image keeps its widget and changes only the source; a change between image and fallback
    // deletes one and creates the other. On the first binding both are null, and deleting null
    // does nothing.
    if (address) {
        if (!image_) {
            delete fallback_;
            fallback_ = nullptr;
            // productImage writes image_ through its last argument, so it is already set when
            // placeImageBox runs. That order matters: setOneColumn finds the box through
            // imageBox(). The fallback branch assigns fallback_ before placing it for the same
            // reason.
            QWidget* box = productImage(address, token_, origin_, &image_);
            box->setParent(this);
            box->setObjectName(QStringLiteral("KioskCardImage"));
            placeImageBox(box);
        } else {
            image_->setSource(*address, token_, origin_);
        }
        image_->setSemanticLabel(product.name);
    } else if (!fallback_) {
        delete image_;
        image_ = nullptr;
        fallback_ = new ImageFallback(this);
        fallback_->setObjectName(QStringLiteral("KioskCardImage"));
        placeImageBox(fallback_);
    }
    details_->setProduct(product, categoryName, priceLabel);
    // The card is one control: a screen reader names it by the product it shows now.
    setAccessibleName(product.name);
}

// Null until the first setProduct, which is why setOneColumn checks the box before it sizes it.
QWidget* KioskMenuProductCard::imageBox() const {
    return image_ ? static_cast<QWidget*>(image_) : fallback_;
}

void KioskMenuProductCard::placeImageBox(QWidget* box) {
    // The picture takes the room the text leaves, whatever it holds: an image and the
    // fallback ask for different sizes.
    box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    layout_->insertWidget(0, box, oneColumn_ ? 0 : 1);
    // The box takes the size of the layout it joins.
    const bool oneColumn = oneColumn_;
    // The flag is flipped only to get past the early return in setOneColumn, which then sets it
    // back to the real value and applies the sizes to the new box.
    oneColumn_ = !oneColumn;
    setOneColumn(oneColumn);
}

// The card's shape depends on its form. In several columns it is slightly taller than wide: a
// width of 230 gives 230 / 0.92 = 250. As a single column it is a flat row: a width of 520 gives
// 520 / 2.6 = 200.
int KioskMenuProductCard::heightForWidth(int width) const {
    return int(std::round(width / (oneColumn_ ? 2.6 : 0.92)));
}

void KioskMenuProductCard::setOneColumn(bool oneColumn) {
    if (oneColumn_ == oneColumn)
        return;
    oneColumn_ = oneColumn;
    QWidget* box = imageBox();
    if (oneColumn) {
        // Reading order: the image at the start of the row, the text beside it.
        layout_->setDirection(QBoxLayout::LeftToRight);
        if (box) {
            // Fixing the width sets the minimum and the maximum at once, so the branch for several
            // columns has to release both. If it left one out, the picture would stay 104 wide or
            // could not shrink after a switch.
            box->setFixedWidth(104);
            box->setMinimumHeight(0);
            box->setMaximumHeight(QWIDGETSIZE_MAX);
            layout_->setStretchFactor(box, 0);
        }
        layout_->setStretchFactor(details_, 1);
    } else {
        // The text takes the height it asks for and the picture gets all the rest. In the
        // one-column form the stretch is the other way round, and the text gets the rest.
        layout_->setDirection(QBoxLayout::TopToBottom);
        if (box) {
            box->setMinimumWidth(0);
            box->setMaximumWidth(QWIDGETSIZE_MAX);
            layout_->setStretchFactor(box, 1);
        }
        layout_->setStretchFactor(details_, 0);
    }
}

// ---------------------------------------------------------------------------------------

KioskMenuGrid::KioskMenuGrid(QWidget* parent)
    : KitListView(parent) {
    setObjectName(QStringLiteral("KioskMenuGrid"));
    setSpacing(kGap, kGap);
    // The grid takes its column count from the screen's rule. bindCard asks the grid for that
    // count to choose the form of the card.
    setColumnRule(&KioskMenuScreen::gridColumns);
}

QList<KioskMenuProductCard*> KioskMenuGrid::cards() const {
    QList<KioskMenuProductCard*> out;
    // The cast holds because the screen's card factory, given to setCards, creates nothing but
    // KioskMenuProductCard. A second kind of card would need a checked cast here.
    for (QWidget* card : KitListView::cards())
        out.append(static_cast<KioskMenuProductCard*>(card));
    return out;
}

void KioskMenuGrid::keyPressEvent(QKeyEvent* event) {
    // F5 is the keyboard's way to ask for the same reload as pulling the list. The event is
    // accepted so that it does not travel on to the parent; other keys keep the list's own
    // handling.
    if (event->key() == Qt::Key_F5) {
        event->accept();
        Q_EMIT pullRequested();
        return;
    }
    KitListView::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------

KioskImageView::KioskImageView(QWidget* context, const QString& title, const QString& address,
                               const QString& token, const QUrl& storeOrigin)
    : GlassOverlay(context, Placement::Centre) {
    setObjectName(QStringLiteral("KioskImageView"));
    setAccessibleName(title);
    setLayoutDirection(Qt::RightToLeft);
    keepTheme(this, ThemeMode::Dark);
    setCardMaxWidth(680);
    QVBoxLayout* layout = cardLayout();
    auto* header = new QHBoxLayout;
    auto* name = plainLabel(title);
    name->setObjectName(QStringLiteral("KioskImageTitle"));
    setPixelSize(name, 16, true);
    setTextColor(name, Qt::white);
    header->addWidget(name, 1);
    auto* close = new GlassIconButton(QStringLiteral("close"), QStringLiteral("إغلاق"));
    close->setObjectName(QStringLiteral("KioskImageClose"));
    connect(close, &QAbstractButton::clicked, this, &GlassOverlay::closeOverlay);
    header->addWidget(close);
    layout->addLayout(header);

    viewport_ = new QWidget;
    viewport_->setObjectName(QStringLiteral("KioskImageViewport"));
    viewport_->setFixedSize(640, 640);
    // The filter sits on both the viewport and the image, because the image covers the viewport
    // and is the first to receive the mouse. eventFilter treats the two alike.
    viewport_->installEventFilter(this);
    image_ = new LocalCachedImage(viewport_);
    image_->setObjectName(QStringLiteral("KioskImage"));
    image_->setFit(LocalCachedImage::Fit::Contain);
    image_->setPlaceholder(new ImageFallback);
    image_->setSemanticLabel(title);
    image_->setSource(address, token, storeOrigin);
    image_->installEventFilter(this);
    layout->addWidget(viewport_, 0, Qt::AlignHCenter);
    // Rounded corners for the picture area.
    QPainterPath path;
    // The mask is cut for 640 by 640 and does not follow the widget, so these numbers must change
    // together with setFixedSize above.
    path.addRoundedRect(QRectF(0, 0, 640, 640), 16, 16);
    viewport_->setMask(QRegion(path.toFillPolygon().toPolygon()));
    // The image is in no layout. Its position and size come from placeImage alone, so it needs
    // this first call even at zoom 1.
    placeImage();
}

// Keeps the zoom between 1 and kMaxZoom. The exact comparison with 1.0 works because clamp returns
// the bound itself for anything at or below it, so zooming fully out centres the picture again.
void KioskImageView::setZoom(qreal zoom) {
    zoom_ = std::clamp(zoom, 1.0, kMaxZoom);
    if (zoom_ == 1.0)
        pan_ = {};
    placeImage();
}

void KioskImageView::placeImage() {
    const QSize box = viewport_->size();
    // At zoom 2 the image is 1280 wide in a box of 640, so the pan may reach 320 to either side.
    // The left edge then lies between -640 and 0, and the box stays covered. At zoom 1 both limits
    // are 0 and the pan is forced to the centre.
    const QSizeF scaled(box.width() * zoom_, box.height() * zoom_);
    // The image never leaves a gap at the edges of the box.
    const qreal maxX = (scaled.width() - box.width()) / 2;
    const qreal maxY = (scaled.height() - box.height()) / 2;
    pan_.setX(std::clamp(pan_.x(), -maxX, maxX));
    pan_.setY(std::clamp(pan_.y(), -maxY, maxY));
    const QPointF topLeft((box.width() - scaled.width()) / 2 + pan_.x(),
                          (box.height() - scaled.height()) / 2 + pan_.y());
    image_->setGeometry(QRectF(topLeft, scaled).toRect());
}

void KioskImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 230)); // 90 % black
}

// Turns wheel and mouse events on the picture into zoom, pan and tap. Returning true ends the
// event here; events that are not handled, such as a move without a pressed left button, go on to
// the overlay's own filter.
bool KioskImageView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewport_ || watched == image_) {
        switch (event->type()) {
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            // A usual wheel notch reports 120. One notch up multiplies the zoom by 1.25, one notch
            // down by 0.8, so the two cancel out. Finer devices send less than 120 and get a
            // fraction of a step.
            const qreal steps = wheel->angleDelta().y() / 120.0;
            setZoom(zoom_ * std::pow(1.25, steps));
            return true;
        }
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Any other button clears the flag, so its moves and its release are neither a drag
            // nor a tap.
            pressed_ = mouse->button() == Qt::LeftButton;
            dragged_ = false;
            pressAt_ = mouse->globalPosition().toPoint();
            panAtPress_ = pan_;
            return true;
        }
        case QEvent::MouseMove: {
            if (!pressed_)
                break;
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Measured in global coordinates, because the image moves under the pointer during a
            // drag and positions relative to it would shift along with it.
            const QPoint moved = mouse->globalPosition().toPoint() - pressAt_;
            // A small tremble still counts as a tap: a move of (3, 1) adds up to 4 and is ignored,
            // (3, 2) adds up to 5 and starts a drag. Once set, the flag stays until the next
            // press, so returning to the start point does not make it a tap again.
            if (moved.manhattanLength() > 4)
                dragged_ = true;
            if (dragged_) {
                // Computed from the pan at the press plus the whole distance, not step by step, so
                // the limits applied in placeImage do not build up an error during the drag.
                pan_ = panAtPress_ + QPointF(moved);
                placeImage();
            }
            return true;
        }
        case QEvent::MouseButtonRelease: {
            if (!pressed_)
                break;
            pressed_ = false;
            // A tap closes the view; a drag only moves the picture.
            if (!dragged_)
                closeOverlay();
            return true;
        }
        default:
            break;
        }
    }
    return GlassOverlay::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

KioskProductSheet::KioskProductSheet(QWidget* context, const CatalogProduct& product,
                                     const QString& categoryName, const QString& priceLabel,
                                     const QUrl& storeOrigin, const QString& token)
    : GlassOverlay(context, Placement::Bottom)
    , product_(product)
    , priceLabel_(priceLabel)
    , origin_(storeOrigin)
    , token_(token)
    , address_(imageAddressOf(product, storeOrigin)) {
    setObjectName(QStringLiteral("KioskProductSheet"));
    setAccessibleName(product.name);
    setLayoutDirection(Qt::RightToLeft);
    keepTheme(this, ThemeMode::Dark);
    setCardMaxWidth(540);
    if (!product.variants.isEmpty())
        rememberedVariant_ = product.variants.first().id;

    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* top = new QHBoxLayout;
    auto* handle = new QWidget;
    handle->setObjectName(QStringLiteral("KioskSheetHandle"));
    handle->setFixedSize(44, 5);
    handle->setStyleSheet(QStringLiteral("background: rgba(255,255,255,70); border-radius: 2px;"));
    auto* close = new GlassIconButton(QStringLiteral("close"), QStringLiteral("إغلاق"));
    close->setObjectName(QStringLiteral("KioskSheetCloseIcon"));
    close->setDiameter(34);
    connect(close, &QAbstractButton::clicked, this, &GlassOverlay::closeOverlay);
    top->addStretch(1);
    top->addWidget(handle, 0, Qt::AlignVCenter);
    top->addStretch(1);
    top->addWidget(close);
    layout->addLayout(top);

    auto* head = new QHBoxLayout;
    head->setSpacing(14);
    LocalCachedImage* image = nullptr;
    QWidget* picture = productImage(address_, token, storeOrigin, &image);
    auto* imageBox = new GlassCard;
    imageBox->setObjectName(QStringLiteral("KioskSheetImage"));
    imageBox->setFixedSize(108, 108);
    imageBox->setRadius(16);
    imageBox->setPadding(0);
    imageBox->contentLayout()->setContentsMargins(0, 0, 0, 0);
    imageBox->contentLayout()->addWidget(picture);
    // Only a product with a usable address gets the click and the magnifier. With the fallback
    // there is nothing to enlarge.
    if (address_) {
        imageBox->setClickable(true);
        auto* enlarge = new KitIconView(QStringLiteral("zoom_in"), 16, imageBox);
        enlarge->setColor(Qt::white);
        enlarge->setBox(24, QColor(0, 0, 0, 140), -1);
        enlarge->setObjectName(QStringLiteral("KioskSheetEnlarge"));
        // The lower left corner, whatever the reading direction.
        enlarge->setGeometry(4, 108 - 28, 24, 24);
        // The mark lies over the picture without a layout, so it has to be on top of its siblings
        // to be seen.
        enlarge->raise();
        connect(imageBox, &GlassCard::clicked, this, &KioskProductSheet::openImage);
        imageBox->setAccessibleName(product.name);
    }
    imageBox_ = imageBox;
    head->addWidget(imageBox, 0, Qt::AlignTop);

    auto* side = new QVBoxLayout;
    side->setSpacing(6);
    if (!categoryName.isEmpty()) {
        auto* category = tagLabel(categoryName, QColor::fromRgba(KitColors::brandOrange));
        category->setObjectName(QStringLiteral("KioskSheetCategory"));
        side->addWidget(category, 0, Qt::AlignLeading);
    }
    auto* name = plainLabel(product.name);
    name->setObjectName(QStringLiteral("KioskSheetName"));
    name->setWordWrap(true);
    setPixelSize(name, 18, true);
    setTextColor(name, Qt::white);
    side->addWidget(name);
    // Left empty here; refresh fills in the price once the variant rows exist.
    priceBox_ = plainLabel(QString());
    priceBox_->setObjectName(QStringLiteral("KioskSheetPrice"));
    priceBox_->setStyleSheet(QStringLiteral("QLabel { background: rgba(254,137,3,40); color: "
                                            "#FE8903; border-radius: 10px; padding: 6px 12px; }"));
    setPixelSize(priceBox_, 16, true);
    side->addWidget(priceBox_, 0, Qt::AlignLeading);
    side->addStretch(1);
    head->addLayout(side, 1);
    layout->addLayout(head);

    const QString description = trimmedDescription(product);
    if (!description.isEmpty()) {
        auto* box = new GlassCard(nullptr, GlassSurface::Regular);
        box->setObjectName(QStringLiteral("KioskSheetDescriptionBox"));
        box->setPadding(12);
        auto* text = plainLabel(description);
        text->setObjectName(QStringLiteral("KioskSheetDescription"));
        text->setWordWrap(true);
        setTextColor(text, QColor(255, 255, 255, 210));
        box->contentLayout()->addWidget(text);
        layout->addWidget(box);
    }

    if (!product.variants.isEmpty()) {
        auto* heading = new QHBoxLayout;
        auto* title = plainLabel(QStringLiteral("الأحجام والخيارات المتوفرة"));
        title->setObjectName(QStringLiteral("KioskSheetVariantsTitle"));
        setPixelSize(title, 14, true);
        setTextColor(title, Qt::white);
        heading->addWidget(title, 1);
        auto* count = plainLabel(optionsCount(product.variants.size()));
        count->setObjectName(QStringLiteral("KioskSheetVariantsCount"));
        setTextColor(count, dimWhite());
        heading->addWidget(count);
        layout->addLayout(heading);
        // The row index ties three lists together: product_.variants, variantRows_ and marks_ must
        // keep the same order and length, since selectVariant and refresh use one index for all of
        // them.
        for (int i = 0; i < product.variants.size(); ++i) {
            const CatalogVariant& variant = product.variants[i];
            auto* row = new GlassCard;
            row->setObjectName(QStringLiteral("KioskSheetVariant"));
            row->setClickable(true);
            row->setPadding(10);
            auto* line = new QHBoxLayout;
            auto* mark = new RadioMark;
            line->addWidget(mark);
            auto* variantName = plainLabel(variant.name);
            setTextColor(variantName, Qt::white);
            line->addWidget(variantName, 1);
            auto* price = plainLabel(KioskMenuScreen::formatPrice(variant.price));
            price->setObjectName(QStringLiteral("KioskSheetVariantPrice"));
            setTextColor(price, QColor::fromRgba(KitColors::brandOrange));
            line->addWidget(price);
            row->contentLayout()->addLayout(line);
            // Captures the index and not the variant, which is a reference local to this loop and
            // gone by the time of a click.
            connect(row, &GlassCard::clicked, this, [this, i] { selectVariant(i); });
            variantRows_.append(row);
            marks_.append(mark);
            layout->addWidget(row);
        }
    }

    auto* done = new KitButton(QStringLiteral("إغلاق"), ButtonVariant::Tonal);
    done->setObjectName(QStringLiteral("KioskSheetClose"));
    connect(done, &QAbstractButton::clicked, this, &GlassOverlay::closeOverlay);
    layout->addWidget(done);

    auto* scroll = new SheetScroll;
    // Frame, scroll area and viewport are all made transparent, so the glass card behind the
    // content stays visible.
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->setWidget(content);
    cardLayout()->addWidget(scroll);
    // Has to come last: it writes to priceBox_ and to the marks collected above.
    refresh();
}

// The selection is kept as a variant id, not as a row. If no variant has the remembered id, the
// first one counts as selected, so a product with variants always has a selection and one without
// never does.
std::optional<CatalogVariant> KioskProductSheet::selectedVariant() const {
    if (product_.variants.isEmpty())
        return std::nullopt;
    for (const CatalogVariant& variant : product_.variants)
        if (rememberedVariant_ && variant.id == *rememberedVariant_)
            return variant;
    return product_.variants.first();
}

// Changes only the remembered id and leaves price and marks to refresh. An index outside the list
// changes nothing.
void KioskProductSheet::selectVariant(int index) {
    if (index < 0 || index >= product_.variants.size())
        return;
    rememberedVariant_ = product_.variants[index].id;
    refresh();
}

bool KioskProductSheet::isRowMarked(int index) const {
    if (index < 0 || index >= marks_.size())
        return false;
    // RadioMark is local to this source file, so the list holds its marks under a more general
    // type. The cast is valid because the constructor appends nothing but RadioMark widgets.
    return static_cast<RadioMark*>(marks_[index])->isMarked();
}

void KioskProductSheet::refresh() {
    const std::optional<CatalogVariant> selected = selectedVariant();
    // With variants the box shows the exact price of the selected one. Without them it shows the
    // label handed in by the screen.
    priceBox_->setText(selected ? KioskMenuScreen::formatPrice(selected->price) : priceLabel_);
    // The first row whose variant is the selected one carries the mark.
    int markedRow = -1;
    if (selected)
        for (int i = 0; i < product_.variants.size() && markedRow < 0; ++i)
            if (product_.variants[i].id == selected->id)
                markedRow = i;
    for (int i = 0; i < marks_.size(); ++i)
        static_cast<RadioMark*>(marks_[i])->setMarked(i == markedRow);
}

void KioskProductSheet::openImage() {
    // Does nothing without an address, and the check of imageView_ keeps a second click from
    // opening another view over the first.
    if (!address_ || imageView_)
        return;
    imageView_ =
        new KioskImageView(context() ? context() : this, product_.name, *address_, token_, origin_);
    imageView_->open();
}

// ---------------------------------------------------------------------------------------

struct KioskMenuScreen::LoadInputs {
    // Everything a load needs, gathered when it starts. runLoad reads from here and not from the
    // screen, which may be closed while it waits.
    MobileSession session;
    std::shared_ptr<Preferences> preferences;
    QUrl origin;
    CatalogApi::Limits limits;
    // The same promise as the screen's load_. Sharing it lets runLoad answer those who wait even
    // after the screen is gone.
    std::shared_ptr<OneShotPromise<bool>> done;
};

KioskMenuScreen::KioskMenuScreen(MobileSession session, std::shared_ptr<Preferences> preferences,
                                 bool canManageMenu, QWidget* parent)
    : QWidget(parent)
    , session_(std::move(session))
    , preferences_(std::move(preferences))
    , canManageMenu_(canManageMenu) {
    setObjectName(QStringLiteral("KioskMenuScreen"));
    // Arabic only, right to left and in the dark glass look, whatever the application's
    // language and appearance.
    setLayoutDirection(Qt::RightToLeft);
    keepTheme(this, ThemeMode::Dark);

    const ScreenFrame frame = addScreenFrame(this);
    GlassTopBar* bar = frame.bar;
    bar->setBackToolTip(QStringLiteral("العودة لمحطة الحضور"));
    bar->backButton()->setObjectName(QStringLiteral("KioskMenuBack"));
    bar->setTitle(QString());
    auto* heading = new QWidget;
    auto* headingLayout = new QVBoxLayout(heading);
    headingLayout->setContentsMargins(4, 0, 4, 0);
    headingLayout->setSpacing(0);
    title_ = plainLabel(QString());
    title_->setObjectName(QStringLiteral("KioskMenuTitle"));
    setPixelSize(title_, 17, true);
    setTextColor(title_, Qt::white);
    subtitle_ = plainLabel(QString());
    subtitle_->setObjectName(QStringLiteral("KioskMenuSubtitle"));
    setPixelSize(subtitle_, 12);
    headingLayout->addWidget(title_);
    headingLayout->addWidget(subtitle_);
    bar->setLeading(heading);

    // The button exists only for accounts that may manage the menu. openAdministration checks the
    // same flag again, as it can be called without the button.
    if (canManageMenu_) {
        manage_ = new GlassIconButton(QStringLiteral("edit"), QStringLiteral("إدارة المنيو"));
        manage_->setObjectName(QStringLiteral("KioskMenuManage"));
        connect(manage_, &QAbstractButton::clicked, this, &KioskMenuScreen::openAdministration);
        bar->addAction(manage_);
    }
    refresh_ = new GlassIconButton(QStringLiteral("refresh"), QStringLiteral("تحديث المنيو"));
    refresh_->setObjectName(QStringLiteral("KioskMenuRefresh"));
    // The ring is a child of the button and in no layout; render places it in the middle and shows
    // it in place of the icon.
    refreshRing_ = new ProgressRing(18, refresh_);
    refreshRing_->setObjectName(QStringLiteral("KioskMenuRefreshRing"));
    refreshRing_->setStrokeWidth(2);
    connect(refresh_, &QAbstractButton::clicked, this,
            [this] { fireAndForget(loadMenu(), "KioskMenu", "load"); });
    bar->addAction(refresh_);

    body_ = new QStackedWidget;
    body_->setObjectName(QStringLiteral("KioskMenuBody"));
    // The grid takes the page's whole height and scrolls in itself.
    QSizePolicy bodyPolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    bodyPolicy.setVerticalStretch(1);
    body_->setSizePolicy(bodyPolicy);

    // Loading, no catalog yet.
    loadingPage_ = new QWidget;
    {
        auto* layout = new QVBoxLayout(loadingPage_);
        layout->addStretch(1);
        auto* ring = new ProgressRing(36);
        layout->addWidget(ring, 0, Qt::AlignHCenter);
        auto* text = plainLabel(QStringLiteral("جاري تحميل المنيو..."));
        text->setObjectName(QStringLiteral("KioskMenuLoadingText"));
        text->setAlignment(Qt::AlignCenter);
        setTextColor(text, dimWhite());
        layout->addWidget(text);
        layout->addStretch(1);
    }
    body_->addWidget(loadingPage_);

    // No catalog, not loading.
    emptyPage_ = new QWidget;
    {
        emptyText_ = plainLabel(QString());
        emptyText_->setObjectName(QStringLiteral("KioskMenuEmptyText"));
        QVBoxLayout* layout =
            messagePage(emptyPage_, QStringLiteral("restaurant_menu"), 64, 120, emptyText_);
        auto* retry = new KitButton(QStringLiteral("إعادة المحاولة"), ButtonVariant::Filled,
                                    QStringLiteral("refresh"));
        retry->setObjectName(QStringLiteral("KioskMenuRetry"));
        connect(retry, &QAbstractButton::clicked, this,
                [this] { fireAndForget(loadMenu(), "KioskMenu", "load"); });
        retry_ = retry;
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch(1);
    }
    body_->addWidget(emptyPage_);

    // The menu.
    contentPage_ = new QWidget;
    {
        auto* layout = new QVBoxLayout(contentPage_);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        searchField_ = new KitTextField;
        searchField_->setObjectName(QStringLiteral("KioskMenuSearch"));
        searchField_->setHint(QStringLiteral("ابحث عن صنف، وجبة، أو مشروب..."));
        searchField_->setLeadingIcon(QStringLiteral("search"));
        // Qt's own clear button shows only while there is text, and empties the field.
        searchField_->lineEdit()->setClearButtonEnabled(true);
        // Keeps the text as typed, for the "no match" line. Trimming and lower case are applied in
        // matches.
        connect(searchField_, &KitTextField::textChanged, this, [this](const QString& text) {
            search_ = text;
            refilter();
        });
        layout->addWidget(searchField_);

        chipRow_ = new QWidget;
        chipLayout_ = new QHBoxLayout(chipRow_);
        chipLayout_->setContentsMargins(0, 0, 0, 0);
        chipLayout_->setSpacing(8);
        QScrollArea* chipScroll = sidewaysRow(chipRow_, nullptr, 48);
        chipScroll->setObjectName(QStringLiteral("KioskMenuChipScroll"));
        chipScroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        // The exclusive group keeps at most one chip checked. refilter asks it for the checked
        // chip to name the grid.
        chipGroup_ = new QButtonGroup(this);
        chipGroup_->setExclusive(true);
        layout->addWidget(chipScroll);

        results_ = new QStackedWidget;
        auto* gridPage = new QWidget;
        gridPage_ = gridPage;
        auto* gridLayout = new QVBoxLayout(gridPage);
        gridLayout->setContentsMargins(0, 0, 0, 0);
        gridLayout->setSpacing(6);
        pullRing_ = new ProgressRing(24);
        pullRing_->setObjectName(QStringLiteral("KioskMenuPullIndicator"));
        pullRing_->hide();
        gridLayout->addWidget(pullRing_, 0, Qt::AlignHCenter);
        grid_ = new KioskMenuGrid;
        grid_->setFocusPolicy(Qt::StrongFocus);
        // Records pass through two models: rows_ holds every product in catalog order, and shown_
        // lets through those that matches accepts. The predicate receives rows of rows_, while the
        // grid and its cards count in rows of shown_.
        rows_ = new KitRecordModel<Row>([](const Row& row) { return row.key; }, this);
        shown_ = new KitFilterModel(this);
        shown_->setSourceModel(rows_);
        shown_->setPredicate([this](int row) { return matches(row); });
        grid_->setCards(
            [this](QWidget* parent) {
                auto* card = new KioskMenuProductCard(storeOrigin(), session_.token, parent);
                connect(card, &GlassCard::clicked, this, [this, card] {
                    // The row is looked up at the click, not when the card is made, because a card
                    // is bound to other products as the list changes. The filtered row is then
                    // mapped to the source row; using it directly would open the wrong product
                    // under a filter. A negative row means the card stands for none, and the click
                    // is dropped.
                    const int row = grid_->rowOfCard(card);
                    if (row >= 0)
                        openDetails(rows_->at(kitSourceRow(shown_->index(row, 0))).product);
                });
                return card;
            },
            [this](QWidget* card, const QModelIndex& index) {
                bindCard(static_cast<KioskMenuProductCard*>(card), index);
            });
        grid_->setModel(shown_);
        connect(grid_, &KioskMenuGrid::pullRequested, this, &KioskMenuScreen::pull);
        gridLayout->addWidget(grid_, 1);
        results_->addWidget(gridPage);

        noMatchPage_ = new QWidget;
        noMatch_ = plainLabel(QString());
        noMatch_->setObjectName(QStringLiteral("KioskMenuNoMatch"));
        messagePage(noMatchPage_, QStringLiteral("search"), 48, 110, noMatch_)->addStretch(1);
        results_->addWidget(noMatchPage_);
        layout->addWidget(results_, 1);
    }
    body_->addWidget(contentPage_);

    GlassPage::BodyOptions options;
    options.scrollable = false;
    frame.page->setBody(body_, options);
    // Comes last because it touches nearly every widget built above.
    render();
}

KioskMenuScreen::~KioskMenuScreen() = default;

QString KioskMenuScreen::offlineFailureText() {
    return QStringLiteral("تعذّر تحميل المنيو. تأكد من الاتصال بالإنترنت أو صلاحيات الحساب.");
}

// The session's own origin comes first, and the application's setting serves only sessions without
// one.
QUrl KioskMenuScreen::storeOrigin() const {
    return session_.origin.value_or(appSettings().serviceOrigin);
}

void KioskMenuScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts a load; showing the page again later does not. startLoad sets the
    // flag too, so a load requested before the first show is not followed by a second one.
    if (!started_) {
        started_ = true;
        fireAndForget(loadMenu(), "KioskMenu", "load");
    }
}

QCoro::Task<> KioskMenuScreen::loadMenu() {
    // A load asked for while one runs joins it: two loads racing would let a slower, older
    // answer replace a newer catalog, save an older copy over it or mark the menu offline.
    if (!load_)
        startLoad();
    // The future is copied into the coroutine before the wait. endLoad resets load_ and the screen
    // may even be destroyed meanwhile, so the wait must not go through the member.
    const QFuture<bool> done = load_->future();
    co_await done; // nothing of the screen is touched after this
}

void KioskMenuScreen::pull() {
    // render shows the pull ring only while a load exists. If one is already running, the ring
    // appears at once and loadMenu joins that load; otherwise it appears with the render inside
    // startLoad.
    pulling_ = true;
    render();
    fireAndForget(loadMenu(), "KioskMenu", "load");
}

void KioskMenuScreen::startLoad() {
    // Set before render, which reads load_ for the pull ring, and before runLoad starts, so that a
    // request arriving from now on joins this load.
    load_ = std::make_shared<OneShotPromise<bool>>();
    started_ = true;
    loading_ = true;
    // An earlier failure text is dropped at the start, so a retry shows the loading page and not
    // the old message.
    error_.reset();
    render();
    auto inputs = std::make_shared<LoadInputs>();
    inputs->session = session_;
    inputs->preferences = preferences_;
    inputs->origin = storeOrigin();
    inputs->limits = limits_;
    inputs->done = load_;
    // The QPointer turns null when the screen is destroyed. That is how runLoad learns that there
    // is nobody left to show a result to.
    fireAndForget(runLoad(QPointer<KioskMenuScreen>(this), std::move(inputs)), "KioskMenu", "load");
}

QCoro::Task<> KioskMenuScreen::runLoad(QPointer<KioskMenuScreen> self,
                                       std::shared_ptr<LoadInputs> in) {
    // Runs on after the screen has closed: its save and prewarm still happen, and nothing
    // more is shown.
    const SharedPrefsCatalogStore store(in->preferences);
    try {
        // Without a store id 0 is passed, and the store then gives the catalog saved last.
        const std::optional<OfflineCatalogData> saved =
            co_await store.loadCatalog(in->session.cafeId.value_or(0));
        // The pointer is tested after the wait and not before it, because the screen may have
        // closed in between. The same holds for the test near the end.
        if (saved && self) {
            self->showCatalog(*saved);
            // With a saved menu on screen the page no longer counts as loading, and the refresh
            // button is free again. The download still runs and load_ stays set, so a click now
            // joins it.
            self->loading_ = false;
            self->render();
        }
    } catch (const std::exception&) {
        // Nothing saved that could be read: the download decides.
    }

    std::optional<OfflineCatalogData> downloaded;
    // Kept apart from `downloaded` because endLoad treats a failure differently from an end
    // without a catalog, which leaves the offline mark and the error text as they are.
    bool failed = false;
    try {
        const CatalogApi api(in->origin, in->limits);
        downloaded = co_await api.downloadCatalog(in->session.token);
    } catch (const std::exception&) {
        failed = true;
    }

    if (downloaded) {
        // A failed save keeps the fresh catalog on screen: the menu is online.
        try {
            co_await store.saveCatalog(*downloaded);
        } catch (const std::exception& error) {
            qDebug().noquote() << QStringLiteral("[KioskMenu] save error: ") +
                                      QString::fromUtf8(error.what());
        }
        // Started without waiting, so the fresh menu appears at once and the images fill the cache
        // in the background.
        fireAndForget(
            SharedPrefsCatalogStore::prewarmImages(*downloaded, in->origin, in->session.token),
            "KioskMenu", "prewarm");
    }
    if (self) {
        if (downloaded)
            self->showCatalog(*downloaded);
        self->endLoad(downloaded.has_value(), failed);
    }
    // Settled last, after endLoad has cleared load_: a waiter that asks for another load then
    // starts a new one and does not join this finished one. It stands outside the check of `self`,
    // so waiters are released even when the screen is gone.
    in->done->settle(true);
}

// A download clears the offline mark. A failure marks the menu offline if a catalog is on screen,
// and otherwise sets the error text for the empty page. In both cases the load is over, and the
// busy flags are cleared before render reads them.
void KioskMenuScreen::endLoad(bool downloaded, bool failed) {
    if (downloaded) {
        offline_ = false;
    } else if (failed) {
        offline_ = catalog_.has_value();
        if (!catalog_)
            error_ = offlineFailureText();
    }
    loading_ = false;
    pulling_ = false;
    // Cleared before the signal, so a slot that calls loadMenu in answer to it begins a fresh
    // load.
    load_.reset();
    render();
    Q_EMIT loadFinished();
}

void KioskMenuScreen::showCatalog(const OfflineCatalogData& catalog) {
    // Stored before the records are replaced, since cards bound again during that step read the
    // category names from catalog_.
    catalog_ = catalog;
    // Each record carries the name and description in lower case, so that matches need not convert
    // every product on each keystroke. The key is the product's position in the catalog, not its
    // id.
    QVector<Row> rows;
    rows.reserve(catalog.items.size());
    for (const CatalogProduct& product : catalog.items)
        rows.append({product, int(rows.size()), product.name.toLower(),
                     product.description.value_or(QString()).toLower()});
    // The same number of products (the saved catalog, then the downloaded one) binds the
    // cards on screen again in place.
    rows_->setRecords(std::move(rows));
    // The chips come before the filter, because refilter reads the checked chip for the grid's
    // name and would otherwise find one from the old catalog.
    rebuildChips();
    refilter();
}

QString KioskMenuScreen::categoryName(qint64 categoryId) const {
    if (!catalog_)
        return {};
    QString name;
    // A later category with the same id replaces the name.
    for (const CatalogCategory& category : catalog_->categories)
        if (category.id == categoryId)
            name = category.name;
    return name;
}

// A product must pass both tests: the chosen category, if there is one, and the search text, found
// in either the name or the description.
bool KioskMenuScreen::matches(int row) const {
    const Row& candidate = rows_->at(row);
    if (category_ && candidate.product.categoryId != *category_)
        return false;
    // Spaces around the text and its case do not matter: " Tea " is searched as "tea" and finds
    // "Green Tea", stored as "green tea". An empty or blank search lets everything through.
    const QString key = search_.trimmed().toLower();
    return key.isEmpty() || candidate.name.contains(key) || candidate.description.contains(key);
}

// Returns the products in the order the grid shows them, mapping each filtered row to its source
// record.
QList<CatalogProduct> KioskMenuScreen::filteredProducts() const {
    QList<CatalogProduct> products;
    const int count = shown_->rowCount();
    products.reserve(count);
    for (int row = 0; row < count; ++row)
        products.append(rows_->at(kitSourceRow(shown_->index(row, 0))).product);
    return products;
}

void KioskMenuScreen::selectCategory(std::optional<qint64> categoryId) {
    category_ = categoryId;
    // Rebuilding moves the check mark to the chip of the new category. A click on a chip needs no
    // rebuild, since the button group has already moved the mark.
    rebuildChips();
    refilter();
}

QList<QAbstractButton*> KioskMenuScreen::chips() const {
    return chipGroup_->buttons();
}

QList<KioskMenuProductCard*> KioskMenuScreen::cards() const {
    return grid_->cards();
}

void KioskMenuScreen::bindCard(KioskMenuProductCard* card, const QModelIndex& index) const {
    const CatalogProduct& product = rows_->at(kitSourceRow(index)).product;
    // The form is set before the product, so that an image box created by setProduct is placed for
    // the current number of columns.
    card->setOneColumn(grid_->columnCount() == 1);
    card->setProduct(product, categoryName(product.categoryId), priceLabel(product));
}

void KioskMenuScreen::rebuildChips() {
    for (QAbstractButton* chip : chipGroup_->buttons()) {
        // deleteLater leaves the old chip alive until the event loop runs again. It is taken out
        // of the group and hidden at once, or chips() would still list it and it could stay
        // visible beside its replacement.
        chipGroup_->removeButton(chip);
        chip->hide();
        chip->deleteLater();
    }
    // The layout gives up ownership with takeAt, so the items must be deleted here. This removes
    // only the items, including the closing stretch of the last build; the chips themselves were
    // handed to deleteLater above.
    while (QLayoutItem* item = chipLayout_->takeAt(0))
        delete item;
    if (!catalog_)
        return;
    auto addChip = [this](const QString& name, qsizetype count, std::optional<qint64> id) {
        // Both values go into one arg call, which replaces the markers in a single pass. With two
        // chained calls, a category name containing "%2" would be replaced by the count.
        auto* chip = new ChoiceChip(QStringLiteral("%1 (%2)").arg(
            isolatedRun(name, Qt::RightToLeft), ltr(QString::number(count))));
        chip->setObjectName(QStringLiteral("KioskMenuChip"));
        chip->setProperty("count", qlonglong(count));
        // The chip for all products has no category id and stores an invalid QVariant, which stays
        // distinct from a category with id 0.
        chip->setProperty("categoryId", id ? QVariant(qlonglong(*id)) : QVariant());
        // The chip for all products has an empty id and is checked exactly when no category is
        // chosen, since two empty optionals compare equal.
        chip->setChecked(id == category_);
        chipGroup_->addButton(chip);
        chipLayout_->addWidget(chip);
        connect(chip, &QAbstractButton::clicked, this, [this, id] {
            // Clicking the chip that is already checked still emits clicked, and this test avoids
            // filtering again for nothing.
            if (category_ != id) {
                category_ = id;
                refilter();
            }
        });
    };
    addChip(QStringLiteral("الكل"), catalog_->items.size(), std::nullopt);
    for (const CatalogCategory& category : catalog_->categories) {
        // Counts over the whole catalog, so the number on a chip does not change while the user
        // searches.
        const auto count = std::count_if(
            catalog_->items.begin(), catalog_->items.end(),
            [&](const CatalogProduct& product) { return product.categoryId == category.id; });
        addChip(category.name, count, category.id);
    }
    chipLayout_->addStretch(1);
}

void KioskMenuScreen::refilter() {
    // Must run first, because the row count read below decides between the grid and the "no match"
    // page.
    shown_->refilter();
    noMatch_->setText(QStringLiteral("لا توجد أصناف مطابقة لـ \"") +
                      isolatedRun(search_, Qt::RightToLeft) + QStringLiteral("\""));
    results_->setCurrentWidget(shown_->rowCount() == 0 ? noMatchPage_ : gridPage_);
    // The grid is named by the chosen category's chip, which says what it shows.
    if (const QAbstractButton* chosen = chipGroup_->checkedButton())
        grid_->setAccessibleName(chosen->text());
}

// Derives title, subtitle, buttons and visible page from the fields alone, so it can be called at
// any time and as often as needed. Code that changes one of those fields has to call it
// afterwards.
void KioskMenuScreen::render() {
    title_->setText(catalog_ && catalog_->cafeName ? *catalog_->cafeName
                                                   : QStringLiteral("المنيو الرقمي"));
    if (catalog_) {
        QString line = ltr(QString::number(catalog_->categories.size())) +
                       QStringLiteral(" أقسام • ") + ltr(QString::number(catalog_->items.size())) +
                       QStringLiteral(" صنف");
        if (offline_)
            line += QStringLiteral(" (أوفلاين)");
        subtitle_->setText(line);
        setTextColor(subtitle_, offline_ ? QColor::fromRgba(kAmber) : dimWhite());
        subtitle_->show();
    } else {
        subtitle_->clear();
        subtitle_->hide();
    }

    refresh_->setEnabled(!loading_);
    // The icon is removed during a load to make room for the ring, which lies over the same spot.
    refresh_->setIconName(loading_ ? QString() : QStringLiteral("refresh"));
    // Worked out again on each call, since the ring has no layout to centre it in the button. 18
    // is the diameter it was created with.
    refreshRing_->setGeometry((refresh_->width() - 18) / 2, (refresh_->height() - 18) / 2, 18, 18);
    refreshRing_->setVisible(loading_);
    pullRing_->setVisible(pulling_ && load_);

    // A catalog comes before everything else, so a refresh or a failure leaves the menu on screen.
    // Without one, a running load shows the loading page, and only then comes the empty page with
    // the error or the plain "nothing available" text.
    if (catalog_)
        body_->setCurrentWidget(contentPage_);
    else if (loading_)
        body_->setCurrentWidget(loadingPage_);
    else {
        emptyText_->setText(error_.value_or(QStringLiteral("لا توجد أصناف متاحة حالياً")));
        body_->setCurrentWidget(emptyPage_);
    }
}

QPointer<KioskProductSheet> KioskMenuScreen::openDetails(const CatalogProduct& product) {
    // Closes the sheet that is still open, so two sheets never stay open over each other.
    if (sheet_)
        sheet_->closeOverlay();
    sheet_ = new KioskProductSheet(this, product, categoryName(product.categoryId),
                                   priceLabel(product), storeOrigin(), session_.token);
    sheet_->open();
    return sheet_;
}

namespace {

// The administration page: a plain, very dark page that owns its client and its view.
class KioskMenuAdminPage : public QWidget {
public:
    KioskMenuAdminPage(const QUrl& origin, const MobileSession& session)
        : api_(origin, session) {
        setObjectName(QStringLiteral("KioskMenuAdminPage"));
        setLayoutDirection(Qt::RightToLeft);
        keepTheme(this, ThemeMode::Dark);
        // A plain QWidget does not paint its own ground. This flag makes it fill itself with the
        // window colour set on the palette just below.
        setAutoFillBackground(true);
        QPalette ground = palette();
        ground.setColor(QPalette::Window, QColor::fromRgba(0xFF090A0F));
        setPalette(ground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new GlassTopBar(QStringLiteral("إدارة المنيو"));
        bar->setBackVisible(true);
        connect(bar, &GlassTopBar::backRequested, this, [this] {
            // Looked up at the click and not in the constructor, because the page is built before
            // it is pushed and has no navigator around it at that point.
            if (PageNavigator* navigator = PageNavigator::of(this))
                navigator->maybePop();
        });
        layout->addWidget(bar);
        layout->addWidget(new MenuAdminView(&api_), 1);
    }

private:
    MenuAdminApi api_;
};

} // namespace

void KioskMenuScreen::openAdministration() {
    // Stands here as well as at the button, so a direct call cannot open the page without the
    // right. Outside a navigator the call does nothing.
    if (!canManageMenu_)
        return;
    if (PageNavigator* navigator = PageNavigator::of(this))
        navigator->push(new KioskMenuAdminPage(storeOrigin(), session_));
}

// ---------------------------------------------------------------------------------------

QString KioskMenuScreen::formatPrice(double price) {
    // Halves away from zero. The rounded value is formatted as a real: a price past the
    // 64-bit range must not go through an integer conversion.
    const double rounded = std::round(price);
    // A price within 0.001 of a whole number is shown without decimals, others with two: 1500
    // gives "1500", 2.9995 gives "3" and 1234.5 gives "1234.50".
    QString number = std::fabs(price - rounded) < 0.001 ? QString::number(rounded, 'f', 0)
                                                        : QString::number(price, 'f', 2);
    QString sign;
    if (number.startsWith(QLatin1Char('-'))) {
        // The sign is taken off before grouping, so it is not counted as a digit. It is put back
        // only if something other than zeros and the point remains: "-0.00" leaves "0.00", with 3
        // zeros and 1 point making up all 4 characters, and stays without a sign.
        number.remove(0, 1);
        // Minus zero shows as plain zero.
        if (number.count(QLatin1Char('0')) + number.count(QLatin1Char('.')) != number.size())
            sign = QStringLiteral("-");
    }
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? number : number.left(point);
    const QString decimals = point < 0 ? QString() : number.mid(point);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        // Puts a comma wherever the number of digits still to come is a multiple of three. For
        // "1234567" that is before the 2 with six left and before the 5 with three left, giving
        // "1,234,567". The test for i > 0 keeps "123" from starting with a comma.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += whole[i];
    }
    // The sign stays in front of the digits next to the Arabic currency.
    return ltr(sign + grouped + decimals) + kCurrency;
}

// With variants the product's own price is ignored. Variants at 3000 and 2000 give the "from" form
// with 2,000, while variants that all cost the same give that price without the prefix.
QString KioskMenuScreen::priceLabel(const CatalogProduct& product) {
    if (product.variants.isEmpty())
        return formatPrice(product.price);
    QList<double> prices;
    for (const CatalogVariant& variant : product.variants)
        prices.append(variant.price);
    std::sort(prices.begin(), prices.end());
    if (prices.first() != prices.last())
        return QStringLiteral("من ") + formatPrice(prices.first());
    return formatPrice(prices.first());
}

// Each bound belongs to the larger count: 579 gives 2 columns and 580 gives 3. Below 360 there is
// one column, and bindCard then switches the cards to their flat row form.
int KioskMenuScreen::gridColumns(int availableWidth) {
    if (availableWidth >= 1150)
        return 5;
    if (availableWidth >= 850)
        return 4;
    if (availableWidth >= 580)
        return 3;
    if (availableWidth >= 360)
        return 2;
    return 1;
}
