#include "scenario/scenario.h"

#include <yaml-cpp/yaml.h>

#include <fstream>
#include <set>
#include <sstream>

namespace scenario {

namespace {

// The start-up's routines that make a driver call whose failure they check: naming one makes its
// driver calls fail. HAL_FMC_MspInit runs once, from HAL_SDRAM_MspInit, and the compiler folds it
// into its caller; the driver layer knows its one call by the clock it selects.
const std::set<std::string>& failable_routines() {
  static const std::set<std::string> names = {
      "SystemClock_Config", "PeriphCommonClock_Config", "MX_USART1_UART_Init", "MX_LTDC_Init", "MX_FMC_Init",
      "MX_DMA2D_Init", "MX_DSIHOST_DSI_Init", "MX_I2C3_Init", "MX_DCMI_Init", "MX_QUADSPI_Init", "MX_FDCAN1_Init",
      "MX_USART6_UART_Init", "MX_I2C1_Init", "MX_I2S2_Init", "MX_USART2_UART_Init", "MX_LPTIM1_Init", "MX_ADC3_Init",
      "MX_ADC1_Init", "QSPI_Flash_Map", "HAL_DCMI_MspInit", "HAL_I2C_MspInit", "HAL_I2S_MspInit", "HAL_LPTIM_MspInit",
      "HAL_QSPI_MspInit", "HAL_UART_MspInit", "HAL_FMC_MspInit"};
  return names;
}

// Routines of the start-up whose driver calls cannot fail or whose result they do not look at.
const std::set<std::string>& unfailable_routines() {
  static const std::set<std::string> names = {
      "MPU_Config", "MX_GPIO_Init", "MX_DMA_Init", "MX_SDMMC1_SD_Init", "MX_FATFS_Init", "HAL_MspInit",
      "HAL_ADC_MspInit", "HAL_DMA2D_MspInit", "HAL_DSI_MspInit", "HAL_FDCAN_MspInit", "HAL_LTDC_MspInit",
      "HAL_SD_MspInit", "HAL_SDRAM_MspInit"};
  return names;
}

// Set-up routines whose driver calls are made to fail: shared by every part's drivers.
void read_setup(Reader& top, Scenario& s) {
  YAML::Node n = top.get("setup");
  if (!n) return;
  Reader r(n, top.file(), "setup");
  YAML::Node fail = r.get("fail");
  if (fail) {
    if (!fail.IsSequence()) r.fail(fail, "setup.fail", "expected a list of set-up routine names");
    for (const auto& f : fail) {
      if (!f.IsScalar()) r.fail(f, "setup.fail", "expected a routine name");
      const std::string name = f.Scalar();
      if (unfailable_routines().count(name) != 0) {
        r.fail(f, "setup.fail", "'" + name + "' makes no driver call whose failure it checks");
      }
      if (failable_routines().count(name) == 0) {
        r.fail(f, "setup.fail",
               "'" + name + "' is not a set-up routine that can fail (SystemClock_Config, PeriphCommonClock_Config, "
               "MX_..._Init, QSPI_Flash_Map, HAL_..._MspInit)");
      }
      s.board.failing_setup.insert(name);
    }
  }
  r.finish();
}

Scenario parse(const YAML::Node& root, const std::string& name) {
  Scenario s;
  Reader top(root, name, "");
  YAML::Node run = top.get("run");
  if (run) {
    Reader r(run, name, "run");
    if (auto until = r.scalar<double>("until")) {
      if (*until <= 0.0 || *until > 86400.0) r.fail(r.get("until"), "run.until", "must be between 0 and 86400 seconds");
      s.until_s = *until;
    }
    r.finish();
  }
  read_setup(top, s);
  if (YAML::Node e = top.get("expect")) {
    Reader r(e, name, "expect");
    s.expect = read_expect(r);
    r.finish();
  }
  // Every other section belongs to a part of the board, which reads it.
  for (const sim::PartInfo& part : sim::registered_parts()) {
    for (const sim::ScenarioSection& section : part.sections) {
      YAML::Node n = top.get(section.key);
      if (!n) continue;
      Reader r(n, name, section.key);
      section.read(r, s.board);
      r.finish();
    }
  }
  top.finish();
  return s;
}

}  // namespace

Scenario load_text(const std::string& text, const std::string& name) {
  YAML::Node root;
  try {
    root = YAML::Load(text);
  } catch (const YAML::ParserException& e) {
    throw Error(name + ":" + std::to_string(e.mark.line + 1) + ": " + e.msg);
  }
  return parse(root, name);
}

Scenario load_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw Error(path + ": cannot read the scenario file");
  std::stringstream ss;
  ss << in.rdbuf();
  return load_text(ss.str(), path);
}

}  // namespace scenario
