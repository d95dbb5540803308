// The OV5640 component driver: everything goes over the bus binding the program registers (one
// byte per register access, 16-bit register addresses), nothing else.
#include "ov5640.h"

#include <cstddef>

namespace {

constexpr uint16_t kSystemControl = 0x3008, kChipIdHigh = 0x300A, kChipIdLow = 0x300B;
constexpr uint16_t kOutputWidth = 0x3808, kOutputHeight = 0x380A;
constexpr uint16_t kFormatControl = 0x4300, kFormatMux = 0x501F, kPolarity = 0x4740;
constexpr uint8_t kSoftwareReset = 0x82, kPowerDown = 0x42, kStreaming = 0x02;
// Pixel clock: data steady at the rising edge; HREF active low; VSYNC active high.
constexpr uint8_t kPolarityForDcmi = 0x21;

struct Size {
  uint16_t width, height;
};
constexpr Size kSizes[] = {{160, 120}, {320, 240}, {480, 272}, {640, 480}, {800, 480}};

int32_t write(OV5640_Object_t *obj, uint16_t reg, uint8_t value) {
  return obj->IO.WriteReg(obj->IO.Address, reg, &value, 1) == 0 ? OV5640_OK : OV5640_ERROR;
}

int32_t write16(OV5640_Object_t *obj, uint16_t reg, uint16_t value) {
  if (write(obj, reg, static_cast<uint8_t>(value >> 8)) != OV5640_OK) return OV5640_ERROR;
  return write(obj, static_cast<uint16_t>(reg + 1), static_cast<uint8_t>(value & 0xFF));
}

int32_t read(OV5640_Object_t *obj, uint16_t reg, uint8_t *value) {
  return obj->IO.ReadReg(obj->IO.Address, reg, value, 1) == 0 ? OV5640_OK : OV5640_ERROR;
}

}  // namespace

extern "C" {

OV5640_CAMERA_Drv_t OV5640_CAMERA_Driver = {OV5640_Init, OV5640_DeInit, OV5640_ReadID, OV5640_GetCapabilities};

int32_t OV5640_RegisterBusIO(OV5640_Object_t *pObj, OV5640_IO_t *pIO) {
  if (pObj == nullptr || pIO == nullptr || pIO->Init == nullptr || pIO->ReadReg == nullptr ||
      pIO->WriteReg == nullptr) {
    return OV5640_ERROR;
  }
  pObj->IO = *pIO;
  return pObj->IO.Init() == 0 ? OV5640_OK : OV5640_ERROR;
}

int32_t OV5640_ReadID(OV5640_Object_t *pObj, uint32_t *Id) {
  uint8_t high = 0, low = 0;
  if (pObj == nullptr || Id == nullptr) return OV5640_ERROR;
  if (read(pObj, kChipIdHigh, &high) != OV5640_OK || read(pObj, kChipIdLow, &low) != OV5640_OK) {
    return OV5640_ERROR;
  }
  *Id = static_cast<uint32_t>(high) << 8 | low;
  return OV5640_OK;
}

int32_t OV5640_Init(OV5640_Object_t *pObj, uint32_t Resolution, uint32_t PixelFormat) {
  if (pObj == nullptr) return OV5640_ERROR;
  if (pObj->IsInitialized != 0) return OV5640_OK;
  if (Resolution >= sizeof kSizes / sizeof kSizes[0]) return OV5640_ERROR;
  // This driver puts out the two formats the sensor's ISP gives without compression.
  uint8_t format = 0, mux = 0;
  if (PixelFormat == OV5640_RGB565) {
    format = 0x6F;  // low byte first: the pixels land in memory as 16-bit words
    mux = 0x01;
  } else if (PixelFormat == OV5640_YUV422) {
    format = 0x30;
    mux = 0x00;
  } else {
    return OV5640_ERROR;
  }
  // Reset, and stay powered down while the output is set up.
  const Size size = kSizes[Resolution];
  if (write(pObj, kSystemControl, kSoftwareReset) != OV5640_OK || write(pObj, kSystemControl, kPowerDown) != OV5640_OK ||
      write16(pObj, kOutputWidth, size.width) != OV5640_OK || write16(pObj, kOutputHeight, size.height) != OV5640_OK ||
      write(pObj, kFormatControl, format) != OV5640_OK || write(pObj, kFormatMux, mux) != OV5640_OK ||
      write(pObj, kPolarity, kPolarityForDcmi) != OV5640_OK || write(pObj, kSystemControl, kStreaming) != OV5640_OK) {
    return OV5640_ERROR;
  }
  pObj->Resolution = Resolution;
  pObj->PixelFormat = PixelFormat;
  pObj->IsInitialized = 1;
  return OV5640_OK;
}

int32_t OV5640_DeInit(OV5640_Object_t *pObj) {
  if (pObj == nullptr) return OV5640_ERROR;
  if (pObj->IsInitialized != 0) {
    if (write(pObj, kSystemControl, kPowerDown) != OV5640_OK) return OV5640_ERROR;
    pObj->IsInitialized = 0;
  }
  return OV5640_OK;
}

int32_t OV5640_GetCapabilities(OV5640_Object_t *pObj, OV5640_Capabilities_t *Capabilities) {
  if (pObj == nullptr || Capabilities == nullptr) return OV5640_ERROR;
  // What the sensor supports, whatever this driver sets up.
  Capabilities->Config_Resolution = 1;
  Capabilities->Config_LightMode = 1;
  Capabilities->Config_SpecialEffect = 1;
  Capabilities->Config_Brightness = 1;
  Capabilities->Config_Saturation = 1;
  Capabilities->Config_Contrast = 1;
  Capabilities->Config_HueDegree = 1;
  Capabilities->Config_MirrorFlip = 1;
  Capabilities->Config_Zoom = 1;
  Capabilities->Config_NightMode = 1;
  return OV5640_OK;
}

}  // extern "C"
