// The SD card test's outcome on every path, on the whole board: the console lines, the one
// verdict it posts, the task ending, and the data cache on again afterwards. The cards are FAT
// volumes made with mkfs.fat and mtools.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "card_image.h"
#include "devices/cache.h"
#include "parts/storage.h"
#include "whole_board.h"

namespace {

using sd_test::Bytes;
using sd_test::text;

constexpr int kTestTypeSd = 5;
constexpr unsigned kOk = 0, kFailed = 1;

struct Outcome {
  const char* name;
  std::optional<Bytes> testfile;  // content of testfile.txt; none: the card lacks the file
  bool card = true;
  std::string console;  // what the test prints, exactly
  unsigned verdict;
};

Bytes test_and_zeros() { return Bytes{'t', 'e', 's', 't', 0, 0, 0, 0, 'x'}; }

const Outcome kOutcomes[] = {
    {"MoreTextAfterTheEightLetters", text("testfile, and more text\r\n"), true, "SD file content \"testfile\".\r\n", kOk},
    {"EightLettersAndALineFeed", text("testfile\n"), true, "SD file content \"testfile\".\r\n", kOk},
    {"ExactlyEightLetters", text("testfile"), true, "SD file content \"testfile\".\r\n", kOk},
    {"CapitalsFailTheCompare", text("TestFile\r\n"), true,
     "SD file content \"TestFile\".\r\nSD file content FAILED.\r\n", kFailed},
    {"SevenLettersFailTheRead", text("testfil"), true, "SD file read [7] FAILED\r\n", kFailed},
    {"EmptyFileFailsTheRead", text(""), true, "SD file read [0] FAILED\r\n", kFailed},
    {"TestAndFourZerosShowsOnlyTest", test_and_zeros(), true,
     "SD file content \"test\".\r\nSD file content FAILED.\r\n", kFailed},
    {"CardWithoutTheFileFailsTheOpen", std::nullopt, true, "SD file open FAILED\r\n", kFailed},
    {"NoCardFailsTheMount", text("testfile\r\n"), false, "SD mount FAILED\r\n", kFailed},
};

void PrintTo(const Outcome& o, std::ostream* os) { *os << o.name; }

class SdOutcome : public ::testing::TestWithParam<Outcome> {};

TEST_P(SdOutcome, PrintsPostsOnceAndGivesTheCacheBack) {
  const Outcome& o = GetParam();
  std::vector<std::pair<std::string, Bytes>> files = {{"other.txt", text("not the test file\n")}};
  if (o.testfile) files.emplace_back("testfile.txt", *o.testfile);
  const Bytes original = sd_test::fat_card(files);
  sd_test::CardImage image(original);

  sim::BoardConfig config;
  config.get<sim::StoragePart::Config>().image = image.path();
  config.get<sim::StoragePart::Config>().present = o.card;
  sd_test::WholeBoard wb(config);
  wb.run_until(3 * sim::kSec);

  // The test's lines, and nothing else of it.
  const std::string& console = wb.console();
  const auto first = console.find("SD ");
  ASSERT_NE(first, std::string::npos) << console;
  const auto end = console.find("\r\n", console.rfind("SD "));
  EXPECT_EQ(console.substr(first, end + 2 - first), o.console) << console;

  const auto events = wb.row_events(kTestTypeSd);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data[1], o.verdict);
  EXPECT_EQ(events[0].data[2], 0u);
  EXPECT_EQ(events[0].data[3], 0u);
  EXPECT_FALSE(events[0].dropped);

  const dev::Cache& cache = wb.board().devices().get<dev::Cache>("CACHE");
  EXPECT_GE(cache.dcache_disables, 1u) << "the test runs with the data cache off";
  EXPECT_TRUE(cache.dcache_on) << "the data cache is on again after the test";
  const sim::Thread* task = wb.thread("sdTask");
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->state, sim::ThreadState::Dead);
  EXPECT_FALSE(wb.board().cpu().halt_info().has_value());

  // The card image on the host is what it was.
  EXPECT_EQ(image.read(), original) << "the card's image file changed";
}

INSTANTIATE_TEST_SUITE_P(Paths, SdOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
