#include "devices/devices.h"

#include <cstdio>
#include <cstdlib>

namespace dev {

namespace {
Devices* g_devices = nullptr;
}

Devices& devices() {
  if (g_devices == nullptr) {
    std::fprintf(stderr, "boardtest: driver call with no board bound\n");
    std::abort();
  }
  return *g_devices;
}

void bind_devices(Devices* d) { g_devices = d; }

}  // namespace dev
