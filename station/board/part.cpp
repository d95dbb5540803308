/*
 * Keeps the process-wide table of parts, sorted as it fills. Each PartRegistrar compares its entry
 * with those already there, aborts on a shared scenario section or option, and otherwise inserts
 * it in build order.
 */
#include "board/part.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace sim {

namespace {
// Filled by the registrars during static initialisation, in whatever order the units come.
std::vector<PartInfo>& table() {
  // Built on the first call, so a registrar in another unit cannot reach the table before it
  // exists.
  static std::vector<PartInfo> parts;
  return parts;
}

[[noreturn]] void both_claim(const PartInfo& theirs, const PartInfo& mine, const char* what, const char* name) {
  std::fprintf(stderr, "boardtest: parts '%s' and '%s' both %s '%s'\n", theirs.name, mine.name, what, name);
  std::abort();
}
}  // namespace

const std::vector<PartInfo>& registered_parts() { return table(); }

PartRegistrar::PartRegistrar(PartInfo info) {
  auto& parts = table();
  for (const PartInfo& p : parts) {
    for (const ScenarioSection& mine : info.sections) {
      for (const ScenarioSection& theirs : p.sections) {
        if (std::string_view(mine.key) == theirs.key) both_claim(p, info, "read the scenario section", mine.key);
      }
    }
    for (const CommandOption& mine : info.command.options) {
      for (const CommandOption& theirs : p.command.options) {
        if (std::string_view(mine.name) == theirs.name) both_claim(p, info, "add the command-line option", mine.name);
      }
    }
  }
  auto before = [](const PartInfo& a, const PartInfo& b) {
    return a.order != b.order ? a.order < b.order : std::string_view(a.name) < b.name;
  };
  // The table is already sorted, so one search finds the place: with (10, "b") and (20, "a")
  // present, (10, "c") goes between them.
  parts.insert(std::upper_bound(parts.begin(), parts.end(), info, before), std::move(info));
}

}  // namespace sim
