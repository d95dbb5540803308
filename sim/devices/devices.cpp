/*
 * Keeps device models as untyped pointers under a name and a type, and hands one out only when
 * both match. One bound set serves the whole process; misuse ends it with a message on stderr.
 */
#include "devices/devices.h"

#include <cstdio>
#include <cstdlib>

namespace dev {

namespace {
Devices* g_devices = nullptr;
// Generations are drawn from one counter, so that two sets of models never share one.
std::uint64_t g_last_generation = 0;

[[noreturn]] void stop(const char* what, std::string_view name) {
  // A string_view need not end in a null, so its length goes along as the precision.
  std::fprintf(stderr, "boardtest: %s: %.*s\n", what, static_cast<int>(name.size()), name.data());
  std::abort();
}
}  // namespace

Devices::Devices() : generation_(++g_last_generation) {}

void Devices::add_entry(std::string name, std::type_index type, void* model) {
  if (model == nullptr) stop("no model given for", name);
  if (!models_.emplace(name, Entry{type, model}).second) stop("two models under one name", name);
  generation_ = ++g_last_generation;
}

void* Devices::find_entry(std::string_view name, std::type_index type) const {
  auto it = models_.find(name);
  // A name registered under another type reads as absent, so get_entry stops with the same
  // message.
  return it != models_.end() && it->second.type == type ? it->second.model : nullptr;
}

void* Devices::get_entry(std::string_view name, std::type_index type) const {
  void* model = find_entry(name, type);
  if (model == nullptr) stop("the board has no such model", name);
  return model;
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
