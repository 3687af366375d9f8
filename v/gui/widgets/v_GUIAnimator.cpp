#include "v/gui/widgets/v_GUIAnimator.h"

#include "v/core/files/v_Util.h"
#include "v/gui/views/v_GUIView.h"

#include <utility>

namespace v {

namespace {

// The live animator, or null before its first use and after its destruction at exit, so that views
// destroyed then need not make one.
GUIAnimator* sAnimator = nullptr;

} // namespace

GUIAnimator::AnimationInfo::AnimationInfo(double duration, const Rectangle<float>& end,
                                          const Rectangle<float>& start, Easing easing, Completion completion)
    : mStartTime(GetElapsedMilliseconds()),
      mDuration(duration),
      mEnd(end),
      mStart(start),
      mEasing(std::move(easing)),
      mCompletion(std::move(completion))
{
}

GUIAnimator::GUIAnimator()
{
    sAnimator = this;
}

GUIAnimator::~GUIAnimator()
{
    sAnimator = nullptr;
    if (App* app = App::GetInstance())
        app->RemoveUpdateable(this);
}

GUIAnimator& GUIAnimator::GetInstance()
{
    static GUIAnimator animator;
    // Without an application nothing ticks the animator; tests call Update themselves.
    if (App* app = App::GetInstance())
        app->AddUpdateable(&animator);
    return animator;
}

void GUIAnimator::FinishIfAnimating(GUIView* view)
{
    if (sAnimator)
        sAnimator->Finish(view);
}

float GUIAnimator::EaseLinear(float a, float b, float t)
{
    return a * (1.0f - t) + b * t;
}

void GUIAnimator::Animate(GUIView* view, const AnimationInfo& info)
{
    if (!view)
        return;
    Finish(view);
    // A completion run by Finish may have started another animation of the view; the new one replaces it.
    mAnimations.insert_or_assign(view, info);
}

void GUIAnimator::Finish(GUIView* view)
{
    const auto it = mAnimations.find(view);
    if (it == mAnimations.end())
        return;
    // Out of the map before anything runs, so that a handler that animates the view again is not undone.
    AnimationInfo info = std::move(it->second);
    mAnimations.erase(it);
    view->SetFrame(info.mEnd);
    if (info.mCompletion)
        info.mCompletion();
}

bool GUIAnimator::IsAnimating(const GUIView* view) const
{
    return mAnimations.count(const_cast<GUIView*>(view)) != 0;
}

void GUIAnimator::Update()
{
    // An update started from a handler of this one would walk lists that are in use.
    if (mAnimations.empty() || mUpdating)
        return;
    mUpdating = true;
    struct EndOfUpdate {
        ~EndOfUpdate() { flag = false; }
        bool& flag;
    } endOfUpdate{mUpdating};
    const double now = GetElapsedMilliseconds();
    // Resize handlers may start, finish or end animations (and destroy views) during the walk: it walks
    // a copy of the keys and looks each one up again.
    mViews.clear();
    for (const auto& entry : mAnimations)
        mViews.push_back(entry.first);
    mCompletions.clear();
    for (GUIView* view : mViews) {
        const auto it = mAnimations.find(view);
        if (it == mAnimations.end())
            continue;
        AnimationInfo& info = it->second;
        // A duration of zero or less, or one that is not a number, ends at the first update.
        const double t = info.mDuration > 0.0 ? (now - info.mStartTime) / info.mDuration : 1.0;
        if (!(t < 1.0)) {
            const Rectangle<float> end = info.mEnd;
            mCompletions.push_back(std::move(info.mCompletion));
            mAnimations.erase(it);
            view->SetFrame(end);
            continue;
        }
        const float f = static_cast<float>(t);
        const auto ease = [&info, f](float a, float b) {
            return info.mEasing ? info.mEasing(a, b, f) : EaseLinear(a, b, f);
        };
        const float x = ease(info.mStart.x, info.mEnd.x);
        const float y = ease(info.mStart.y, info.mEnd.y);
        const float width = ease(info.mStart.width, info.mEnd.width);
        const float height = ease(info.mStart.height, info.mEnd.height);
        view->SetFrame({x, y, width, height});
    }
    for (Completion& completion : mCompletions) {
        if (completion)
            completion();
    }
    mCompletions.clear();
}

} // namespace v
