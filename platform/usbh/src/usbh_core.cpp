// The host's core: its start, class table and pipes, and the host thread that follows the port
// (attachment, reset, enumeration, class start, disconnection). The thread sleeps on its message
// queue; the controller's interrupt callbacks post to it.
#include <cstring>
#include <initializer_list>

#include "usbh_internal.h"

namespace {

// Follows one device at a time through the port. The interrupt callbacks set flags in
// phost->device and post a message. The thread wakes on a message, ignores its content and looks
// at the flags again. gState moves from HOST_IDLE through attached() to a running class or
// HOST_ABORT_STATE, and disconnected() brings it back to HOST_IDLE. USBH_Init has to come first
// because it clears the whole handle, registered classes included; USBH_RegisterClass and then
// USBH_Start follow.
constexpr uint32_t kQueueDepth = 16;
constexpr uint32_t kDebounceMs = 100;      // contacts settle after a plug
constexpr uint32_t kResetRecoveryMs = 10;  // a device may ignore the bus this long after reset
constexpr uint32_t kEnableWaitMs = 100;    // port enable after a reset
constexpr uint8_t kMaxResets = 3;
constexpr uint8_t kMaxEnumerations = 3;

// Puts with a zero time-out, so it can run in an interrupt. A full queue drops the message, but
// the messages already in it still wake the thread, which then reads the flags.
void post(USBH_HandleTypeDef* phost, uint32_t event) {
  phost->os_msg = event;
  (void)osMessageQueuePut(phost->os_event, &phost->os_msg, 0U, 0U);
}

void notify(USBH_HandleTypeDef* phost, uint8_t event) {
  if (phost->pUser != nullptr) phost->pUser(phost, event);
}

// Clears everything that belonged to the device that was in the port.
void forget_device(USBH_HandleTypeDef* phost) {
  // Empties the whole pipe table, control pipes included, so enumerate() allocates those again.
  // is_connected and is_disconnected are left alone, since an interrupt may just have set them.
  for (uint32_t& p : phost->Pipes) p = 0;
  std::memset(&phost->device.DevDesc, 0, sizeof phost->device.DevDesc);
  std::memset(&phost->device.CfgDesc, 0, sizeof phost->device.CfgDesc);
  phost->device.address = USBH_DEVICE_ADDRESS_DEFAULT;
  phost->device.speed = USBH_SPEED_FULL;
  phost->device.EnumCnt = 0;
  phost->device.RstCnt = 0;
  phost->device.current_interface = 0;
  phost->Control.pipe_size = USBH_MPS_DEFAULT;
  phost->Control.errorcount = 0;
  phost->Timeout = 0;
  phost->EnumState = ENUM_IDLE;
}

// Resets the port until it is enabled; false when it never is (or the device went).
bool reset_port(USBH_HandleTypeDef* phost) {
  // RstCnt is not cleared here but by the caller, before each new enumeration attempt: three
  // attempts with three resets each make nine resets at most.
  while (phost->device.RstCnt < kMaxResets) {
    ++phost->device.RstCnt;
    // Cleared before the reset, so that a 1 seen below comes from USBH_LL_PortEnabled after this
    // reset and not from an earlier one.
    phost->device.PortEnabled = 0;
    if (USBH_LL_ResetPort(phost) != USBH_OK) continue;
    uint32_t waited = 0;
    // Messages of other kinds also wake this wait, so the flag is read again each time; a wait
    // that passes without a message ends the loop.
    while (phost->device.PortEnabled == 0 && !usbh::gone(phost) && waited < kEnableWaitMs) {
      if (!usbh::wait_message(phost, kEnableWaitMs)) waited = kEnableWaitMs;
    }
    if (usbh::gone(phost)) return false;
    if (phost->device.PortEnabled != 0) {
      osDelay(kResetRecoveryMs);
      return true;
    }
  }
  USBH_ErrLog("USB Reset Failed, Please unplug the Device.");
  return false;
}

// One device, from its plug to the point where it works or the host gives up on it.
void attached(USBH_HandleTypeDef* phost) {
  // Leaving HOST_IDLE keeps host_thread from calling this again for the same device. After a
  // failure the state stays at HOST_ABORT_STATE until the unplug.
  phost->gState = HOST_DEV_WAIT_FOR_ATTACHMENT;
  USBH_UsrLog("USB Device Connected");
  notify(phost, HOST_USER_CONNECTION);
  osDelay(kDebounceMs);
  // An unplug during the debounce is left to host_thread, which calls disconnected() right after
  // this returns.
  if (usbh::gone(phost)) return;
  forget_device(phost);
  for (;;) {
    if (!reset_port(phost)) {
      phost->gState = HOST_ABORT_STATE;
      return;
    }
    phost->gState = HOST_DEV_ATTACHED;
    const USBH_SpeedTypeDef speed = USBH_LL_GetSpeed(phost);
    phost->device.speed = static_cast<uint8_t>(speed);
    phost->gState = HOST_ENUMERATION;
    const USBH_StatusTypeDef st = usbh::enumerate(phost);
    // Tested before the status: a transfer cut short by an unplug is neither counted as a failed
    // attempt nor reported to the user as an error.
    if (usbh::gone(phost)) return;
    if (st == USBH_OK) break;
    // NOT_SUPPORTED ends at once, as it stands for descriptors the host cannot use, and a retry
    // would read the same ones. Other failures raise EnumCnt: 1 and 2 lead to a new reset, 3 gives
    // up.
    if (st == USBH_NOT_SUPPORTED || ++phost->device.EnumCnt >= kMaxEnumerations) {
      if (st != USBH_NOT_SUPPORTED) USBH_ErrLog("Control error, Device not responding, Please unplug the Device.");
      phost->gState = HOST_ABORT_STATE;
      notify(phost, HOST_USER_UNRECOVERED_ERROR);
      return;
    }
    USBH_UsrLog("Control error: Device not responding");
    phost->device.RstCnt = 0;
  }
  usbh::start_class(phost);
}

// The order matters: the controller stops first, the class gives back its pipes and memory while
// its data is still reachable, and forget_device clears the pipe table last. The user hears of it
// before the port is started again.
void disconnected(USBH_HandleTypeDef* phost) {
  phost->gState = HOST_DEV_DISCONNECTED;
  (void)USBH_LL_Stop(phost);
  if (phost->pActiveClass != nullptr) {
    (void)phost->pActiveClass->DeInit(phost);
    phost->pActiveClass = nullptr;
  }
  for (uint8_t pipe : {phost->Control.pipe_in, phost->Control.pipe_out}) {
    (void)USBH_ClosePipe(phost, pipe);
    (void)USBH_FreePipe(phost, pipe);
  }
  forget_device(phost);
  notify(phost, HOST_USER_DISCONNECTION);
  USBH_UsrLog("USB Device disconnected");
  // Ready for the next device.
  phost->device.is_disconnected = 0;
  (void)USBH_LL_Start(phost);
  // A plug reported between the start above and this line is not lost: its message stays queued
  // until the thread's next pass, when the state is idle.
  phost->gState = HOST_IDLE;
}

void host_thread(void* argument) {
  auto* phost = static_cast<USBH_HandleTypeDef*>(argument);
  for (;;) {
    (void)usbh::wait_message(phost, osWaitForever);
    // The connection is tested before the disconnection because a wait inside attached() may
    // already have taken the unplug's message. The flag is then handled in the same pass, without
    // another wake-up.
    if (phost->device.is_connected != 0 && phost->gState == HOST_IDLE) attached(phost);
    if (phost->device.is_disconnected != 0) disconnected(phost);
    if (phost->gState == HOST_CLASS && phost->pActiveClass != nullptr &&
        phost->pActiveClass->BgndProcess != nullptr) {
      (void)phost->pActiveClass->BgndProcess(phost);
    }
  }
}

}  // namespace

