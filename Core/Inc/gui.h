/* The operator's screen: the results table and the interactive tabs, built and updated by the GUI
 * task only. */
#ifndef GUI_H_
#define GUI_H_

#include <stdint.h>

#include "lvgl.h"
#include "test.h"

#define IMAGE_BUFFER_WIDTH 320
#define IMAGE_BUFFER_HEIGHT 240
#define IMAGE_BUFFER_BPP 2

#define LEDS_COUNT 4

/* Camera pixels (RGB565), written by the camera task, shown by the camera image. */
extern uint8_t imageBuffer[IMAGE_BUFFER_WIDTH * IMAGE_BUFFER_HEIGHT * IMAGE_BUFFER_BPP];

void guiInit(void);
void guiSetTestTableResult(TestType_t type, TestResult_t result);
void tableDrawEventCb(lv_event_t *e);

void guiSetLedState(uint8_t id, uint8_t state);
void guiUpdateCameraImage(void);
void guiSetUsbLabel(uint8_t usbId, uint8_t attached, uint32_t vid, uint32_t pid);
void guiUpdateRs485Ping(uint8_t state);
void guiUpdateCanPing(uint8_t state);
/* The ping time arrives as the full millisecond count (a 300 ms ping reads 300, not 44). */
void guiUpdateEthPing(uint8_t state, uint32_t ms);

#endif /* GUI_H_ */
