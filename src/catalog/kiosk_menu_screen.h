#pragma once

#include "auth/mobile_auth_api.h"
#include "catalog/catalog_api.h"
#include "catalog/catalog_models.h"
#include "design_system/glass_card.h"
#include "design_system/glass_overlay.h"
#include "design_system/kit_list_view.h"
#include "design_system/kit_record_model.h"

#include <QAbstractButton>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassIconButton;
class ImageFallback;
class KioskMenuGrid;
class KitFilterModel;
class KitTextField;
class LocalCachedImage;
class Preferences;
class ProgressRing;
class QBoxLayout;
class QButtonGroup;
class QHBoxLayout;
class QStackedWidget;
template <class T> class OneShotPromise;

// The placeholder instead of a product image: a dark diagonal gradient with the menu icon.
class ImageFallback : public QWidget {
    Q_OBJECT
public:
    explicit ImageFallback(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A label of one line that cuts its text with an ellipsis; text() keeps the whole text.
class OneLineLabel : public QLabel {
    Q_OBJECT
public:
    explicit OneLineLabel(const QString& text = {}, QWidget* parent = nullptr);
    QSize minimumSizeHint() const override;
    // One line of the font's height, whatever script the text is in.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The text block of a product card: name, description, price and the variants badge or the
// category name.
class CardDetails : public QWidget {
    Q_OBJECT
public:
    explicit CardDetails(QWidget* parent = nullptr);

    void setProduct(const CatalogProduct& product, const QString& categoryName,
                    const QString& priceLabel);

    OneLineLabel* nameLabel() const { return name_; }
    // None while the product has no such line.
    OneLineLabel* descriptionLabel() const;
    QLabel* priceLabel() const { return price_; }
    QLabel* badgeLabel() const;
    OneLineLabel* categoryLabel() const;

    // The room of every line, shown or not: cards side by side keep their pictures alike.
    QSize sizeHint() const override;

private:
    OneLineLabel* name_;
    OneLineLabel* description_;
    QLabel* price_;
    QLabel* badge_;
    OneLineLabel* category_;
};

// One product of the grid; the whole card opens its details. The grid reuses a card for
// other products as it scrolls; setProduct() shows one.
class KioskMenuProductCard : public GlassCard {
    Q_OBJECT
public:
    KioskMenuProductCard(const QUrl& storeOrigin, const QString& token, QWidget* parent = nullptr);

    void setProduct(const CatalogProduct& product, const QString& categoryName,
                    const QString& priceLabel);
    const CatalogProduct& product() const { return product_; }
    // One column: the image in a 104 px box beside the text; else above it.
    void setOneColumn(bool oneColumn);
    bool isOneColumn() const { return oneColumn_; }
    QWidget* imageBox() const;
    // None when the product shows the fallback alone.
    LocalCachedImage* image() const { return image_; }
    CardDetails* details() const { return details_; }

    // The cell's height follows its width: 0.92 wide to high in a grid, 2.6 in one column.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void placeImageBox(QWidget* box);

    QUrl origin_;
    QString token_;
    CatalogProduct product_;
    bool oneColumn_ = false;
    QBoxLayout* layout_;
    LocalCachedImage* image_ = nullptr;
    ImageFallback* fallback_ = nullptr;
    CardDetails* details_;
};

// The image view over a nearly black backdrop: the product's name, a close button, and the
// image, which the wheel zooms and a drag pans; a tap on the image closes it.
class KioskImageView : public GlassOverlay {
    Q_OBJECT
public:
    KioskImageView(QWidget* context, const QString& title, const QString& address,
                   const QString& token, const QUrl& storeOrigin);

    LocalCachedImage* image() const { return image_; }
    qreal zoom() const { return zoom_; }
    void setZoom(qreal zoom);

    static constexpr qreal kMaxZoom = 4.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeImage();

    QWidget* viewport_;
    LocalCachedImage* image_;
    qreal zoom_ = 1.0;
    QPointF pan_;
    QPoint pressAt_;
    QPointF panAtPress_;
    bool pressed_ = false;
    bool dragged_ = false;
};

// The details of one product as a sheet from the bottom: image, category, name, the price of
// the chosen size, the description and the sizes.
class KioskProductSheet : public GlassOverlay {
    Q_OBJECT
public:
    KioskProductSheet(QWidget* context, const CatalogProduct& product, const QString& categoryName,
                      const QString& priceLabel, const QUrl& storeOrigin, const QString& token);

    const CatalogProduct& product() const { return product_; }
    std::optional<CatalogVariant> selectedVariant() const;
    void selectVariant(int index);
    QLabel* priceBox() const { return priceBox_; }
    QList<GlassCard*> variantRows() const { return variantRows_; }
    // Whether the row's radio mark is filled.
    bool isRowMarked(int index) const;
    QWidget* imageBox() const { return imageBox_; }
    QPointer<KioskImageView> imageView() const { return imageView_; }
    void openImage();

private:
    void refresh();

    CatalogProduct product_;
    QString priceLabel_;
    QUrl origin_;
    QString token_;
    std::optional<QString> address_;
    std::optional<qint64> rememberedVariant_;
    QLabel* priceBox_;
    QWidget* imageBox_;
    QList<GlassCard*> variantRows_;
    QList<QWidget*> marks_;
    QPointer<KioskImageView> imageView_;
};

// The read-only digital menu of a kiosk station. It shows the saved catalog at once, then
// downloads the current one, saves it and loads its images ahead; without a network it
// keeps the saved copy and says it is offline. Arabic only, right to left in every language.
class KioskMenuScreen : public QWidget {
    Q_OBJECT
public:
    KioskMenuScreen(MobileSession session, std::shared_ptr<Preferences> preferences,
                    bool canManageMenu, QWidget* parent = nullptr);
    ~KioskMenuScreen() override;

    // Runs the load, or joins the one already running (a pull during a load).
    QCoro::Task<> loadMenu();
    // The desktop's pull on the grid: a load whose indicator spins until it has ended.
    void pull();

    // Time limits of the download (tests).
    void setDownloadLimits(CatalogApi::Limits limits) { limits_ = limits; }

    bool isLoading() const { return loading_; }
    bool isLoadRunning() const { return bool(load_); }
    bool isOffline() const { return offline_; }
    std::optional<QString> errorText() const { return error_; }
    const std::optional<OfflineCatalogData>& catalog() const { return catalog_; }
    QUrl storeOrigin() const;
    std::optional<qint64> selectedCategory() const { return category_; }
    void selectCategory(std::optional<qint64> categoryId);
    QString searchText() const { return search_; }
    QList<CatalogProduct> filteredProducts() const;
    QString categoryName(qint64 categoryId) const;

    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }
    GlassIconButton* refreshButton() const { return refresh_; }
    ProgressRing* refreshRing() const { return refreshRing_; }
    GlassIconButton* manageButton() const { return manage_; }
    KitTextField* searchField() const { return searchField_; }
    QList<QAbstractButton*> chips() const;
    KioskMenuGrid* grid() const { return grid_; }
    KioskMenuGrid* gridScroll() const { return grid_; }
    ProgressRing* pullIndicator() const { return pullRing_; }
    QStackedWidget* body() const { return body_; }
    QLabel* emptyText() const { return emptyText_; }
    QAbstractButton* retryButton() const { return retry_; }
    QLabel* noMatchText() const { return noMatch_; }
    // The cards built for the cells on screen, in the order of the grid.
    QList<KioskMenuProductCard*> cards() const;
    QPointer<KioskProductSheet> openDetails(const CatalogProduct& product);
    QPointer<KioskProductSheet> detailsSheet() const { return sheet_; }
    // Opens the menu administration on a page of its own.
    void openAdministration();

    static QString formatPrice(double price);
    static QString priceLabel(const CatalogProduct& product);
    static int gridColumns(int availableWidth);
    static QString offlineFailureText();

Q_SIGNALS:
    // A load (with all the loads that joined it) has ended.
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct LoadInputs;
    static QCoro::Task<> runLoad(QPointer<KioskMenuScreen> self, std::shared_ptr<LoadInputs> in);
    void startLoad();
    void showCatalog(const OfflineCatalogData& catalog);
    void endLoad(bool downloaded, bool failed);
    void render();
    void rebuildChips();
    // Applies the category and the search to the grid's rows; no card is made here.
    void refilter();
    bool matches(int row) const;
    void bindCard(KioskMenuProductCard* card, const QModelIndex& index) const;

    MobileSession session_;
    std::shared_ptr<Preferences> preferences_;
    bool canManageMenu_;
    CatalogApi::Limits limits_;
    bool started_ = false;

    std::optional<OfflineCatalogData> catalog_;
    bool loading_ = true;
    bool offline_ = false;
    std::optional<QString> error_;
    std::optional<qint64> category_;
    QString search_;
    std::shared_ptr<OneShotPromise<bool>> load_;
    bool pulling_ = false;

    QLabel* title_;
    QLabel* subtitle_;
    GlassIconButton* manage_ = nullptr;
    GlassIconButton* refresh_;
    ProgressRing* refreshRing_;
    QStackedWidget* body_;
    QWidget* loadingPage_;
    QWidget* emptyPage_;
    QLabel* emptyText_;
    QAbstractButton* retry_;
    QWidget* contentPage_;
    KitTextField* searchField_;
    QWidget* chipRow_;
    QHBoxLayout* chipLayout_;
    QButtonGroup* chipGroup_;
    QStackedWidget* results_;
    QWidget* gridPage_;
    KioskMenuGrid* grid_;
    // The catalog's products with the lower-case texts the search compares, keyed by their
    // place in the catalog.
    struct Row {
        CatalogProduct product;
        int key = 0;
        QString name;
        QString description;
    };
    KitRecordModel<Row>* rows_;
    KitFilterModel* shown_;
    ProgressRing* pullRing_;
    QWidget* noMatchPage_;
    QLabel* noMatch_;
    QPointer<KioskProductSheet> sheet_;
};

// The product cards in columns by the width available: 5 from 1150 px, 4 from 850, 3 from
// 580, 2 from 360, else 1; 12 px apart; cards only for the cells on screen. F5 stands in for
// pulling the grid down.
class KioskMenuGrid : public KitListView {
    Q_OBJECT
public:
    explicit KioskMenuGrid(QWidget* parent = nullptr);

    QList<KioskMenuProductCard*> cards() const;
    int columns() const { return columnCount(); }

Q_SIGNALS:
    void pullRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