namespace usbh {

// Drops the message's value. True means that something happened, so callers have to check their
// own condition again.
bool wait_message(USBH_HandleTypeDef* phost, uint32_t ticks) {
  uint32_t msg = 0;
  return osMessageQueueGet(phost->os_event, &msg, nullptr, ticks) == osOK;
}

USBH_URBStateTypeDef wait_urb(USBH_HandleTypeDef* phost, uint8_t pipe, uint32_t timeout_ms) {
  // Differences of unsigned counters survive a wrap: from 0xFFFFFFF0 to 0x10 is 0x20, or 32
  // frames.
  const uint32_t start = phost->Timer;
  const uint32_t start_tick = osKernelGetTickCount();
  phost->Timeout = start + timeout_ms;
  for (;;) {
    // Read before the first sleep, so a transfer that has already ended is seen even if an earlier
    // wait took its message.
    const USBH_URBStateTypeDef st = USBH_LL_GetURBState(phost, pipe);
    if (st != USBH_URB_IDLE) {
      phost->Timeout = 0;
      return st;
    }
    if (gone(phost)) break;
    // Frames count while the bus is busy; the kernel's clock backs them up.
    if (phost->Timer - start >= timeout_ms || osKernelGetTickCount() - start_tick >= timeout_ms + kTickSlack) {
      USBH_DbgLog("Pipe %u: no answer within %lu ms", pipe, static_cast<unsigned long>(timeout_ms));
      break;
    }
    (void)wait_message(phost, timeout_ms + kTickSlack);
  }
  phost->Timeout = 0;
  (void)USBH_ClosePipe(phost, pipe);  // halts the channel's transfer; the pipe stays set up
  // IDLE covers both a time-out and an unplug; callers tell them apart with gone().
  return USBH_URB_IDLE;
}

}  // namespace usbh

