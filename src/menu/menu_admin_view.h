#pragma once

#include "menu/menu_admin_api.h"
#include "shared/json.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QVBoxLayout;
class GlassTabBar;
class MenuProductsTab;
class QStackedWidget;

// The menu administration, without a page frame of its own: the caller supplies the page
// and owns the api and the view. It loads the store's setup once and shows the tabs its
// permissions grant.
class MenuAdminView : public QWidget {
    Q_OBJECT
public:
    explicit MenuAdminView(const MenuAdminApi* api, QWidget* parent = nullptr);

    const MenuAdminApi* api() const { return api_; }

    QCoro::Task<> load();
    QSet<QString> permissions() const;
    const std::optional<Json>& setup() const { return setup_; }
    bool isLoading() const { return loading_; }
    const std::optional<QString>& errorText() const { return error_; }

    QWidget* categoryList();
    QCoro::Task<> category(std::optional<Json> row = std::nullopt);
    QCoro::Task<> deleteCategory(Json row);

    GlassTabBar* tabBar() const { return tabs_; }
    MenuProductsTab* productsTab() const;

Q_SIGNALS:
    void rendered();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();

    const MenuAdminApi* api_;
    std::optional<Json> setup_;
    std::optional<QString> error_;
    bool loading_ = false;
    bool started_ = false;
    QVBoxLayout* layout_;
    QPointer<QWidget> content_;
    GlassTabBar* tabs_ = nullptr;
    // Kept across reloads of the setup, so its list stays as loaded.
    QPointer<MenuProductsTab> products_;
};
