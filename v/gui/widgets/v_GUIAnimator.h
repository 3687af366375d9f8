#pragma once

#include "v/app/application/v_App.h"
#include "v/core/math/v_Geometry.h"

#include <functional>
#include <unordered_map>
#include <vector>

namespace v {

class GUIView;

// Moves and resizes views over time: one animation per view, advanced on every main-loop turn and
// ended with the exact end frame and one call of its completion. Times come from the program's
// clock (GetElapsedMilliseconds), so tests drive it with a manual clock. Main thread only.
class GUIAnimator : private Updateable {
public:
    using Easing = std::function<float(float, float, float)>;
    using Completion = std::function<void()>;

    struct AnimationInfo {
        // Reads the start time from the program's clock.
        AnimationInfo(double duration, const Rectangle<float>& end, const Rectangle<float>& start, Easing easing,
                      Completion completion = [] {});

        double mStartTime;
        double mDuration;
        Rectangle<float> mEnd;
        Rectangle<float> mStart;
        Easing mEasing;
        Completion mCompletion;
    };

    // The one animator, made on first use; each call registers it with the application, when there is one.
    static GUIAnimator& GetInstance();

    static float EaseLinear(float a, float b, float t);

    // Ends a running animation of the view first (end frame, completion), then starts the new one. The
    // view is not moved before the next update.
    void Animate(GUIView* view, const AnimationInfo& info);
    // Jumps a running animation of the view to its end and runs its completion; nothing without one.
    void Finish(GUIView* view);
    bool IsAnimating(const GUIView* view) const;
    // Finish on the animator when it exists; the view destructor calls it, and makes no animator.
    static void FinishIfAnimating(GUIView* view);

    // Advances every animation to the clock's time; finished ones are removed before any completion runs.
    void Update() override;

private:
    GUIAnimator();
    ~GUIAnimator();

    // Keyed by address; the views are not retained (a dying view finishes its own animation).
    std::unordered_map<GUIView*, AnimationInfo> mAnimations;
    // Scratch lists of an update, kept so that steady updates allocate nothing.
    std::vector<GUIView*> mViews;
    std::vector<Completion> mCompletions;
    bool mUpdating = false;
};

} // namespace v
