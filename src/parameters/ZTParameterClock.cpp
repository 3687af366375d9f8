/*
 * Turns running time, the local date and the local time of day into shader uniforms. In each class
 * Update takes a reading, writes it to the first uniform and leaves it to FireValueChangedIfDirty
 * to tell listeners. The clock can also be driven through functions numbered 1 to 5, set and read
 * back as floats; a change of the clock comes back through OnClockChanged as one notification per
 * function.
 */
#include "parameters/ZTParameterClock.h"

ZTParameterClock::ZTParameterClock(const std::string& displayName, const std::string& variableName)
    : ZTParameter(displayName, variableName, CLOCK, v::ShaderParameter::FLOAT1)
{
    // Attached before the clock starts, so a change raised by SetRunning already reaches
    // OnClockChanged.
    mClock.mChangedEvent.AddHandler(v::EventHandler<ZTParameterClock, v::VoidEventArg>(this, &ZTParameterClock::OnClockChanged));
    mClock.SetRunning(true);
}

ZTParameterClock::~ZTParameterClock()
{
    // A handler built from the same object and method stands for the one added in the constructor.
    mClock.mChangedEvent.RemoveHandler(v::EventHandler<ZTParameterClock, v::VoidEventArg>(this, &ZTParameterClock::OnClockChanged));
}

std::string ZTParameterClock::GetMappableFunctionName(const signed char& function)
{
    switch (function) {
    case 1:
        return "Speed";
    case 2:
        return "Paused";
    case 3:
        return "Direction Forward";
    case 4:
        return "Direction Backward";
    case 5:
        return "Loop";
    default:
        return ZTParameter::GetMappableFunctionName(function);
    }
}

void ZTParameterClock::SetMappableFunctionValue(const signed char& function, float value)
{
    switch (function) {
    case 1:
        // A control value of 0 to 1 spans speeds 0 to 10: 0.25 sets 2.5, and
        // GetMappableFunctionValue scales that back to 0.25.
        mClock.SetSpeed(static_cast<double>(value * 10.0f));
        break;
    case 2:
        if (value < 1.0f)
            break;
        // The first trigger stops a running clock; another one, with the clock already stopped,
        // resets it.
        if (mClock.IsRunning())
            mClock.SetRunning(false);
        else
            mClock.Reset();
        break;
    case 3:
    case 4:
        if (value < 1.0f)
            break;
        // Either direction also starts a stopped clock.
        mClock.SetDirection(function == 3);
        mClock.SetRunning(true);
        break;
    case 5:
        mClock.SetLoop(value > 0.0f);
        break;
    default:
        break;
    }
}

float ZTParameterClock::GetMappableFunctionValue(const signed char& function)
{
    switch (function) {
    case 1:
        return static_cast<float>(mClock.GetSpeed() * static_cast<double>(0.1f));
    case 2:
        return mClock.IsRunning() ? 0.0f : 1.0f;
    case 3:
        // A stopped clock reports 0 for both directions and 1 for Paused.
        return mClock.IsRunning() && mClock.GetDirection() ? 1.0f : 0.0f;
    case 4:
        return mClock.IsRunning() && !mClock.GetDirection() ? 1.0f : 0.0f;
    case 5:
        return mClock.GetLoop() ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

void ZTParameterClock::Update()
{
    mClock.Update();
    // The clock counts microseconds: 1,500,000 becomes 1.5. The product is taken in double and
    // narrowed last.
    mUniforms[0]->SetFloat(static_cast<float>(static_cast<double>(mClock.GetTime()) * 0.000001));
    FireValueChangedIfDirty();
}

bool ZTParameterClock::OnClockChanged(void*, v::VoidEventArg&)
{
    // Every clock change is reported for all functions, for controller feedback.
    for (signed char function = 1; function <= 5; ++function)
        mFunctionChangedEvent.Notify(this, function);
    return false;
}

ZTParameterDate::ZTParameterDate(const std::string& displayName, const std::string& variableName)
    : ZTParameter(displayName, variableName, DATE, v::ShaderParameter::FLOAT4)
{
}

void ZTParameterDate::Compose(const Poco::LocalDateTime& now, float value[4])
{
    // 13:45:30.250 gives 46800 + 2700 + 30 + 0.25 = 49530.25.
    float seconds = static_cast<float>(now.hour()) * 60.0f * 60.0f + static_cast<float>(now.minute()) * 60.0f;
    seconds += static_cast<float>(now.second());
    seconds += static_cast<float>(now.millisecond()) / 1000.0f;
    value[0] = static_cast<float>(now.year());
    value[1] = static_cast<float>(now.month());
    value[2] = static_cast<float>(now.day());
    value[3] = seconds;
}

void ZTParameterDate::Update()
{
    float value[4];
    Compose(Poco::LocalDateTime(), value);
    mUniforms[0]->SetFloat4(value);
    FireValueChangedIfDirty();
}

ZTParameterTime::ZTParameterTime(const std::string& displayName, const std::string& variableName)
    : ZTParameter(displayName, variableName, TIME, v::ShaderParameter::FLOAT4)
{
}

void ZTParameterTime::Compose(const Poco::LocalDateTime& now, float value[4])
{
    value[0] = static_cast<float>(now.hour());
    value[1] = static_cast<float>(now.minute());
    value[2] = static_cast<float>(now.second());
    value[3] = static_cast<float>(now.millisecond());
}

void ZTParameterTime::Update()
{
    float value[4];
    Compose(Poco::LocalDateTime(), value);
    mUniforms[0]->SetFloat4(value);
    FireValueChangedIfDirty();
}
