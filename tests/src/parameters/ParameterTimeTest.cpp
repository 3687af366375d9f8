/*
 * Checks the mappable base class and the parameters for frame time, date and time of day. A
 * parameter is refreshed with Update, then TimeFloats reads its uniform's bytes back as floats.
 * The frame delta runs on a hand-driven clock, so exact steps can be expected. Date and time read
 * the current time, so they are held to ranges and to each other, and Compose on a fixed time
 * gives the exact values.
 */
#include "mapping/ZTMappable.h"
#include "parameters/ZTParameterClock.h"
#include "parameters/ZTParameterFrame.h"

#include "v/core/time/v_Clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

std::vector<float> TimeFloats(const v::ShaderParameter* uniform)
{
    std::vector<float> values(uniform->mValue.size() / sizeof(float));
    std::memcpy(values.data(), uniform->mValue.data(), values.size() * sizeof(float));
    return values;
}

class Plain : public ZTMappable {};

} // namespace

TEST(Mappable, DefaultsNameNothingAndIgnoreValues)
{
    Plain plain;
    plain.SetMappableFunctionValue(0, 1.0f);
    EXPECT_EQ(plain.GetMappableTargetName(), "MappableTarget");
    EXPECT_EQ(plain.GetMappableFunctionName(-1), "MappableFunction");
    EXPECT_EQ(plain.GetMappableFunctionValue(0), 0.0f);
}

TEST(ParameterFrameDelta, MeasuresFromTheLastUpdate)
{
    v::ManualClock clock;
    // The clock goes in before the parameter is built, so that no start time comes from another
    // source.
    v::SetClockSource(&clock);
    ZTParameterFrameDelta delta("Frame Delta", "delta");
    clock.AdvanceMilliseconds(250.0);
    delta.Update();
    EXPECT_FLOAT_EQ(TimeFloats(delta.GetUniform())[0], 0.25f);
    clock.AdvanceMilliseconds(500.0);
    delta.Update();
    // 0.5 and not 0.75: the first update moved the starting point.
    EXPECT_FLOAT_EQ(TimeFloats(delta.GetUniform())[0], 0.5f);
    // The source points at a local, so it is reset before that clock goes out of scope.
    v::SetClockSource(nullptr);
}

TEST(ParameterDateTime, FieldsLieInTheirRangesAndOfferNoFunctions)
{
    ZTParameterDate date("Date", "date");
    ZTParameterTime time("Time", "time");
    date.Update();
    time.Update();
    const std::vector<float> d = TimeFloats(date.GetUniform());
    const std::vector<float> t = TimeFloats(time.GetUniform());
    EXPECT_GE(d[0], 2000.0f);
    EXPECT_TRUE(d[1] >= 1.0f && d[1] <= 12.0f);
    EXPECT_TRUE(d[2] >= 1.0f && d[2] <= 31.0f);
    EXPECT_TRUE(d[3] >= 0.0f && d[3] < 86401.0f);
    EXPECT_TRUE(t[0] >= 0.0f && t[0] <= 23.0f);
    EXPECT_TRUE(t[1] >= 0.0f && t[1] <= 59.0f);
    EXPECT_TRUE(t[3] >= 0.0f && t[3] <= 999.0f);
    // Seconds since midnight agree with the time of day read just after (midnight may fall between).
    const float apart = std::fabs(d[3] - (t[0] * 3600.0f + t[1] * 60.0f + t[2] + t[3] / 1000.0f));
    // If midnight falls between the reads, 86399.9 against 0.1 leaves 86399.8, which the second
    // bound admits.
    EXPECT_TRUE(apart < 2.0f || apart > 86398.0f) << apart;

    // The last half second of 2025.
    const Poco::LocalDateTime late(2025, 12, 31, 23, 59, 59, 500);
    float value[4];
    ZTParameterDate::Compose(late, value);
    // 23:59:59.5 is 86399.5 seconds, which a float holds exactly, so plain equality works.
    EXPECT_EQ(std::vector<float>(value, value + 4), (std::vector<float>{2025.0f, 12.0f, 31.0f, 23.0f * 60 * 60 + 59 * 60 + 59.5f}));
    ZTParameterTime::Compose(late, value);
    EXPECT_EQ(std::vector<float>(value, value + 4), (std::vector<float>{23.0f, 59.0f, 59.0f, 500.0f}));

    date.SetMappableFunctionValue(1, 1.0f);
    EXPECT_EQ(date.GetMappableFunctionName(1), "MappableFunction");
    EXPECT_EQ(time.GetMappableFunctionValue(1), 0.0f);
}