extern "C" {

USBH_StatusTypeDef USBH_Init(USBH_HandleTypeDef* phost, void (*pUsrFunc)(USBH_HandleTypeDef*, uint8_t), uint8_t id) {
  if (phost == nullptr) {
    USBH_ErrLog("Invalid Host handle");
    return USBH_FAIL;
  }
  std::memset(phost, 0, sizeof *phost);
  phost->id = id;
  phost->pUser = pUsrFunc;
  phost->gState = HOST_IDLE;
  forget_device(phost);
  // The queue exists before the thread, which waits on it, and before USBH_LL_Init, after which
  // interrupts may post to it.
  phost->os_event = osMessageQueueNew(kQueueDepth, sizeof(uint32_t), nullptr);
  if (phost->os_event == nullptr) return USBH_FAIL;
  osThreadAttr_t attr{};
  attr.name = "USBH_Queue";
  attr.stack_size = 4U * USBH_PROCESS_STACK_SIZE;  // 0: the kernel's default
  attr.priority = USBH_PROCESS_PRIO;
  phost->thread = osThreadNew(host_thread, phost, &attr);
  if (phost->thread == nullptr) return USBH_FAIL;
  (void)USBH_LL_Init(phost);
  return USBH_OK;
}

// Keeps the pointer, so the class object has to outlive the host. Registration order is the order
// in which start_class looks for a match.
USBH_StatusTypeDef USBH_RegisterClass(USBH_HandleTypeDef* phost, USBH_ClassTypeDef* pclass) {
  if (pclass == nullptr) {
    USBH_ErrLog("Invalid Class handle");
    return USBH_FAIL;
  }
  if (phost->ClassNumber >= USBH_MAX_NUM_SUPPORTED_CLASS) {
    USBH_ErrLog("Max Class Number reached");
    return USBH_FAIL;
  }
  phost->pClass[phost->ClassNumber++] = pclass;
  return USBH_OK;
}

USBH_StatusTypeDef USBH_Start(USBH_HandleTypeDef* phost) {
  (void)USBH_LL_Start(phost);
  (void)USBH_LL_DriverVBUS(phost, TRUE);
  return USBH_OK;
}

// Takes an index into Itf_Desc, as USBH_FindInterface returns it, not the device's own
// bInterfaceNumber.
USBH_StatusTypeDef USBH_SelectInterface(USBH_HandleTypeDef* phost, uint8_t interface) {
  if (interface >= phost->device.CfgDesc.bNumInterfaces || interface >= USBH_MAX_NUM_INTERFACES) {
    USBH_ErrLog("Cannot Select This Interface.");
    return USBH_FAIL;
  }
  phost->device.current_interface = interface;
  return USBH_OK;
}

// 0xFF matches any value in each of the three codes. The result is the index of the first match,
// or 0xFF when there is none.
uint8_t USBH_FindInterface(USBH_HandleTypeDef* phost, uint8_t Class, uint8_t SubClass, uint8_t Protocol) {
  const USBH_CfgDescTypeDef& cfg = phost->device.CfgDesc;
  const uint8_t n = cfg.bNumInterfaces < USBH_MAX_NUM_INTERFACES ? cfg.bNumInterfaces : USBH_MAX_NUM_INTERFACES;
  for (uint8_t i = 0; i < n; ++i) {
    const USBH_InterfaceDescTypeDef& itf = cfg.Itf_Desc[i];
    if ((itf.bInterfaceClass == Class || Class == 0xFFU) && (itf.bInterfaceSubClass == SubClass || SubClass == 0xFFU) &&
        (itf.bInterfaceProtocol == Protocol || Protocol == 0xFFU)) {
      return i;
    }
  }
  return 0xFFU;
}

// Bit 15 marks an entry as taken and the low byte keeps the endpoint address: endpoint 0x81 is
// stored as 0x8081 and becomes 0x0081 once freed.
uint8_t USBH_AllocPipe(USBH_HandleTypeDef* phost, uint8_t ep_addr) {
  for (uint8_t i = 0; i < USBH_MAX_PIPES_NBR; ++i) {
    if ((phost->Pipes[i] & 0x8000U) == 0) {
      phost->Pipes[i] = 0x8000U | ep_addr;
      return i;
    }
  }
  USBH_ErrLog("Cannot allocate a pipe");
  return 0xFFU;
}

// An index out of range is ignored, so the 0xFF of a failed allocation may be passed in.
USBH_StatusTypeDef USBH_FreePipe(USBH_HandleTypeDef* phost, uint8_t idx) {
  if (idx < USBH_MAX_PIPES_NBR) phost->Pipes[idx] &= 0x7FFFU;
  return USBH_OK;
}

USBH_StatusTypeDef USBH_OpenPipe(USBH_HandleTypeDef* phost, uint8_t pipe_num, uint8_t epnum, uint8_t dev_address,
                                 uint8_t speed, uint8_t ep_type, uint16_t mps) {
  if (pipe_num >= USBH_MAX_PIPES_NBR) return USBH_FAIL;
  return USBH_LL_OpenPipe(phost, pipe_num, epnum, dev_address, speed, ep_type, mps);
}

USBH_StatusTypeDef USBH_ClosePipe(USBH_HandleTypeDef* phost, uint8_t pipe_num) {
  if (pipe_num >= USBH_MAX_PIPES_NBR) return USBH_FAIL;
  return USBH_LL_ClosePipe(phost, pipe_num);
}

// ---- from the controller's interrupt: flags and one message, nothing that waits

void USBH_LL_SetTimer(USBH_HandleTypeDef* phost, uint32_t time) { phost->Timer = time; }

void USBH_LL_IncTimer(USBH_HandleTypeDef* phost) {
  ++phost->Timer;
  // The signed difference keeps the test right across a wrap: Timer 0x2 against Timeout 0xFFFFFFFE
  // gives 4, which is expired. A Timeout of 0 means that no wait is running.
  if (phost->Timeout != 0 && static_cast<int32_t>(phost->Timer - phost->Timeout) >= 0) post(phost, USBH_URB_EVENT);
  // SOFProcess runs in the interrupt, unlike BgndProcess, and so must not block.
  if (phost->gState == HOST_CLASS && phost->pActiveClass != nullptr && phost->pActiveClass->SOFProcess != nullptr) {
    (void)phost->pActiveClass->SOFProcess(phost);
  }
}

void USBH_LL_Connect(USBH_HandleTypeDef* phost) {
  phost->device.is_connected = 1;
  phost->device.is_disconnected = 0;
  post(phost, USBH_PORT_EVENT);
}

// The flags are set before the message goes out, so the woken thread finds them. From here on
// gone() is true, and waits in progress give up at their next check.
void USBH_LL_Disconnect(USBH_HandleTypeDef* phost) {
  phost->device.is_disconnected = 1;
  phost->device.is_connected = 0;
  phost->device.PortEnabled = 0;
  post(phost, USBH_PORT_EVENT);
}

void USBH_LL_PortEnabled(USBH_HandleTypeDef* phost) {
  phost->device.PortEnabled = 1;
  post(phost, USBH_PORT_EVENT);
}

void USBH_LL_PortDisabled(USBH_HandleTypeDef* phost) {
  phost->device.PortEnabled = 0;
  post(phost, USBH_PORT_EVENT);
}

USBH_StatusTypeDef USBH_LL_NotifyURBChange(USBH_HandleTypeDef* phost) {
  post(phost, USBH_URB_EVENT);
  return USBH_OK;
}

}  // extern "C"
