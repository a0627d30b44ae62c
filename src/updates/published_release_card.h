#pragma once

#include "design_system/glass_card.h"
#include "shared/json.h"

#include <optional>

class QLabel;

// What is published for one platform: the tab's label as the title, and the version, build
// and note of the user's language, or a line that nothing is published.
class PublishedReleaseCard : public GlassCard {
    Q_OBJECT
public:
    PublishedReleaseCard(QString label, std::optional<Json> entry, QWidget* parent = nullptr);

    void setEntry(std::optional<Json> entry);
    QLabel* titleLabel() const { return title_; }
    QLabel* subtitleLabel() const { return subtitle_; }

    // The subtitle for a language: Arabic for "ar", English for every other code.
    static QString subtitleFor(const std::optional<Json>& entry, const QString& languageCode);

private:
    QLabel* title_;
    QLabel* subtitle_;
};
