/*
 * Sets up an OV5640 sensor over I2C3, then restarts a one-frame DMA capture into imageBuffer every
 * 500 ms and posts an event that makes the GUI refresh the picture. The sensor driver reaches the
 * bus through the table of BSP functions that OV5640_Probe registers, so registration has to come
 * before the ID read and the set-up.
 */
#include "cameraTask.h"

#include "gui.h"
#include "guiTask.h"
#include "main.h"

#define CAMERA_REFRESH_MS 500U

osThreadId_t cameraTaskHandle;
const osThreadAttr_t cameraTask_attributes = {
  .name = "cameraTask",
  .stack_size = 512,
  .priority = (osPriority_t)osPriorityNormal,
};

OV5640_Object_t OV5640Obj;
uint32_t CameraId;
OV5640_Capabilities_t Camera_Cap;

int32_t BSP_I2C3_Init(void)
{
  return 0;
}

int32_t BSP_I2C3_DeInit(void)
{
  return 0;
}

int32_t BSP_I2C3_WriteReg16(uint16_t DevAddr, uint16_t Reg, uint8_t *pData, uint16_t Length)
{
  /* Blocks until the transfer ends or times out; error, busy and timeout all come back as 1. */
  return HAL_I2C_Mem_Write(&hi2c3, DevAddr, Reg, I2C_MEMADD_SIZE_16BIT, pData, Length, OV5640_I2C_TIMEOUT_DEFAULT) == HAL_OK
             ? 0
             : 1;
}

int32_t BSP_I2C3_ReadReg16(uint16_t DevAddr, uint16_t Reg, uint8_t *pData, uint16_t Length)
{
  return HAL_I2C_Mem_Read(&hi2c3, DevAddr, Reg, I2C_MEMADD_SIZE_16BIT, pData, Length, OV5640_I2C_TIMEOUT_DEFAULT) == HAL_OK
             ? 0
             : 1;
}

int32_t BSP_GetTick(void)
{
  return (int32_t)HAL_GetTick();
}

uint32_t GetCameraBufferSize(uint32_t Resolution, uint32_t PixelFormat)
{
  /* Every format other than RGB888 is counted as two bytes per pixel. The division by 4 turns
     bytes into DMA words: 320 x 240 in RGB565 is 153600 bytes, so 38400 words. */
  uint32_t bytesPerPixel = PixelFormat == OV5640_RGB888 ? 3U : 2U;
  switch (Resolution)
  {
    case OV5640_R160x120:
      return 160U * 120U * bytesPerPixel / 4U;
    case OV5640_R320x240:
      return 320U * 240U * bytesPerPixel / 4U;
    case OV5640_R480x272:
      return 480U * 272U * bytesPerPixel / 4U;
    case OV5640_R640x480:
      return 640U * 480U * bytesPerPixel / 4U;
    case OV5640_R800x480:
      return 800U * 480U * bytesPerPixel / 4U;
    default:
      return 0U;
  }
}

int32_t OV5640_Probe(uint32_t Resolution, uint32_t PixelFormat)
{
  OV5640_IO_t IOCtx;
  IOCtx.Init = BSP_I2C3_Init;
  IOCtx.DeInit = BSP_I2C3_DeInit;
  IOCtx.Address = CAMERA_OV5640_ADDRESS;
  IOCtx.WriteReg = BSP_I2C3_WriteReg16;
  IOCtx.ReadReg = BSP_I2C3_ReadReg16;
  IOCtx.GetTick = BSP_GetTick;

  if (OV5640_RegisterBusIO(&OV5640Obj, &IOCtx) != OV5640_OK)
  {
    return 1;
  }
  if (OV5640_ReadID(&OV5640Obj, &CameraId) != OV5640_OK)
  {
    return 1;
  }
  /* Checked before Init, so that a different chip at this address is not sent the OV5640 set-up. */
  if (CameraId != OV5640_ID)
  {
    return 2;
  }
  if (OV5640_CAMERA_Driver.Init(&OV5640Obj, Resolution, PixelFormat) != OV5640_OK)
  {
    return 1;
  }
  if (OV5640_CAMERA_Driver.GetCapabilities(&OV5640Obj, &Camera_Cap) != OV5640_OK)
  {
    return 1;
  }
  return 0;
}

void cameraTask(void *argument)
{
  (void)argument;
  GuiEvent_t event = {};
  event.type = GuiEventType_Camera;

  /* Without a camera the captures never finish and the picture keeps what it had: the operator
   * sees that on the screen, so the result is not looked at. */
  OV5640_Probe(OV5640_R320x240, OV5640_RGB565);

  for (;;)
  {
    /* Ends a capture that is still waiting for its frame, which frees the DMA stream for the next
       start. */
    HAL_DCMI_Stop(&hdcmi);
    HAL_DCMI_Start_DMA(&hdcmi, DCMI_MODE_SNAPSHOT, (uintptr_t)imageBuffer,
                       GetCameraBufferSize(OV5640_R320x240, OV5640_RGB565));
    /* The DMA fills the buffer during this wait; the event follows whether or not a frame has
       arrived. */
    osDelay(CAMERA_REFRESH_MS);
    osMessageQueuePut(guiEventQueueHandle, &event, 0, 0);
  }
}
