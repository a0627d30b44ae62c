#pragma once

#include <QColor>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class KitIconView;
class QLabel;

// The strip above the workspace's tab body while punches wait in the outbox: how many, an
// alert once the oldest has waited six hours, the last upload error, and a tap to sync now.
class PendingUploadBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kNormalAccent = 0xFF8C7AFF;
    static constexpr QRgb kAlertAccent = 0xFFF59E0B;

    explicit PendingUploadBanner(QWidget* parent = nullptr);

    void update(qint64 count, std::optional<std::chrono::milliseconds> oldestAge,
                std::function<void()> onTap, std::optional<QString> error);

    bool isAlert() const { return alert_; }
    QColor accent() const { return QColor::fromRgba(alert_ ? kAlertAccent : kNormalAccent); }
    QString iconName() const;
    QString title() const;
    QString subtitle() const;
    // Runs the tap action, as a click does.
    void tap();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    qint64 count_ = 0;
    std::optional<std::chrono::milliseconds> age_;
    std::optional<QString> error_;
    std::function<void()> onTap_;
    bool alert_ = false;
    KitIconView* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    KitIconView* arrow_ = nullptr;
};
