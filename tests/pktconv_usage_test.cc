// pktconv's command line short of a conversion: fewer than two arguments
// are a usage error, --help and --version alone are answered, and two or
// more are base paths whatever they look like. None but a conversion may
// open or create a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "harness.h"

namespace pkt::test {
namespace {

const std::string kPktconv = PKTCONV_PATH;

// The names in a directory.
std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// What the usage must hold, wherever it is written: the synopsis first,
// the dot rule, where the manual page is, and nothing a narrow terminal or
// another code page would mangle.
void expect_usage(const std::string& text) {
  EXPECT_TRUE(text.starts_with("usage: pktconv OLD NEW\n")) << text;
  EXPECT_NE(text.find("net.alpha is net"), std::string::npos) << text;
  EXPECT_NE(text.find("without dots"), std::string::npos) << text;
  EXPECT_NE(text.find("man pktconv"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with('\n'));
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LT(line.size(), 80u) << line;
    EXPECT_TRUE(std::ranges::all_of(line, [](char c) { return c >= ' ' && c <= '~'; })) << line;
  }
}

enum class Answer {
  kUsageOnError,   // a usage error: the usage on standard error alone
  kUsageOnOutput,  // --help: the usage on standard output alone
  kVersion,        // --version: the version on standard output alone
  kConversion,     // a run: the console lines of an old packet not found
};

struct Case {
  std::vector<std::string> args;
  int status;
  Answer answer;
  std::set<std::string> files;  // in the working directory afterwards
};

TEST(Usage, AnswersShortCommandLinesAndCreatesNothing) {
  const Case cases[] = {
      {{}, 1, Answer::kUsageOnError, {}},
      {{"OLD"}, 1, Answer::kUsageOnError, {}},
      {{"--help"}, 0, Answer::kUsageOnOutput, {}},
      {{"-h"}, 0, Answer::kUsageOnOutput, {}},
      {{"--version"}, 0, Answer::kVersion, {}},
      {{"-V"}, 0, Answer::kVersion, {}},
      // Two arguments are base paths, options or not: the old packet "-h"
      // is missing, which a run reports with status 0 after it has created
      // the new pair.
      {{"-h", "NEW"}, 0, Answer::kConversion, {"NEW.PLD", "NEW.PLP"}},
  };
  std::string usage_seen;
  for (const Case& c : cases) {
    std::string line = "pktconv";
    for (const std::string& arg : c.args) line += " " + arg;
    SCOPED_TRACE(line);
    TempDir dir;
    const Outcome o = run(kPktconv, c.args, {.cwd = dir.path});
    EXPECT_EQ(o.status, c.status);
    switch (c.answer) {
      case Answer::kUsageOnError:
        EXPECT_EQ(o.out, "");
        expect_usage(o.err);
        break;
      case Answer::kUsageOnOutput:
        expect_usage(o.out);
        EXPECT_EQ(o.err, "");
        break;
      case Answer::kVersion:
        EXPECT_EQ(o.out, "pktconv " PKTCONV_VERSION "\n");
        EXPECT_EQ(o.err, "");
        break;
      case Answer::kConversion:
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "Opening " + shown(dir / "NEW") + ".PL?\r\nOpening " +
                             shown(dir / "-h") + ".?TO\r\n  Cannot open " +
                             shown(dir / "-h.PTO") + "\r\n");
        break;
    }
    // The usage is one text, for --help and for a usage error alike.
    const std::string& usage = c.answer == Answer::kUsageOnError ? o.err : o.out;
    if (c.answer == Answer::kUsageOnError || c.answer == Answer::kUsageOnOutput) {
      if (usage_seen.empty()) usage_seen = usage;
      EXPECT_EQ(usage, usage_seen);
    }
    EXPECT_EQ(names_in(dir.path), c.files);
  }
}

}  // namespace
}  // namespace pkt::test
