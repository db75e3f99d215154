#include <gtest/gtest.h>

#include "Volumes.h"

namespace quarlen {
namespace {

// udev writes the bytes of a label that are not plain as \xHH.
TEST(Volumes, DeviceLabelsLoseTheirEscapes) {
    const struct {
        std::string escaped;
        std::string label;
    } cases[] = {
        {"BACKUP001", "BACKUP001"},
        {"MY\\x20DISK\\x20002", "MY DISK 002"},
        {"a\\x2fb", "a/b"},
        {"odd\\x2", "odd\\x2"},      // cut short: kept as it is
        {"odd\\xZZ1", "odd\\xZZ1"},  // not hex
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UnescapeDeviceLabel(c.escaped), c.label) << c.escaped;
}

}  // namespace
}  // namespace quarlen
