#include "audioTask.h"

#include <stdio.h>

#include "main.h"

#define XFER_DONE_FLAG 1U

osThreadId_t audioTaskHandle;
const osThreadAttr_t audioTask_attributes = {
  .name = "audioTask",
  .stack_size = 1024,
  .priority = (osPriority_t)osPriorityRealtime,
};

/* Only the DMA reads and writes them; they start with whatever the SDRAM holds. */
uint16_t *const audioBuffer1 = (uint16_t *)AUDIO_BUFFER1_ADDR;
uint16_t *const audioBuffer2 = (uint16_t *)AUDIO_BUFFER2_ADDR;

typedef struct
{
  uint8_t reg;
  uint16_t val;
} CodecSetting_t;

/* Power, interface and headphone volume: the codec plays its input back. */
static const CodecSetting_t codecConfig[] = {
  {1, 0x01F},
  {2, 0x1FF},
  {3, 0x1EF},
  {6, 0x000},
  {4, 0x010},
  {52, 0x030},
  {53, 0x130},
};

HAL_StatusTypeDef NAU88C22_WriteReg(uint8_t reg, uint16_t val)
{
  uint8_t frame[2];
  /* 7-bit register address, then the 9-bit value: its bit 8 rides in the first byte. */
  frame[0] = (uint8_t)((reg << 1) | ((val >> 8) & 0x01U));
  frame[1] = (uint8_t)(val & 0xFFU);
  return HAL_I2C_Master_Transmit(&hi2c1, CODEC_SLAVE_ADDR, frame, 2, CODEC_I2C_TIMEOUT);
}

HAL_StatusTypeDef NAU88C22_ReadReg(uint8_t reg, uint16_t *val)
{
  uint8_t data[2];
  HAL_StatusTypeDef status = HAL_I2C_Mem_Read(&hi2c1, CODEC_SLAVE_ADDR, (uint8_t)(reg << 1), I2C_MEMADD_SIZE_8BIT,
                                              data, 2, CODEC_I2C_TIMEOUT);
  if (status == HAL_OK)
  {
    *val = (uint16_t)(data[0] * 256U + data[1]);
  }
  return status;
}

void audioXferDone(I2S_HandleTypeDef *hi2s)
{
  (void)hi2s;
  osThreadFlagsSet(audioTaskHandle, XFER_DONE_FLAG);
}

void audioTask(void *pvParameters)
{
  (void)pvParameters;
  uint16_t codecId = 0;
  uint16_t codecRev = 0;
  uint8_t bufferSwitch;

  NAU88C22_WriteReg(0, 0x001);
  osDelay(5);
  NAU88C22_WriteReg(1, 0x000);
  osDelay(5);
  /* A failed read leaves 0, which the check below rejects. */
  NAU88C22_ReadReg(CODEC_REG_REV, &codecRev);
  NAU88C22_ReadReg(CODEC_REG_ID, &codecId);
  printf("NAU88C22 codec ID: %02x, rev: %02x\r\n", codecId, codecRev);
  if (codecId != CODEC_ID || codecRev != CODEC_REV)
  {
    puts("NAU88C22 codec ID ERROR\r");
    for (;;)
    {
      osDelay(1000);
    }
  }

  for (uint32_t i = 0; i < sizeof codecConfig / sizeof codecConfig[0]; i++)
  {
    NAU88C22_WriteReg(codecConfig[i].reg, codecConfig[i].val);
  }
  hi2s2.TxRxCpltCallback = audioXferDone;

  /* What one transfer records, the next one plays. */
  HAL_I2SEx_TransmitReceive_DMA(&hi2s2, audioBuffer1, audioBuffer2, AUDIO_BUFFER_SIZE);
  bufferSwitch = 1;
  for (;;)
  {
    osThreadFlagsWait(XFER_DONE_FLAG, osFlagsWaitAny, osWaitForever);
    HAL_I2S_DMAStop(&hi2s2);
    if (bufferSwitch == 1)
    {
      HAL_I2SEx_TransmitReceive_DMA(&hi2s2, audioBuffer2, audioBuffer1, AUDIO_BUFFER_SIZE);
      bufferSwitch = 0;
    }
    else
    {
      HAL_I2SEx_TransmitReceive_DMA(&hi2s2, audioBuffer1, audioBuffer2, AUDIO_BUFFER_SIZE);
      bufferSwitch = 1;
    }
  }
}
