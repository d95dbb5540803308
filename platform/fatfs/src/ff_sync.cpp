// Volume lock of the file system over the kernel: one binary semaphore per mounted volume,
// taken for each file system call and given back when the call returns.
#include "ff.h"

extern "C" {

int ff_cre_syncobj(BYTE vol, _SYNC_t *sobj) {
  (void)vol;
  *sobj = osSemaphoreNew(1, 1, NULL);
  return *sobj != NULL;
}

int ff_del_syncobj(_SYNC_t sobj) {
  osSemaphoreDelete(sobj);
  return 1;
}

int ff_req_grant(_SYNC_t sobj) { return osSemaphoreAcquire(sobj, _FS_TIMEOUT) == osOK; }

void ff_rel_grant(_SYNC_t sobj) { osSemaphoreRelease(sobj); }

}  // extern "C"
