/* The operator's screen: four tabs, the results table, and the update functions the GUI task
 * calls for each event. Runs in the GUI task only (the widget library has no lock). */
#include "gui.h"

#include "canTask.h"
#include "ethTask.h"
#include "ledTask.h"
#include "lvgl_port_display.h"
#include "rs485Task.h"
#include "tervala_logo.h"

/* Free control bits of a table cell, used here as colour tags. The table widget gives them no
   meaning: guiSetTestTableResult sets them and tableDrawEventCb turns green and red into a text
   colour. */
#define TABLE_CELL_GREEN LV_TABLE_CELL_CTRL_CUSTOM_1
#define TABLE_CELL_RED LV_TABLE_CELL_CTRL_CUSTOM_2
#define TABLE_CELL_BLACK LV_TABLE_CELL_CTRL_CUSTOM_3

/* One radio group of the LEDs tab. Its address is the user data of the group's click handler, so
   the object must live as long as the widgets do. */
typedef struct {
  uint8_t ledId;
  uint8_t stateId; /* child index of the ticked box: 1 Blink, 2 On, 3 Off (0 is the title) */
} LedData_t;

static lv_obj_t *tabView;
static lv_obj_t *table;
static lv_style_t styleMonospace;
/* The indicators of the "CB Buttons" box, switched by guiSetLedState. They are separate from the
   five LEDs below, which the operator controls. */
static lv_obj_t *leds[LEDS_COUNT];
static LedData_t led1Data = {0, 1};
static LedData_t led2Data = {1, 1};
static LedData_t led3Data = {2, 1};
static LedData_t led4Data = {3, 1};
static LedData_t led5Data = {4, 1};
static lv_obj_t *cameraImage;
/* 320 x 240 pixels at 2 bytes each, 153600 bytes. */
uint8_t imageBuffer[IMAGE_BUFFER_WIDTH * IMAGE_BUFFER_HEIGHT * IMAGE_BUFFER_BPP];
/* The descriptor is constant but points at the live buffer, so new pixels need no new image
   source, only a redraw. */
static const lv_image_dsc_t imageData = {
    .header = {.magic = 0, .cf = LV_COLOR_FORMAT_RGB565, .flags = 0, .w = IMAGE_BUFFER_WIDTH,
               .h = IMAGE_BUFFER_HEIGHT, .stride = 0, .reserved_2 = 0},
    .data_size = sizeof(imageBuffer),
    .data = imageBuffer,
};
static lv_obj_t *usb1VidLabel, *usb1PidLabel, *usb2VidLabel, *usb2PidLabel;
static lv_obj_t *pingRs485Label, *pingCanLabel, *pingEthLabel;
/* Successful pings in a row for each interface; a failed ping sets its counter back to 0. */
static uint32_t pingRs485Counter, pingCanCounter, pingEthCounter;

static void initCbTestTab(lv_obj_t *parent);
static void initLedTab(lv_obj_t *parent);
static void initUsbTab(lv_obj_t *parent);
static void initPingTab(lv_obj_t *parent);

/* The handler holds no on/off state: it toggles the pin, so the pin itself remembers the setting. */
static void backlightEnableBtnEventCb(lv_event_t *e)
{
  if (lv_event_get_code(e) == LV_EVENT_CLICKED)
  {
    lvgl_display_backlight_change();
  }
}

static void backlightMinMaxBtnEventCb(lv_event_t *e)
{
  if (lv_event_get_code(e) == LV_EVENT_CLICKED)
  {
    lvgl_display_brightness_change();
  }
}

/* Starts a ping without waiting for it. The trigger goes to the RS485 task's queue, and the label
   shows "..." until guiUpdateRs485Ping writes the outcome. */
static void pingRs485BtnCb(lv_event_t *e)
{
  if (lv_event_get_code(e) == LV_EVENT_CLICKED)
  {
    uint8_t pingTrigger = 1;
    lv_label_set_text(pingRs485Label, "PING: ...");
    /* The timeout is 0 because this runs in the GUI task, and waiting here would freeze the
       screen. With the queue's five places taken, the click adds no ping. */
    osMessageQueuePut(rs485QueueHandle, &pingTrigger, 0, 0);
  }
}

