/*
 * Builds and powers on a complete board from a test's configuration, then picks one row's Test
 * events or a named thread out of it. The configuration must be complete before it is moved into
 * the board.
 */
#include "whole_board.h"

#include "parts/core.h"

// The QSPI flash image built with the program, when this build has one (as boardtest uses it).
extern "C" const unsigned char bt_qspi_image[] __attribute__((weak));
extern "C" const unsigned int bt_qspi_image_size __attribute__((weak));

namespace sd_test {

WholeBoard::WholeBoard(sim::BoardConfig config) {
  // An undefined weak symbol has a null address, so the addresses are tested before the size is
  // read.
  if (&bt_qspi_image_size != nullptr && bt_qspi_image != nullptr) {
    config.get<sim::CorePart::Config>().qspi_image.assign(bt_qspi_image, bt_qspi_image + bt_qspi_image_size);
  }
  board_ = std::make_unique<sim::Board>(std::move(config));
  board_->power_on();
}

std::vector<report::GuiEvent> WholeBoard::row_events(int test_type) const {
  std::vector<report::GuiEvent> out;
  for (const auto& e : report::gui_events(*board_)) {
    if (std::string(report::event_type_name(e.type)) == "Test" && e.data[0] == static_cast<unsigned>(test_type)) {
      out.push_back(e);
    }
  }
  return out;
}

const sim::Thread* WholeBoard::thread(const std::string& name) const {
  for (const auto& t : board_->cpu().threads()) {
    if (t->name == name) return t.get();
  }
  // Null means no such thread; a found one still belongs to the board.
  return nullptr;
}

}  // namespace sd_test
