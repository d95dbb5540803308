// A simulated CPU and kernel for one test, with board threads written as lambdas.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <string>

#include "cmsis_os2.h"
#include "rtos/kernel.h"
#include "sim/cpu.h"

namespace lwiptest {

// What the stack printed on the board console during the test.
std::string& console();

class BoardTest : public ::testing::Test {
 protected:
  sim::Cpu cpu;
  rtos::Kernel kernel{cpu};

  BoardTest() {
    sim::bind_cpu(&cpu);
    rtos::bind_kernel(&kernel);
    console().clear();
  }
  ~BoardTest() override {
    rtos::bind_kernel(nullptr);
    sim::bind_cpu(nullptr);
  }

  osThreadId_t spawn(const char* name, osPriority_t prio, std::function<void()> body,
                     std::uint32_t stack = 2048) {
    bodies_.push_back(std::move(body));
    osThreadAttr_t attr{};
    attr.name = name;
    attr.priority = prio;
    attr.stack_size = stack;
    return osThreadNew(&trampoline, &bodies_.back(), &attr);
  }

  // Runs `setup` as main would before the scheduler, then starts the kernel.
  void boot(std::function<void()> setup) {
    rtos::create_reset_thread([setup] {
      osKernelInitialize();
      setup();
      osKernelStart();
    });
  }

  // Board time in whole milliseconds.
  std::uint64_t ms() const { return cpu.now() / sim::kMs; }

 private:
  static void trampoline(void* arg) { (*static_cast<std::function<void()>*>(arg))(); }
  std::list<std::function<void()>> bodies_;
};

}  // namespace lwiptest