/* Same path as the RS485 button, through the CAN queue; guiUpdateCanPing replaces the "..." text. */
static void pingCanBtnCb(lv_event_t *e)
{
  if (lv_event_get_code(e) == LV_EVENT_CLICKED)
  {
    uint8_t pingTrigger = 1;
    lv_label_set_text(pingCanLabel, "PING: ...");
    osMessageQueuePut(canQueueHandle, &pingTrigger, 0, 0);
  }
}

/* Same path again, through the Ethernet queue; guiUpdateEthPing replaces the "..." text. */
static void pingEthBtnCb(lv_event_t *e)
{
  if (lv_event_get_code(e) == LV_EVENT_CLICKED)
  {
    uint8_t pingTrigger = 1;
    lv_label_set_text(pingEthLabel, "PING: ...");
    osMessageQueuePut(ethQueueHandle, &pingTrigger, 0, 0);
  }
}

/* Radio buttons: exactly one box of a group is ticked, and it is the state last sent. */
static void checkBoxEventHandler(lv_event_t *e)
{
  if (lv_event_get_code(e) != LV_EVENT_CLICKED)
  {
    return;
  }
  LedData_t *ledData = (LedData_t *)lv_event_get_user_data(e);
  /* The handler sits on the container and the clicks bubble up from the boxes: the current target
     is the container, the target is the widget that was clicked. */
  lv_obj_t *container = lv_event_get_current_target_obj(e);
  lv_obj_t *currentButton = lv_event_get_target_obj(e);
  lv_obj_t *oldButton = lv_obj_get_child(container, ledData->stateId);
  /* A click on the container's own area, or on the title (labels are not clickable by default),
     selects nothing. */
  if (currentButton == container)
  {
    return;
  }
  /* The child index names the state directly, because the title takes index 0 and the boxes follow
     as 1 to 3. */
  uint32_t newActiveId = (uint32_t)lv_obj_get_index(currentButton);
  if (newActiveId == ledData->stateId)
  {
    /* The click has just cleared the ticked box: tick it again, nothing changes. */
    lv_obj_add_state(oldButton, LV_STATE_CHECKED);
    return;
  }
  /* LVGL has already ticked the clicked box, so only the old one must be cleared. */
  lv_obj_remove_state(oldButton, LV_STATE_CHECKED);
  ledData->stateId = (uint8_t)newActiveId;
  LedEvent_t ledEvent = {};
  ledEvent.ledId = ledData->ledId;
  /* Shifts the child index to the LED state: Blink 1 becomes 0, On 2 becomes 1, Off 3 becomes 2.
     The order of the boxes and of LedState_t must therefore agree. */
  ledEvent.ledState = (LedState_t)(newActiveId - 1);
  osMessageQueuePut(ledQueueHandle, &ledEvent, 0, 0);
}

static lv_obj_t *checkButtonCreate(lv_obj_t *parent, const char *label)
{
  lv_obj_t *checkBox = lv_checkbox_create(parent);
  lv_checkbox_set_text(checkBox, label);
  /* Without bubbling the click would end at the box and never reach the handler on the container. */
  lv_obj_add_flag(checkBox, LV_OBJ_FLAG_EVENT_BUBBLE);
  return checkBox;
}

/* Builds one radio group. The creation order is part of the logic: the title must come first and
   the boxes in the order Blink, On, Off, because checkBoxEventHandler works with child indices. */
