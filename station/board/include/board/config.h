// What a board is built from: each part's own configuration, found by its type, and the few
// settings that every part shares.
#pragma once

#include <any>
#include <map>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

#include "devices/devices.h"

namespace sim {

class BoardConfig {
 public:
  // A part's configuration (its `Config` type), with the part's defaults until someone sets it.
  template <class C>
  C& get() {
    auto [it, added] = parts_.try_emplace(std::type_index(typeid(C)));
    if (added) it->second = C{};
    return std::any_cast<C&>(it->second);
  }

  // Board functions whose driver calls are made to fail (to reach the set-up halt paths): the
  // driver layer of every part checks it.
  std::set<std::string> failing_setup;
  // Driver calls of the running tasks made to fail (the `driver` section).
  std::vector<dev::Devices::FailingCall> failing_calls;

 private:
  std::map<std::type_index, std::any> parts_;
};

}  // namespace sim
