#pragma once

#include "app/translated_tile.h"
#include "auth/mobile_auth_api.h"

// The platform administrators' entry into the review of store applications.
class StoreApplicationReviewEntry : public TranslatedTile {
    Q_OBJECT
public:
    explicit StoreApplicationReviewEntry(MobileSession session, QWidget* parent = nullptr);

private:
    MobileSession session_;
};
