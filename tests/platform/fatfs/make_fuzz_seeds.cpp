// Writes the fuzz seed corpus into <dir>/seeds and leaves <dir>/work empty for what the
// fuzzer finds.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz_seeds.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const fs::path dir(argv[1]);
  fs::remove_all(dir);
  fs::create_directories(dir / "seeds");
  fs::create_directories(dir / "work");
  for (const auto &[name, image] : bt::fatfs::test::fuzzSeeds()) {
    std::ofstream out(dir / "seeds" / name, std::ios::binary);
    out.write(reinterpret_cast<const char *>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out) return 1;
    std::printf("%s: %zu bytes\n", name.c_str(), image.size());
  }
  return 0;
}
