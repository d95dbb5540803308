/*
 * Builds the camera side of the board: a DCMI port, and a sensor that looks at a scene and streams
 * into that port. read_camera checks the scenario's values and loads the PNG files into the
 * Config; the constructor then makes the scene, the sensor and its connections, in that order. The
 * program reaches the sensor over I2C3, which has to be registered before the constructor runs, as
 * does DMAMUX1.
 */
#include "parts/camera.h"

#include <filesystem>
#include <map>

#include "board/board.h"
#include "devices/i2c.h"
#include "scenario/reader.h"
#include "stm32h7xx_hal_cortex.h"
#include "stm32h7xx_hal_dma.h"

namespace sim {

namespace {

// The sensor (present or absent, its chip ID, its frame rate, when it stops streaming) and what it
// looks at (pictures, each for a time, or the test pattern).
void read_camera(scenario::Reader& r, BoardConfig& config) {
  auto& c = config.get<CameraPart::Config>();
  if (auto s = r.choice("sensor", {"present", "absent"})) c.present = *s == "present";
  if (auto id = scenario::bounded<int>(r, "chip_id", 0, 0xFFFF, "0 to 0xFFFF (two 8-bit registers)")) {
    c.sensor.chip_id = static_cast<std::uint16_t>(*id);
  }
  if (auto fps = scenario::bounded<double>(r, "frame_rate", 1.0, 120.0, "1 to 120 frames per second")) {
    c.sensor.frame_rate = *fps;
  }
  if (auto ms = scenario::bounded<double>(r, "stops_at_ms", 0.0, 86400e3, "0 to 86400000 ms")) {
    c.sensor.stops_at = static_cast<Time>(*ms * 1e6);
  }
  if (auto s = scenario::bounded<double>(r, "image_seconds", 0.001, 86400.0, "0.001 to 86400 s")) {
    c.picture_seconds = *s;
  }
  YAML::Node images = r.get("images");
  // Without the key the picture list stays empty, which selects the test pattern.
  if (!images) return;
  if (!images.IsSequence()) r.fail(images, r.key("images"), "expected a list of PNG files");
  std::vector<std::shared_ptr<const world::Picture>> pictures;
  std::map<std::string, std::shared_ptr<const world::Picture>> read;  // by file: each is read (and counted) once
  for (std::size_t i = 0; i < images.size(); ++i) {
    const std::string key = r.key("images") + "[" + std::to_string(i) + "]";
    const std::string file = r.input_file_at(images[i], key);
    // A reference into the map: a new file name inserts a null pointer, and the assignment below
    // fills the map entry itself. For a.png, b.png, a.png this gives two reads and two charges but
    // three pictures in the sequence.
    auto& picture = read[file];
    if (!picture) {
      try {
        picture = std::make_shared<const world::Picture>(world::read_png(file));
      } catch (const world::PictureFileError& e) {
        r.fail(images[i], key, e.what());
      }
      // Relies on r.fail not returning, since picture is still null after a failed read.
      r.charge(images[i], key, picture->rgb.size());
      c.picture_files.push_back(file);
    }
    pictures.push_back(picture);
  }
  // Assigned only once the whole list has loaded, so a failure halfway leaves no partial sequence
  // here.
  c.pictures = std::move(pictures);
}

// After the DMA part (its multiplexer) and the display part (the touch controller on I2C3).
void camera_inputs(BoardConfig& config, std::vector<std::string>& files) {
  for (const auto& f : config.get<CameraPart::Config>().picture_files) files.push_back(f);
}

const PartRegistrar registrar({.name = "camera",
                               .order = 650,
                               .sections = {{"camera", read_camera}},
                               .build = build_part<CameraPart>,
                               .uses = {"core", "dma"},
                               .command = {.inputs = camera_inputs},
                               .fail = {.setup = {"MX_DCMI_Init", "HAL_DCMI_MspInit"}}});

}  // namespace

CameraPart::CameraPart(Board& board) {
  const Config& config = board.config().get<Config>();
  dev::Devices& devices = board.devices();
  dcmi_ = std::make_unique<dev::Dcmi>(board.cpu().events(), devices.get<dev::DmaMux>("DMAMUX1"), DMA_REQUEST_DCMI,
                                      board.cpu().irq(DCMI_IRQn));
  devices.add("DCMI", dcmi_.get());
  // The DCMI stays registered without a sensor; scene_ and sensor_ remain null.
  if (!config.present) return;
  if (!config.pictures.empty()) {
    // Seconds become nanoseconds. The reader's lower limit of 0.001 s gives 1000000, so a time
    // from the scenario cannot round down to zero.
    scene_ = std::make_unique<world::PictureScene>(config.pictures,
                                                   static_cast<Time>(config.picture_seconds * 1e9));
  } else {
    scene_ = std::make_unique<world::TestPattern>();
  }
  // The sensor takes a plain pointer to the scene. scene_ is declared before sensor_, so it is
  // destroyed after it.
  sensor_ = std::make_unique<dev::Ov5640>(board.cpu().events(), config.sensor, scene_.get());
  sensor_->connect(dcmi_.get());
  devices.get<dev::I2cBus>("I2C3").attach(dev::Ov5640::kAddress, sensor_.get());
}

}  // namespace sim
