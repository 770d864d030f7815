/*
 * Checks that a newly built device data record holds zero, empty text and its three non-zero
 * defaults.
 */
#include "core/DeviceDataRecord.h"

#include <gtest/gtest.h>

TEST(DeviceDataRecord, StartsEmptyWithItsThreeDefaults)
{
    CDeviceDataRecord r;
    EXPECT_EQ(r.nSerialNumber, 0);
    EXPECT_EQ(r.strDeadTime, "");
    EXPECT_EQ(r.dGainStep, 1.0);
    EXPECT_EQ(r.nScopeSelection, 2);
    EXPECT_EQ(r.bHvPositive, 1);
    EXPECT_EQ(r.bReadbackValuesReady, 0);
}
