// The float a raster cell holds is the one its text in an ESRI ASCII grid reads back as.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "calc/model/lapse_model.h"
#include "calc/numbers/number_form.h"
#include "calc/numbers/written_value.h"

namespace {

using namespace zorvale;

float ReadBack(float value) {
    return static_cast<float>(std::strtod(NumberDisplayForm(value).c_str(), nullptr));
}

bool SameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(WrittenValue, EveryTemperatureReadsBackAsTheValueARasterHolds) {
    // Hundredths over the whole range where seven digits hold them, then beyond, where the
    // text has fewer digits than the float.
    for (long long k = -20000000; k <= 20000000; k += 7) {
        const float t = RoundToHundredths(static_cast<float>(static_cast<double>(k) / 100.0));
        ASSERT_TRUE(SameBits(TemperatureAsWritten(t), ReadBack(t))) << k;
    }
    for (const float t : {123456.78F, -98765432.0F, 3.4e38F}) {
        EXPECT_TRUE(SameBits(TemperatureAsWritten(t), ReadBack(t))) << t;
    }
    EXPECT_FALSE(SameBits(TemperatureAsWritten(123456.78F), 123456.78F));
}

TEST(WrittenValue, NegativeZeroIsWrittenAsZeroAndInfinitiesStay) {
    EXPECT_TRUE(SameBits(TemperatureAsWritten(-0.0F), 0.0F));
    EXPECT_EQ(TemperatureAsWritten(HUGE_VALF), HUGE_VALF);
    EXPECT_EQ(TemperatureAsWritten(-HUGE_VALF), -HUGE_VALF);
}

}  // namespace
