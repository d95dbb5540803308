#include "relations.h"

namespace {

using namespace bt_test;  // the tables' fixture and helpers

// Sizes declared inside an input file never take the reader past the file's end.
TEST_F(Relations, SizesDeclaredInsideAFileAreCheckedAgainstTheFile) {
  struct Row {
    const char* file;
    std::string bytes;
    std::string yaml;
    const char* message;
  };
  const Row rows[] = {
      // 45 bytes, a last chunk of odd size without its pad byte: was a segmentation fault
      {"odd.wav", wav("LIST" + le32(1) + "x"), "audio: {source: odd.wav}\n", "odd.wav: no data chunk"},
      // a chunk that claims 4 GiB in a file of 50 bytes
      {"big.wav", wav("LIST" + le32(0xFFFFFFFF) + "xy"), "audio: {source: big.wav}\n", "past the end of the file"},
      // descriptors whose configuration claims more than the file holds
      {"d.bin",
       std::string("\x12\x01\x00\x02\x00\x00\x00\x40\x81\x07\x67\x55\x00\x01\x01\x02\x03\x01", 18) +
           std::string("\x09\x02\xff\xff\x01\x01\x00\x80\x32", 9),
       "usb: {usb1: {descriptors: d.bin}}\n", "does not fit"},
  };
  for (const Row& row : rows) {
    std::ofstream(path(row.file), std::ios::binary) << row.bytes;
    expect_refused(row.yaml, {"--until", "0.1"}, row.message);
    EXPECT_NE(run(row.yaml, {"--until", "0.1"}).err.find(":1: key '"), std::string::npos);
  }
}

}  // namespace
