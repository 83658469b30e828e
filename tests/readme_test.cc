// The README's synopsis against the programs' own --help: every usage a
// program gives is in it, and it gives none the program lacks, so that a
// command or an option cannot reach one and miss the other. Usages are
// compared with their blanks collapsed: where either text wraps a long
// usage does not matter.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness.h"

namespace pkt::test {
namespace {

const std::string kPrograms[] = {"pktconv", "pktdump"};

// A text's lines, without the carriage returns of a Windows build's output.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string collapsed(std::string_view text) {
  std::string out;
  std::istringstream words{std::string(text)};
  for (std::string word; words >> word;) out += (out.empty() ? "" : " ") + word;
  return out;
}

bool names_a_program(const std::string& usage) {
  return std::ranges::any_of(kPrograms, [&](const std::string& program) {
    return usage == program || usage.starts_with(program + " ");
  });
}

// Joins the lines of a usage block into usages: a line that starts with a
// program's name begins one, and every other line continues the one before.
std::vector<std::string> usages_of(const std::vector<std::string>& lines) {
  std::vector<std::string> usages;
  for (const std::string& line : lines) {
    const std::string words = collapsed(line);
    if (words.empty()) continue;
    if (names_a_program(words) || usages.empty()) {
      usages.push_back(words);
    } else {
      usages.back() += " " + words;
    }
  }
  return usages;
}

// The usages of a --help: from "usage: " to the first empty line.
std::vector<std::string> help_usages(const std::string& help) {
  std::vector<std::string> block;
  for (const std::string& line : lines_of(help)) {
    if (line.empty()) break;
    block.push_back(block.empty() && line.starts_with("usage:") ? line.substr(6) : line);
  }
  return usages_of(block);
}

// The usages in the code blocks of the README's "## Synopsis" section.
std::vector<std::string> readme_usages(const std::string& readme) {
  std::vector<std::string> block;
  bool in_synopsis = false;
  bool in_code = false;
  for (const std::string& line : lines_of(readme)) {
    if (line.starts_with("```")) {
      in_code = !in_code;
    } else if (!in_code && line.starts_with("## ")) {
      in_synopsis = line == "## Synopsis";
    } else if (in_synopsis && in_code) {
      block.push_back(line);
    }
  }
  return usages_of(block);
}

// What tells a usage's command: its first word outside brackets
// ("list", "help", "-h"; "OLD" for pktconv's conversion).
std::string command_of(const std::string& usage) {
  std::istringstream words(usage);
  std::string word;
  words >> word;  // the program
  int depth = 0;
  while (words >> word) {
    const int opened = static_cast<int>(std::ranges::count(word, '['));
    const int closed = static_cast<int>(std::ranges::count(word, ']'));
    if (depth == 0 && opened == 0 && word != "|") return word;
    depth += opened - closed;
  }
  return "";
}

std::string program_of(const std::string& usage) { return usage.substr(0, usage.find(' ')); }

std::string listed(const std::vector<std::string>& usages) {
  std::string out;
  for (const std::string& usage : usages) out += "\n    " + usage;
  return out.empty() ? "\n    (nothing)" : out;
}

TEST(Readme, SynopsisMatchesTheProgramsHelp) {
  const std::vector<std::string> readme = readme_usages(read_file(README_PATH));
  ASSERT_FALSE(readme.empty()) << "README.md has no code block under \"## Synopsis\"";

  std::vector<std::string> helps;
  for (const auto& [program, path] : {std::pair{"pktconv", PKTCONV_PATH},
                                      std::pair{"pktdump", PKTDUMP_PATH}}) {
    const Outcome o = run(path, {"--help"});
    ASSERT_EQ(o.status, 0) << program << " --help";
    const std::vector<std::string> usages = help_usages(o.out);
    ASSERT_FALSE(usages.empty()) << program << " --help gives no usage:\n" << o.out;
    for (const std::string& usage : usages) {
      EXPECT_EQ(program_of(usage), program) << usage;
    }
    helps.insert(helps.end(), usages.begin(), usages.end());
  }

  for (const std::string& usage : helps) {
    if (std::ranges::find(readme, usage) != readme.end()) continue;
    std::vector<std::string> near;
    std::ranges::copy_if(readme, std::back_inserter(near), [&](const std::string& r) {
      return program_of(r) == program_of(usage) && command_of(r) == command_of(usage);
    });
    ADD_FAILURE() << program_of(usage) << " --help gives a usage that README.md's synopsis lacks:"
                  << listed({usage}) << "\nthe synopsis has for " << command_of(usage) << ":"
                  << listed(near);
  }
  for (const std::string& usage : readme) {
    if (std::ranges::find(helps, usage) != helps.end()) continue;
    ADD_FAILURE() << "README.md's synopsis gives a usage that "
                  << (names_a_program(usage) ? program_of(usage) + " --help" : "no program")
                  << " lacks:" << listed({usage});
  }
}

}  // namespace
}  // namespace pkt::test
