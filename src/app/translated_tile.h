#pragma once

#include "design_system/glass_list_tile.h"

#include <QString>
#include <functional>

// A list entry whose title and subtitle are given in Arabic and English and follow the
// language as it changes. A tap runs the action unless the tile is busy.
class TranslatedTile : public GlassListTile {
    Q_OBJECT
public:
    TranslatedTile(const QString& iconName, QString arabicTitle, QString englishTitle,
                   QString arabicSubtitle = {}, QString englishSubtitle = {},
                   QWidget* parent = nullptr);

    void setAction(std::function<void()> action);
    // The title in the theme's error colour (destructive entries), kept across theme changes.
    void setErrorTitle(bool error);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    QString arabicTitle_;
    QString englishTitle_;
    QString arabicSubtitle_;
    QString englishSubtitle_;
    std::function<void()> action_;
    bool errorTitle_ = false;
};
