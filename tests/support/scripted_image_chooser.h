#pragma once

#include "platform/image_chooser.h"
#include "shared/errors.h"

#include <QFuture>
#include <QList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorofuture.h>

// What the screens asked of the chooser.
struct ChooserLog {
    QList<ImageSource> sources;
    QList<ImagePickOptions> options;
};

// A chooser in place of the platform's (through ImageUploadHelper::setChooser): answers with
// what the test put in, or raises, or waits until the test lets it answer; or hands the
// options to `produce` (a real file read through the platform's encoder).
class ScriptedImageChooser : public ImageChooser {
public:
    using Producer = std::function<std::optional<PickedImage>(const ImagePickOptions&)>;

    ScriptedImageChooser(std::shared_ptr<ChooserLog> log, std::optional<PickedImage> answer,
                         bool fail = false, std::optional<QFuture<void>> gate = std::nullopt)
        : log_(std::move(log))
        , answer_(std::move(answer))
        , fail_(fail)
        , gate_(std::move(gate)) {}
    ScriptedImageChooser(std::shared_ptr<ChooserLog> log, Producer produce)
        : log_(std::move(log))
        , produce_(std::move(produce)) {}

    QCoro::Task<std::optional<PickedImage>> pickImage(ImageSource source, ImagePickOptions options,
                                                      QWidget*) override {
        log_->sources << source;
        log_->options << options;
        if (gate_)
            co_await *gate_;
        if (fail_)
            throw StorageError("Image file could not be read.");
        if (produce_)
            co_return produce_(options);
        co_return answer_;
    }

    static PickedImage picked(const QByteArray& bytes) {
        return PickedImage{bytes, QStringLiteral("image/jpeg"), {}};
    }

private:
    std::shared_ptr<ChooserLog> log_;
    std::optional<PickedImage> answer_;
    bool fail_ = false;
    std::optional<QFuture<void>> gate_;
    Producer produce_;
};