static void checkBoxCreate(lv_obj_t *parent, int32_t x, int32_t y, LedData_t *ledData, const char *title)
{
  lv_obj_t *container = lv_obj_create(parent);
  lv_obj_set_flex_flow(container, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_size(container, 140, 180);
  lv_obj_set_pos(container, x, y);
  lv_obj_add_event_cb(container, checkBoxEventHandler, LV_EVENT_CLICKED, ledData);

  lv_obj_t *titleLabel = lv_label_create(container);
  lv_label_set_text(titleLabel, title);
  checkButtonCreate(container, "Blink");
  checkButtonCreate(container, "On");
  checkButtonCreate(container, "Off");

  /* Blink is the initial choice. Only the tick and the stored index are set; no event goes to the
     LED task from here. */
  ledData->stateId = 1;
  lv_obj_add_state(lv_obj_get_child(container, 1), LV_STATE_CHECKED);
}

static lv_obj_t *buttonCreate(lv_obj_t *parent, int32_t x, int32_t y, int32_t w, int32_t h, const char *text,
                              lv_event_cb_t cb)
{
  lv_obj_t *button = lv_button_create(parent);
  lv_obj_set_pos(button, x, y);
  lv_obj_set_size(button, w, h);
  lv_obj_add_event_cb(button, cb, LV_EVENT_CLICKED, NULL);
  lv_obj_t *label = lv_label_create(button);
  lv_label_set_text(label, text);
  lv_obj_center(label);
  return button;
}

/* A box that stacks its children in a column and spreads them evenly, so the callers set no
   positions for the labels inside. */
static lv_obj_t *columnBoxCreate(lv_obj_t *parent, int32_t x, int32_t y, int32_t w, int32_t h)
{
  lv_obj_t *box = lv_obj_create(parent);
  lv_obj_set_flex_flow(box, LV_FLEX_FLOW_COLUMN);
  lv_obj_set_flex_align(box, LV_FLEX_ALIGN_SPACE_AROUND, LV_FLEX_ALIGN_SPACE_AROUND, LV_FLEX_ALIGN_SPACE_AROUND);
  lv_obj_set_size(box, w, h);
  lv_obj_set_pos(box, x, y);
  return box;
}

static void ledBoxCreate(lv_obj_t *parent, int32_t x, int32_t y)
{
  lv_obj_t *box = lv_obj_create(parent);
  lv_obj_set_size(box, 300, 110);
  lv_obj_set_pos(box, x, y);
  lv_obj_t *title = lv_label_create(box);
  lv_label_set_text(title, "CB Buttons");
  lv_obj_set_pos(title, 70, 0);
  for (int i = 0; i < LEDS_COUNT; i++)
  {
    leds[i] = lv_led_create(box);
    lv_led_set_color(leds[i], lv_palette_main(LV_PALETTE_RED));
    lv_led_off(leds[i]);
    /* Spaced 60 pixels apart: x is 25, 85, 145 and 205. */
    lv_obj_set_pos(leds[i], 25 + 60 * i, 35);
  }
}

/* Needs a display to exist already, since the tabs go on its active screen. It must finish before
   any update function is called, because those write to widgets created here. */
void guiInit(void)
{
  tabView = lv_tabview_create(lv_screen_active());
  lv_tabview_set_tab_bar_position(tabView, LV_DIR_TOP);
  lv_tabview_set_tab_bar_size(tabView, 50);

  lv_obj_t *cbTestTab = lv_tabview_add_tab(tabView, "CB Test");
  lv_obj_t *ledTab = lv_tabview_add_tab(tabView, "LEDs");
  lv_obj_t *usbTab = lv_tabview_add_tab(tabView, "USB");
  lv_obj_t *pingTab = lv_tabview_add_tab(tabView, "Ping");

  initCbTestTab(cbTestTab);
  initLedTab(ledTab);
  initUsbTab(usbTab);
  initPingTab(pingTab);
}

static void initCbTestTab(lv_obj_t *parent)
{
  buttonCreate(parent, 10, 20, 300, 100, "Backlight ON/OFF", backlightEnableBtnEventCb);
  buttonCreate(parent, 10, 160, 300, 100, "Backlight MIN/MAX", backlightMinMaxBtnEventCb);

  /* The style is a static object because LVGL keeps a pointer to it, not a copy. */
  lv_style_init(&styleMonospace);
  /* With a fixed-width font the 12-character test names put all results in one column. */
  lv_style_set_text_font(&styleMonospace, &lv_font_unscii_8);
  table = lv_table_create(parent);
  lv_obj_add_style(table, &styleMonospace, LV_PART_ITEMS);
  lv_table_set_column_count(table, 1);
  lv_table_set_row_count(table, TestType_TestsCnt);
  lv_table_set_column_width(table, 0, 250);
  lv_obj_set_size(table, 260, 510);
  lv_obj_set_pos(table, 720, 0);
  lv_obj_set_style_pad_ver(table, 17, LV_PART_ITEMS);
  lv_obj_add_event_cb(table, tableDrawEventCb, LV_EVENT_DRAW_TASK_ADDED, NULL);
  /* Without this flag LVGL does not send the draw-task events that the colouring callback relies
     on. */
  lv_obj_add_flag(table, LV_OBJ_FLAG_SEND_DRAW_TASK_EVENTS);
  /* Every row starts as IN PROGRESS, so a test that never reports stays visible as unfinished. The
     table must exist before this loop. */
  for (int type = 0; type < TestType_TestsCnt; type++)
  {
    guiSetTestTableResult((TestType_t)type, TestResult_InProgress);
  }

  ledBoxCreate(parent, 10, 300);

  cameraImage = lv_image_create(parent);
  lv_obj_set_pos(cameraImage, 350, 25);
  lv_image_set_src(cameraImage, &imageData);

  lv_obj_t *logo = lv_image_create(parent);
  /* The logo's pixels are in the QSPI flash, so drawing it needs the mapping that main sets up
     before the kernel starts. */
  lv_image_set_src(logo, &tervala_logo);
  lv_obj_set_pos(logo, 385, 320);
}

/* The titles follow the LED numbers: 0 to 4 are pins PA0, PA5, PI11, PE6 and PE5. */
static void initLedTab(lv_obj_t *parent)
{
  checkBoxCreate(parent, 20, 160, &led1Data, "LED A.0");
  checkBoxCreate(parent, 220, 160, &led2Data, "LED A.5");
  checkBoxCreate(parent, 420, 160, &led3Data, "LED I.11");
  checkBoxCreate(parent, 620, 160, &led4Data, "LED E.6");
  checkBoxCreate(parent, 820, 160, &led5Data, "LED E.5");
}

static void initUsbTab(lv_obj_t *parent)
{
  lv_obj_t *title = lv_label_create(parent);
  lv_label_set_text(title, "USB Mass Storage Device detection");
  lv_obj_set_pos(title, 325, 25);

  lv_obj_t *usb1 = columnBoxCreate(parent, 210, 100, 200, 200);
  lv_label_set_text(lv_label_create(usb1), "USB1");
  usb1VidLabel = lv_label_create(usb1);
  lv_label_set_text(usb1VidLabel, "VID: ------");
  usb1PidLabel = lv_label_create(usb1);
  lv_label_set_text(usb1PidLabel, "PID: ------");

  lv_obj_t *usb2 = columnBoxCreate(parent, 610, 100, 200, 200);
  lv_label_set_text(lv_label_create(usb2), "USB2");
  usb2VidLabel = lv_label_create(usb2);
  lv_label_set_text(usb2VidLabel, "VID: ------");
  usb2PidLabel = lv_label_create(usb2);
  lv_label_set_text(usb2PidLabel, "PID: ------");
}

/* Builds the button and status box of one interface and returns the status label, which the caller
   must keep, because both the button handler and the update function write to it. */
static lv_obj_t *pingColumnCreate(lv_obj_t *parent, int32_t x, const char *title, lv_event_cb_t cb)
{
  buttonCreate(parent, x, 100, 250, 100, "Ping", cb);
  lv_obj_t *box = columnBoxCreate(parent, x, 250, 250, 200);
  lv_label_set_text(lv_label_create(box), title);
  lv_obj_t *status = lv_label_create(box);
  lv_label_set_text(status, "PING: 0");
  return status;
}

static void initPingTab(lv_obj_t *parent)
{
  lv_obj_t *title = lv_label_create(parent);
  lv_label_set_text(title, "Ping RS485 / CAN / ETH interfaces");
  lv_obj_set_pos(title, 325, 25);

  /* The button exists before its label pointer is stored. That is harmless because clicks are
     delivered later, by the same task. */
  pingRs485Label = pingColumnCreate(parent, 135, "RS485", pingRs485BtnCb);
  pingRs485Counter = 0;
  pingCanLabel = pingColumnCreate(parent, 400, "CAN", pingCanBtnCb);
  pingCanCounter = 0;
  pingEthLabel = pingColumnCreate(parent, 675, "ETH", pingEthBtnCb);
  pingEthCounter = 0;
}

void guiSetTestTableResult(TestType_t type, TestResult_t result)
{
  /* The test number is the row, and the text is name plus result, for example "ETH.........OK". */
  lv_table_set_cell_value_fmt(table, type, 0, "%s%s", getTestTypeStr(type), getTestResultStr(result));
  if (result == TestResult_OK)
  {
    lv_table_add_cell_ctrl(table, type, 0, TABLE_CELL_GREEN);
  }
  else if (result == TestResult_Failed)
  {
    lv_table_add_cell_ctrl(table, type, 0, TABLE_CELL_RED);
  }
  else
  {
    lv_table_add_cell_ctrl(table, type, 0, TABLE_CELL_BLACK);
  }
}

/* Runs while the table is being drawn, once for each draw task added, and changes the text colour
   in the task's descriptor before it is rendered. */
void tableDrawEventCb(lv_event_t *e)
{
  lv_obj_t *obj = lv_event_get_target_obj(e);
  lv_draw_task_t *drawTask = lv_event_get_draw_task(e);
  lv_draw_dsc_base_t *base = (lv_draw_dsc_base_t *)drawTask->draw_dsc;
  /* Only cells carry a row and column in id1 and id2; the table's background and scrollbar are
     left alone. */
  if (base->part != LV_PART_ITEMS)
  {
    return;
  }
  uint32_t row = base->id1;
  uint32_t col = base->id2;
  lv_draw_label_dsc_t *labelDsc = lv_draw_task_get_label_dsc(drawTask);
  /* A cell also produces tasks such as its background fill, which have no label descriptor. */
  if (labelDsc == NULL)
  {
    return;
  }
  if (lv_table_has_cell_ctrl(obj, row, col, TABLE_CELL_GREEN))
  {
    labelDsc->color = lv_palette_main(LV_PALETTE_GREEN);
  }
  else if (lv_table_has_cell_ctrl(obj, row, col, TABLE_CELL_RED))
  {
    labelDsc->color = lv_palette_main(LV_PALETTE_RED);
  }
}

void guiSetLedState(uint8_t id, uint8_t state)
{
  /* The id arrives from outside this file, so it is checked before it indexes leds. */
  if (id >= LEDS_COUNT)
  {
    return;
  }
  if (state)
  {
    lv_led_set_brightness(leds[id], 255);
  }
  else
  {
    lv_led_off(leds[id]);
  }
}

void guiUpdateCameraImage(void)
{
  /* The pixels change in place, which LVGL cannot notice. Marking the image invalid makes the next
     refresh draw the new frame. */
  lv_obj_invalidate(cameraImage);
}

/* The ids 0 and 1 are the ones main passes to the two USB tasks; any other id is ignored. The
   numbers print as hex without padding, so 0x781 shows as "VID: 0x781". */
void guiSetUsbLabel(uint8_t usbId, uint8_t attached, uint32_t vid, uint32_t pid)
{
  lv_obj_t *vidLabel;
  lv_obj_t *pidLabel;
  if (usbId == 0)
  {
    vidLabel = usb1VidLabel;
    pidLabel = usb1PidLabel;
  }
  else if (usbId == 1)
  {
    vidLabel = usb2VidLabel;
    pidLabel = usb2PidLabel;
  }
  else
  {
    return;
  }
  if (attached)
  {
    lv_label_set_text_fmt(vidLabel, "VID: 0x%lx", (unsigned long)vid);
    lv_label_set_text_fmt(pidLabel, "PID: 0x%lx", (unsigned long)pid);
  }
  else
  {
    lv_label_set_text(vidLabel, "VID: ------");
    lv_label_set_text(pidLabel, "PID: ------");
  }
}

/* Counts successes in a row: good, good, failed, good shows 1, 2, FAILED, 1. */
static void updatePing(lv_obj_t *label, uint32_t *counter, uint8_t state)
{
  if (state)
  {
    (*counter)++;
    lv_label_set_text_fmt(label, "PING: %lu", (unsigned long)*counter);
  }
  else
  {
    *counter = 0;
    lv_label_set_text(label, "PING: FAILED");
  }
}

void guiUpdateRs485Ping(uint8_t state)
{
  updatePing(pingRs485Label, &pingRs485Counter, state);
}

void guiUpdateCanPing(uint8_t state)
{
  updatePing(pingCanLabel, &pingCanCounter, state);
}

/* Follows the same counting rule as updatePing but adds the time, for example "PING: 3 [12 ms]". */
void guiUpdateEthPing(uint8_t state, uint32_t ms)
{
  if (state)
  {
    pingEthCounter++;
    lv_label_set_text_fmt(pingEthLabel, "PING: %lu [%lu ms]", (unsigned long)pingEthCounter, (unsigned long)ms);
  }
  else
  {
    pingEthCounter = 0;
    lv_label_set_text(pingEthLabel, "PING: FAILED");
  }
}
