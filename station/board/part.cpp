#include "board/part.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace sim {

namespace {
// Filled by the registrars during static initialisation, in whatever order the units come.
std::vector<PartInfo>& table() {
  static std::vector<PartInfo> parts;
  return parts;
}
}  // namespace

const std::vector<PartInfo>& registered_parts() { return table(); }

PartRegistrar::PartRegistrar(PartInfo info) {
  auto& parts = table();
  for (const PartInfo& p : parts) {
    for (const ScenarioSection& mine : info.sections) {
      for (const ScenarioSection& theirs : p.sections) {
        if (std::string_view(mine.key) == theirs.key) {
          std::fprintf(stderr, "boardtest: parts '%s' and '%s' both read the scenario section '%s'\n", p.name,
                       info.name, mine.key);
          std::abort();
        }
      }
    }
  }
  auto before = [](const PartInfo& a, const PartInfo& b) {
    return a.order != b.order ? a.order < b.order : std::string_view(a.name) < b.name;
  };
  parts.insert(std::upper_bound(parts.begin(), parts.end(), info, before), std::move(info));
}

}  // namespace sim
