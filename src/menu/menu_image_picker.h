#pragma once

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

    const QList<Json>& rows() const { return rows_; }
    int loadedPage() const { return loadedPage_; }
    int lastPage() const { return lastPage_; }
    bool isBusy() const;
    QString errorText() const;

    KitButton* uploadButton() const { return upload_; }
    KitButton* loadMoreButton() const { return loadMore_; }
    QLabel* emptyLabel() const { return empty_; }
    QLabel* errorLabel() const { return error_; }
    QList<GlassListTile*> tiles() const;

Q_SIGNALS:
    // After every load or upload has finished and the page shows its result.
    void settled();

private:
    using Operation = std::function<QCoro::Task<>()>;
    QCoro::Task<bool> run(Operation operation);
    QCoro::Task<> loadNext();
    void addTiles(const QList<Json>& rows);
    void clearRows();
    void refresh();

    const MenuAdminApi* api_;
    bool canUpload_;
    bool canEdit_;
    GuardedStep* step_ = nullptr;
    QList<Json> rows_;
    int loadedPage_ = 0;
    int lastPage_ = 1;
    std::optional<Json> uploaded_;

    KitButton* upload_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QList<QPointer<GlassListTile>> tiles_;
    KitButton* loadMore_ = nullptr;
    QLabel* empty_ = nullptr;
};
