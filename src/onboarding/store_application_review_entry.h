#pragma once

#include "app/translated_tile.h"
#include "auth/mobile_auth_api.h"

// The platform administrators' entry into the review of store applications; it opens the
// review for the session's store origin, or the default service origin without one.
class StoreApplicationReviewEntry : public TranslatedTile {
    Q_OBJECT
public:
    explicit StoreApplicationReviewEntry(MobileSession session, QWidget* parent = nullptr);

    // The origin the review calls.
    QUrl reviewOrigin() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void open();

    MobileSession session_;
};
