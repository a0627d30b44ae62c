#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QObject>

class QWidget;

// Tells what animates that the reduced-motion answer may have changed (the app's setting,
// or the system's accessibility settings); listeners read KitMotion::reducedMotion() again.
class KitMotionNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void reducedMotionChanged();
};

// Motion of the kit: whether to animate at all, and the entry animations.
namespace KitMotion {

// True when animations should be left out: the app's own setting when one was made,
// otherwise the system's accessibility setting.
bool reducedMotion();
// Overrides the system's answer for the run (a setting, tests); nullopt goes back to it.
// Announces the change when the answer of reducedMotion() changes with it.
void setReducedMotion(std::optional<bool> reduced);
// The one notifier of the run. Platform layers that learn of a system change call
// notifyReducedMotionChanged.
KitMotionNotifier* motionNotifier();
void notifyReducedMotionChanged();

inline constexpr std::chrono::milliseconds kEntryDuration{350};

// Fades `widget` in while it slides from `offsetFraction` of its height (negative: from
// above) to its place, after `delay` (rows that come in one after another). With reduced
// motion the widget simply appears. The animation belongs to the widget and ends with it.
void fadeSlideIn(QWidget* widget, std::chrono::milliseconds duration = kEntryDuration,
                 double offsetFraction = -0.2,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(0));
// A fade alone.
void fadeIn(QWidget* widget, std::chrono::milliseconds duration = kEntryDuration);

inline constexpr std::chrono::milliseconds kThemeChangeDuration{200};

// Runs `change` (a new appearance or language) and lets every shown window cross-fade from
// its old picture to the new one, linearly. With reduced motion the change is immediate.
void crossFadeWindows(const std::function<void()>& change,
                      std::chrono::milliseconds duration = kThemeChangeDuration);

} // namespace KitMotion
