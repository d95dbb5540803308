#include "relations.h"

namespace {

using namespace bt_test;  // the tables' fixture and helpers

// A key that another key leaves without effect is refused, named with what voids it.
TEST_F(Relations, KeysThatAnotherKeyVoidsAreRefused) {
  std::ofstream(path("d.bin"), std::ios::binary) << descriptors();
  struct Row {
    std::string yaml;
    std::string message;
  };
  const Row rows[] = {
      // a fault of the built descriptors beside descriptors from a file: never happened
      {"usb: {usb1: {descriptors: d.bin, fault: bad-lengths}}\n", ":1: key 'usb.usb1.fault': 'bad-lengths' has no effect beside descriptors"},
      {"usb: {usb1: {descriptors: d.bin, fault: too-many-interfaces}}\n", "'too-many-interfaces' has no effect beside descriptors"},
      // ids the file's device descriptor replaces
      {"usb: {usb1: {descriptors: d.bin, vid: 0x1234}}\n", ":1: key 'usb.usb1.vid': has no effect beside descriptors"},
      // a plug time and a plug state on an empty port: were ignored
      {"usb:\n  usb2:\n    device: none\n    timeline: [{at_ms: 5, do: plug}]\n", ":4: key 'usb.usb2.timeline': has no effect on an empty port"},
      {"usb: {usb1: {device: none, plugged: true}}\n", "key 'usb.usb1.plugged': has no effect on an empty port"},
      // what only a stick has, on a keyboard and a hub
      {"usb: {usb1: {device: keyboard, units: [{blocks: 10}]}}\n", "key 'usb.usb1.units': has no effect on a keyboard"},
      {"usb: {usb2: {device: hub, fault: long-configuration}}\n", "key 'usb.usb2.fault': 'long-configuration' has no effect on a hub"},
  };
  for (const Row& row : rows) expect_refused(row.yaml, {"--until", "0.1"}, row.message);
  // A fault that still happens with descriptors from a file is taken.
  const BoardRun r = run("usb: {usb1: {descriptors: d.bin, fault: short-device-descriptor}}\n", {"--until", "0.1", "--quiet"});
  EXPECT_LT(r.exit_code, 2) << r.err;
}

}  // namespace
