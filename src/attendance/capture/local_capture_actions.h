#pragma once

#include <QWidget>
#include <functional>

class GlassIconButton;
class ProgressRing;

// The trailing actions of the capture screen's top bar: upload (a spinner while a run is in
// progress) and refresh.
class LocalCaptureAppBarActions : public QWidget {
    Q_OBJECT
public:
    LocalCaptureAppBarActions(std::function<void()> onUpload, std::function<void()> onRefresh,
                              QWidget* parent = nullptr);

    void setState(bool syncing, bool busy, bool ready);
    void retranslate();

    GlassIconButton* uploadButton() const { return upload_; }
    GlassIconButton* refreshButton() const { return refresh_; }
    ProgressRing* spinner() const { return spinner_; }

private:
    GlassIconButton* upload_;
    ProgressRing* spinner_;
    GlassIconButton* refresh_;
};
