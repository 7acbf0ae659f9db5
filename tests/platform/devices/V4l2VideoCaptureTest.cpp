#include "support/TestSupport.h"

#include "platform/devices/V4l2VideoCapture.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// No camera on the test machines: only the paths where there is none, or where the node is no camera.
TEST(V4l2VideoCapture, NoDeviceOrNoCameraDoesNotOpen) {
    testsupport::TempDir folder;
    {
        std::ofstream notACamera(folder.file("video1"));
        notACamera << "plain file";
    }
    V4l2VideoCapture camera(folder.path());
    for (int index : {0, 1, -1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(camera.Describe(index), "");
        EXPECT_FALSE(camera.Open(index));
        EXPECT_FALSE(camera.SetFormat(VideoFormat::I420, 176, 144));
        uint8_t buffer[16];
        EXPECT_EQ(camera.Grab(buffer, 16, 10), -1);
    }
    camera.Close();
}

}  // namespace
