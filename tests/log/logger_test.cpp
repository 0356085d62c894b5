/*
 * Pins the exact text of log lines in console, JSON and plain form, and checks level parsing and
 * filtering. The formatters take the time as an argument and print it in local time, so the
 * fixture fixes the time zone before each test. The level and the sink are process-wide, so the
 * test that changes them puts them back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>

#include "log/logger.h"
#include "log/plain.h"
#include "support/test_support.h"

namespace {

// Midnight of that day is 1704153600; adding 15 h 4 min 5 s, or 54245 seconds, gives the value.
std::time_t fixedTime() {
  // 2024-01-02 15:04:05 UTC, the moment the golden lines were written at.
  return 1704207845;
}

class LoggerTest : public ::testing::Test {
 protected:
  // Runs before each test, so the zone that the JSON test switches to doesn't carry over. tzset
  // makes the C library take up the changed variable.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
};

// Every line of the golden cases, as the console writer we match printed it.
TEST_F(LoggerTest, ConsoleLinesMatchTheReference) {
  const auto text = testsupport::readFile(testsupport::testdataDir() + "/log/logline.jsonl");
  int cases = 0;
  for (const auto& line : testsupport::lines(text)) {
    const auto c = nlohmann::json::parse(line);
    const auto level = logging::parseLevel(c["level"].get<std::string>());
    ASSERT_TRUE(level.has_value());
    std::optional<std::string> err;
    // A null means no error at all, which differs from an error with empty text.
    if (!c["error"].is_null()) err = c["error"].get<std::string>();
    // The file records nocolor while the function takes the opposite, hence the negation.
    const std::string got = logging::formatConsole(*level, fixedTime(), c["message"].get<std::string>(), err,
                                                   !c["nocolor"].get<bool>());
    EXPECT_EQ(got, c["line"].get<std::string>()) << line;
    ++cases;
  }
  // An empty reference file would otherwise pass without comparing anything.
  EXPECT_GT(cases, 0);
}

TEST_F(LoggerTest, KitchenTimeOfDay) {
  struct Case {
    int hour, minute;
    const char* want;
  };
  // Hour 0 and hour 12 both print as 12, told apart by AM and PM, and hours have no leading zero.
  // 23:59 adds 86340 seconds and prints "11:59PM".
  for (const Case& c : {Case{0, 5, "12:05AM"}, Case{9, 5, "9:05AM"}, Case{12, 0, "12:00PM"}, Case{23, 59, "11:59PM"}}) {
    const std::time_t t = 1704153600 + c.hour * 3600 + c.minute * 60;  // 2024-01-02 00:00 UTC
    EXPECT_EQ(logging::formatConsole(logging::Level::Debug, t, "m", std::nullopt, false), std::string(c.want) + " DBG m\n");
  }
}

TEST_F(LoggerTest, JsonEntryBeforeTheConsoleWriter) {
  EXPECT_EQ(logging::formatJson(logging::Level::Fatal, fixedTime(), "Failed \"x\"\n", std::nullopt),
            "{\"level\":\"fatal\",\"time\":\"2024-01-02T15:04:05Z\",\"message\":\"Failed \\\"x\\\"\\n\"}\n");
  // EST5 means five hours behind UTC: 15:04:05 becomes 10:04:05 with offset -05:00, where UTC
  // prints Z.
  setenv("TZ", "EST5", 1);
  tzset();
  EXPECT_EQ(logging::formatJson(logging::Level::Warn, fixedTime(), "m", std::string("e")),
            "{\"level\":\"warn\",\"error\":\"e\",\"time\":\"2024-01-02T10:04:05-05:00\",\"message\":\"m\"}\n");
}

TEST_F(LoggerTest, LevelFilterAndSink) {
  std::vector<std::string> got;
  logging::setSink([&](std::string_view l) { got.emplace_back(l); });
  logging::setLevel(logging::Level::Warn);
  logging::info("hidden");
  logging::warn("shown");
  logging::error("also shown", plinthor::Error("cause"));
  // Restored before the assertions, because a failed ASSERT leaves the test at once.
  logging::setLevel(logging::Level::Info);
  logging::resetSink();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0].find("shown"), std::string::npos);
  // The sink receives the JSON form, with the cause in its own field.
  EXPECT_NE(got[1].find("\"error\":\"cause\""), std::string::npos);
}

TEST_F(LoggerTest, ParseLevelIsExactAndCaseSensitive) {
  EXPECT_EQ(logging::parseLevel("panic"), logging::Level::Panic);
  EXPECT_EQ(logging::parseLevel("fatal"), logging::Level::Fatal);
  // Neither case nor a leading space is forgiven, and empty text is no level.
  for (const char* bad : {"DEBUG", "verbose", "", "Info", " info"}) EXPECT_FALSE(logging::parseLevel(bad)) << bad;
}

TEST_F(LoggerTest, PlainLoggerLine) {
  EXPECT_EQ(logging::formatPlain(fixedTime(), "error while creating the file x"),
            "2024/01/02 15:04:05 error while creating the file x\n");
}

}  // namespace
