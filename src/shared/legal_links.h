#pragma once

#include <QUrl>
#include <QWidget>

class QBoxLayout;
class QPushButton;

// The privacy policy and terms of use links at the foot of the sign-in panel and the other
// forms: two text buttons, centred, side by side or one under the other when too narrow.
class LegalLinks : public QWidget {
    Q_OBJECT
public:
    explicit LegalLinks(QWidget* parent = nullptr);

    // https on the legal pages' site, with no port, query or fragment.
    static QUrl privacyPolicyUrl();
    static QUrl termsOfUseUrl();

    QPushButton* privacyButton() const { return privacy_; }
    QPushButton* termsButton() const { return terms_; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void retranslate();
    void arrange();

    QBoxLayout* layout_;
    QPushButton* privacy_;
    QPushButton* terms_;
};
