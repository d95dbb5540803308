#include "relations.h"

#include <png.h>
#include <sys/stat.h>

#include "picture.h"

namespace {

using namespace bt_test;  // the tables' fixture and helpers

// Every file a scenario or an option names for reading has its type known before it is opened:
// anything but a regular file is refused at once, never waited on.
TEST_F(Relations, FilesThatAreNotRegularAreRefusedBeforeTheyAreOpened) {
  const std::string f = fifo("fifo");
  std::filesystem::create_directory(path("folder"));
  const std::string picture = path("p.png");
  const unsigned char grey[4 * 3] = {};
  ASSERT_TRUE(bt_test::write_png(picture, 2, 2, PNG_FORMAT_RGB, grey));
  struct Row {
    std::string yaml;
    std::vector<std::string> args;
    std::string message;
  };
  const Row rows[] = {
      // a FIFO as the audio source: blocked before the board started
      {"audio: {source: " + f + "}\n", {}, ":1: key 'audio.source': " + f + " is a FIFO"},
      // the second of the camera's pictures
      {"camera: {images: [" + picture + ", " + f + "]}\n", {}, ":1: key 'camera.images[1]': " + f + " is a FIFO"},
      // a character device that never ends
      {"camera: {images: [/dev/zero]}\n", {}, "key 'camera.images[0]': /dev/zero is a character device"},
      // a folder as a source
      {"audio: {source: folder}\n", {}, "key 'audio.source': " + path("folder") + " is a directory"},
      // the stick's descriptors and a unit's image
      {"usb: {usb1: {descriptors: " + f + "}}\n", {}, ":1: key 'usb.usb1.descriptors': " + f + " is a FIFO"},
      {"usb: {usb1: {units: [{image: " + f + "}]}}\n", {}, ":1: key 'usb.usb1.units[0].image': " + f + " is a FIFO"},
      // the card's image, from the scenario and from the command line
      {"sd: {image: " + f + "}\n", {}, ":1: key 'sd.image': " + f + " is a FIFO"},
      {"", {"--sd-image", f}, "cannot read the SD card image " + f},
      // a name that is no file at all
      {"audio: {source: absent.wav}\n", {}, ":1: key 'audio.source': cannot read " + path("absent.wav")},
      // an empty name
      {"audio: {source: ''}\n", {}, ":1: key 'audio.source': empty"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"--until", "0.1"});
    expect_refused(row.yaml, args, row.message);
  }
}

}  // namespace
