// The chip's peripherals as models, found by their instance name ("USART6", "I2C3", "SDMMC1")
// and type. The board's parts add the models they build; the driver layer finds the one a handle
// names. A name that no part added is a peripheral this build does not model.
//
// Host note: the driver layer looks a model up once per board (Lookup below), so a driver call
// costs a compare and a load, not a search by name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace dev {

class Devices {
 public:
  Devices();
  Devices(const Devices&) = delete;
  Devices& operator=(const Devices&) = delete;

  // A model under its instance name. Names are unique: adding one twice stops the host.
  template <class T>
  void add(std::string name, T* model) {
    add_entry(std::move(name), std::type_index(typeid(T)), model);
  }
  // The model of that name if it has that type; null otherwise.
  template <class T>
  T* find(std::string_view name) const {
    return static_cast<T*>(find_entry(name, std::type_index(typeid(T))));
  }
  // The same for a model the caller cannot do without: a missing one stops the host with its name.
  template <class T>
  T& get(std::string_view name) const {
    return *static_cast<T*>(get_entry(name, std::type_index(typeid(T))));
  }
  // Changes with every model added, and differs between two sets of models: what a cached
  // lookup compares.
  std::uint64_t generation() const { return generation_; }

  // Board functions whose driver calls are made to fail (to reach the set-up halt paths).
  std::set<std::string> failing_setup;

  // Driver calls the tasks make after start-up, made to fail from a board time on.
  struct FailingCall {
    std::string call;              // the driver function, "HAL_FDCAN_Start"
    std::set<std::string> callers; // the board functions whose calls fail (as the fault handler names them)
    std::uint64_t from = 0;        // board time (ns) of the first failure
    std::uint32_t times = 0;       // how many calls fail; 0: every one from then on
    std::uint32_t failed = 0;      // how many have failed so far
  };
  std::vector<FailingCall> failing_calls;

 private:
  struct Entry {
    std::type_index type;
    void* model;
  };
  void add_entry(std::string name, std::type_index type, void* model);
  void* find_entry(std::string_view name, std::type_index type) const;
  void* get_entry(std::string_view name, std::type_index type) const;

  std::map<std::string, Entry, std::less<>> models_;
  std::uint64_t generation_;
};

// The models the driver layer forwards to (one board per process).
Devices& devices();
void bind_devices(Devices* d);

// A model looked up by name again only when the bound models changed.
template <class T>
class Lookup {
 public:
  explicit constexpr Lookup(const char* name) : name_(name) {}
  T* get() {
    const Devices& d = devices();
    if (d.generation() != seen_) {
      model_ = d.find<T>(name_);
      seen_ = d.generation();
    }
    return model_;
  }

 private:
  const char* name_;
  std::uint64_t seen_ = 0;  // generations start at 1
  T* model_ = nullptr;
};

}  // namespace dev
