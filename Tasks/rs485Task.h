/* rs485Task: entry, handle and attributes; the rs485Queue it reads. */
#ifndef RS485TASK_H_
#define RS485TASK_H_

#include <stdint.h>

#include "cmsis_os.h"
#include "stm32h7xx_hal.h"


void rs485Task(void *argument);
/* USART6 receive-complete callback, attached to huart6 by the task. */
void UART6_RxCpltCallback(UART_HandleTypeDef *huart);
extern osThreadId_t rs485TaskHandle;
extern const osThreadAttr_t rs485Task_attributes;
extern osMessageQueueId_t rs485QueueHandle;
extern const osMessageQueueAttr_t rs485Queue_attributes;

#endif /* RS485TASK_H_ */
