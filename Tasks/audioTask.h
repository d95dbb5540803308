/* audioTask: entry, handle and attributes; the codec's register access and the loop-back buffers. */
#ifndef AUDIOTASK_H_
#define AUDIOTASK_H_

#include <stdint.h>

#include "cmsis_os.h"
#include "stm32h7xx_hal.h"

#define CODEC_I2C_ADDR 0x1AU
#define CODEC_SLAVE_ADDR (CODEC_I2C_ADDR << 1)
#define CODEC_I2C_TIMEOUT 10U
#define CODEC_ID 0x1AU
#define CODEC_REV 0x7FU
#define CODEC_REG_REV 62U
#define CODEC_REG_ID 63U

/* Samples of 16 bits per transfer, each way. */
#define AUDIO_BUFFER_SIZE 0x4000U
/* A buffer holds a whole transfer, so recording into one never overwrites what the other plays. */
#define AUDIO_BUFFER_BYTES (AUDIO_BUFFER_SIZE * 2U)
#define AUDIO_BUFFER1_ADDR 0xC0C00000U
#define AUDIO_BUFFER2_ADDR (AUDIO_BUFFER1_ADDR + AUDIO_BUFFER_BYTES)

void audioTask(void *pvParameters);
extern osThreadId_t audioTaskHandle;
extern const osThreadAttr_t audioTask_attributes;

extern uint16_t *const audioBuffer1;
extern uint16_t *const audioBuffer2;

HAL_StatusTypeDef NAU88C22_WriteReg(uint8_t reg, uint16_t val);
HAL_StatusTypeDef NAU88C22_ReadReg(uint8_t reg, uint16_t *val);
/* hi2s2's transmit-and-receive complete callback, installed by the task. */
void audioXferDone(I2S_HandleTypeDef *hi2s);

#endif /* AUDIOTASK_H_ */
