// The camera: the DCMI on DMA1's requests, and the OV5640 sensor on I2C3 (beside the touch
// controller) with its parallel output into the DCMI, looking at a moving test pattern or at the
// scenario's pictures.
#pragma once

#include <memory>
#include <vector>

#include "board/part.h"
#include "devices/dcmi.h"
#include "devices/ov5640.h"
#include "world/camera_scene.h"

namespace sim {

class CameraPart : public Part {
 public:
  struct Config {
    bool present = true;
    dev::Ov5640Config sensor;
    // Pictures in front of the lens, read with the scenario; empty: the test pattern.
    std::vector<std::shared_ptr<const world::Picture>> pictures;  // a file named twice is read once
    std::vector<std::string> picture_files;  // where they were read from: no output may replace them
    double picture_seconds = 1.0;
  };

  explicit CameraPart(Board& board);

  dev::Dcmi& dcmi() { return *dcmi_; }
  // Null when the scenario takes the camera off its connector.
  dev::Ov5640* sensor() { return sensor_.get(); }

 private:
  std::unique_ptr<dev::Dcmi> dcmi_;
  std::unique_ptr<dev::CameraScene> scene_;
  std::unique_ptr<dev::Ov5640> sensor_;
};

}  // namespace sim
