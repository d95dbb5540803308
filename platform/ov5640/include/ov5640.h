/* OV5640 camera component driver: the bus binding, identification, and the driver table whose
 * initialisation leaves the sensor streaming frames of the requested size and pixel format, with
 * VSYNC active high, HREF active low and data steady at the rising pixel clock edge (what the
 * camera interface's hardware synchronisation is set up for). */
#ifndef OV5640_H_
#define OV5640_H_

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define OV5640_OK 0
#define OV5640_ERROR (-1)

#define OV5640_ID 0x5640U
/* 7-bit address; the bus binding takes it shifted left by one. */
#define OV5640_I2C_ADDRESS 0x3CU
#define OV5640_I2C_TIMEOUT_DEFAULT 1000U

/* Resolutions */
#define OV5640_R160x120 0U
#define OV5640_R320x240 1U
#define OV5640_R480x272 2U
#define OV5640_R640x480 3U
#define OV5640_R800x480 4U

/* Pixel formats */
#define OV5640_RGB565 0U
#define OV5640_RGB888 1U
#define OV5640_YUV422 2U
#define OV5640_Y8 3U
#define OV5640_JPEG 4U

typedef int32_t (*OV5640_Init_Func)(void);
typedef int32_t (*OV5640_DeInit_Func)(void);
typedef int32_t (*OV5640_GetTick_Func)(void);
typedef int32_t (*OV5640_WriteReg_Func)(uint16_t DevAddr, uint16_t Reg, uint8_t *pData, uint16_t Length);
typedef int32_t (*OV5640_ReadReg_Func)(uint16_t DevAddr, uint16_t Reg, uint8_t *pData, uint16_t Length);

typedef struct
{
  OV5640_Init_Func Init;
  OV5640_DeInit_Func DeInit;
  uint16_t Address;
  OV5640_WriteReg_Func WriteReg;
  OV5640_ReadReg_Func ReadReg;
  OV5640_GetTick_Func GetTick;
} OV5640_IO_t;

typedef struct
{
  OV5640_IO_t IO;
  uint8_t IsInitialized;
  uint32_t Resolution;
  uint32_t PixelFormat;
} OV5640_Object_t;

typedef struct
{
  uint32_t Config_Resolution;
  uint32_t Config_LightMode;
  uint32_t Config_SpecialEffect;
  uint32_t Config_Brightness;
  uint32_t Config_Saturation;
  uint32_t Config_Contrast;
  uint32_t Config_HueDegree;
  uint32_t Config_MirrorFlip;
  uint32_t Config_Zoom;
  uint32_t Config_NightMode;
} OV5640_Capabilities_t;

/* The component's operations, in the order camera drivers list them. */
typedef struct
{
  int32_t (*Init)(OV5640_Object_t *pObj, uint32_t Resolution, uint32_t PixelFormat);
  int32_t (*DeInit)(OV5640_Object_t *pObj);
  int32_t (*ReadID)(OV5640_Object_t *pObj, uint32_t *Id);
  int32_t (*GetCapabilities)(OV5640_Object_t *pObj, OV5640_Capabilities_t *Capabilities);
} OV5640_CAMERA_Drv_t;

extern OV5640_CAMERA_Drv_t OV5640_CAMERA_Driver;

int32_t OV5640_RegisterBusIO(OV5640_Object_t *pObj, OV5640_IO_t *pIO);
int32_t OV5640_Init(OV5640_Object_t *pObj, uint32_t Resolution, uint32_t PixelFormat);
int32_t OV5640_DeInit(OV5640_Object_t *pObj);
int32_t OV5640_ReadID(OV5640_Object_t *pObj, uint32_t *Id);
int32_t OV5640_GetCapabilities(OV5640_Object_t *pObj, OV5640_Capabilities_t *Capabilities);

#ifdef __cplusplus
}
#endif

#endif /* OV5640_H_ */
