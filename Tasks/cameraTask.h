/* cameraTask: entry, handle and attributes; the OV5640 probe, its bus binding and the frame size. */
#ifndef CAMERATASK_H_
#define CAMERATASK_H_

#include <stdint.h>

#include "cmsis_os.h"
#include "ov5640.h"

#define CAMERA_OV5640_ADDRESS (OV5640_I2C_ADDRESS << 1)

void cameraTask(void *argument);
extern osThreadId_t cameraTaskHandle;
extern const osThreadAttr_t cameraTask_attributes;

extern OV5640_Object_t OV5640Obj;
extern uint32_t CameraId;
extern OV5640_Capabilities_t Camera_Cap;

/* 0: the sensor is set up; 1: the bus binding, the ID read, the set-up or the capability query
 * failed; 2: the sensor answered with another ID. */
int32_t OV5640_Probe(uint32_t Resolution, uint32_t PixelFormat);
/* A frame of that resolution and pixel format in 32-bit words; 0 for an unknown resolution. */
uint32_t GetCameraBufferSize(uint32_t Resolution, uint32_t PixelFormat);

/* The OV5640 bus binding on I2C3 (set up at start-up, shared with the touch controller). */
int32_t BSP_I2C3_Init(void);
int32_t BSP_I2C3_DeInit(void);
int32_t BSP_I2C3_WriteReg16(uint16_t DevAddr, uint16_t Reg, uint8_t *pData, uint16_t Length);
int32_t BSP_I2C3_ReadReg16(uint16_t DevAddr, uint16_t Reg, uint8_t *pData, uint16_t Length);
int32_t BSP_GetTick(void);

#endif /* CAMERATASK_H_ */
