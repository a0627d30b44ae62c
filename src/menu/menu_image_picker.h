#pragma once

#include "design_system/kit_record_model.h"
#include "menu/menu_admin_api.h"
#include "platform/image_chooser.h"
#include "shared/json.h"

#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class GlassListTile;
class GuardedStep;
class KitButton;
class KitListView;
class QLabel;
class QVBoxLayout;

// The menu's image library, opened as a page to choose a product's image: pages of the
// store's images, an upload from the machine's pictures with a required description, and the
// details of an image. Closes with the chosen or uploaded row, or without a result on back.
class MenuImagePicker : public QWidget {
    Q_OBJECT
public:
    // The largest picture sent, after scaling: 8 MiB.
    static constexpr qsizetype kMaxUploadBytes = 8 * 1024 * 1024;

    MenuImagePicker(const MenuAdminApi* api, bool canUpload, bool canEdit,
                    QWidget* parent = nullptr);

    bool canUpload() const { return canUpload_; }
    bool canEdit() const { return canEdit_; }

    // The page's result for a chosen media row, and the row back from a result (none when
    // the page closed without a choice).
    static QVariant resultOf(const Json& row);
    static std::optional<Json> rowOf(const QVariant& result);
    // Gallery pictures at most 1280 by 1280, re-encoded at quality 76 (no metadata kept).
    static ImagePickOptions pickOptions();

    // The next page into the list; ignored while a load or an upload runs.
    QCoro::Task<> load();
    // Chooses a picture, checks its size, asks for the description and uploads it; the new
    // row closes the page.
    QCoro::Task<> upload();
    // The description dialog: the trimmed text, or none when cancelled.
    QCoro::Task<std::optional<QString>> description();
    // The details page of `row`; a save reloads the library from its first page.
    QCoro::Task<> edit(Json row);
    // Closes the page with `row`, unless busy or the row is unpublished.
    void choose(const Json& row);

    static bool isUnpublished(const Json& row);

    // The rows loaded so far, in the order received.
    QList<Json> rows() const;
    int loadedPage() const { return loadedPage_; }
    int lastPage() const { return lastPage_; }
    bool isBusy() const;
    QString errorText() const;

    KitButton* uploadButton() const { return upload_; }
    KitButton* loadMoreButton() const { return loadMore_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* errorLabel() const { return error_; }
    // The tiles built for the rows on screen, in the order of the list.
    QList<GlassListTile*> tiles() const;
    KitListView* listView() const { return view_; }

Q_SIGNALS:
    // After every load or upload has finished and the page shows its result.
    void settled();

private:
    using Operation = std::function<QCoro::Task<>()>;
    QCoro::Task<bool> run(Operation operation);
    QCoro::Task<> loadNext();
    GlassListTile* makeTile(QWidget* parent);
    void bindTile(GlassListTile* tile, const QModelIndex& index) const;
    // The row of the tile that sent a request, or none.
    std::optional<Json> rowOfTile(const GlassListTile* tile) const;
    void clearRows();
    void refresh();

    const MenuAdminApi* api_;
    bool canUpload_;
    bool canEdit_;
    GuardedStep* step_ = nullptr;
    // Repeats of a row on two pages are shown twice, so a row is known by its arrival.
    struct Row {
        Json row;
        quint64 key = 0;
    };
    KitRecordModel<Row>* rows_;
    quint64 serial_ = 0;
    int loadedPage_ = 0;
    int lastPage_ = 1;
    std::optional<Json> uploaded_;

    KitButton* upload_ = nullptr;
    QLabel* error_ = nullptr;
    KitListView* view_ = nullptr;
    KitButton* loadMore_ = nullptr;
    QLabel* empty_ = nullptr;
};
