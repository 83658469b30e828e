// The command table against what the bash completion offers and what the
// manual page's SYNOPSIS lists: the same commands, and for each command the
// options it takes, so that neither falls behind the program.
#include "pktdump/commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace pkt {
namespace {

std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.is_open()) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The text between `begin` and the next `end` after it.
std::string between(const std::string& text, const std::string& begin, const std::string& end) {
  const size_t from = text.find(begin);
  if (from == std::string::npos) return {};
  const size_t to = text.find(end, from + begin.size());
  return text.substr(from + begin.size(), to - from - begin.size());
}

std::set<std::string> table_commands() {
  std::set<std::string> names;
  for (const Command& c : commands()) names.emplace(c.name);
  return names;
}

// The names of the options `command` takes; PART for the part of the
// packets.
std::set<std::string> option_words(std::string_view command) {
  std::set<std::string> words;
  for (const OptionRow& option : option_table()) {
    if (option_taken_by(option, command)) words.emplace(option.name);
  }
  const std::set<std::string> part = {"--conference", "--since", "--until"};
  if (std::includes(words.begin(), words.end(), part.begin(), part.end())) {
    for (const std::string& name : part) words.erase(name);
    words.insert("PART");
  }
  return words;
}

// The words of a synopsis that name options: "--x" in brackets or not, and
// PART.
std::set<std::string> synopsis_options(const std::vector<std::string>& words) {
  std::set<std::string> options;
  for (std::string word : words) {
    while (!word.empty() && (word.front() == '[' || word.front() == '|')) word.erase(0, 1);
    while (!word.empty() && (word.back() == ']' || word.back() == '|')) word.pop_back();
    if (word.starts_with("--") || word == "PART") options.insert(word);
  }
  return options;
}

// The manual page's SYNOPSIS, one entry per command form: the words of its
// macros' arguments, "\-" as "-".
std::vector<std::vector<std::string>> manual_synopsis(const std::string& manual) {
  std::vector<std::vector<std::string>> entries(1);
  std::istringstream in(between(manual, ".SH SYNOPSIS\n", "\n.SH "));
  for (std::string line; std::getline(in, line);) {
    if (line == ".br") {
      entries.emplace_back();
      continue;
    }
    if (line.starts_with(".")) line.erase(0, std::min(line.find(' '), line.size()));
    std::string plain;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 2, "\\-") == 0) {
        plain += '-';
        ++i;
      } else if (line[i] != '"') {
        plain += line[i];
      }
    }
    for (std::string& word : words_of(plain)) entries.back().push_back(word);
  }
  return entries;
}

TEST(CommandTable, CompletionOffersEveryCommandAndOption) {
  const std::string completion = read_text(PKTDUMP_COMPLETION_PATH);
  const std::vector<std::string> commands = words_of(between(completion, "local commands='", "'"));
  EXPECT_EQ(std::set<std::string>(commands.begin(), commands.end()), table_commands());

  std::set<std::string> options, valued;
  for (const OptionRow& option : option_table()) {
    options.emplace(option.name);
    if (!option.value.empty()) valued.emplace(option.name);
  }
  for (const char* always : {"--help", "--version", "-h", "-V"}) options.insert(always);
  const std::vector<std::string> offered = words_of(between(completion, "local options='", "'"));
  EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), options);
  // The options whose value is the next word, which is then no argument.
  std::set<std::string> takes_value;
  std::istringstream list(between(completion, "local valued='@(", ")'"));
  for (std::string name; std::getline(list, name, '|');) takes_value.insert(name);
  EXPECT_EQ(takes_value, valued);
}

TEST(CommandTable, ManualSynopsisListsEachCommandWithItsOptions) {
  const std::string manual = read_text(PKTDUMP_MANUAL_PATH);
  const std::set<std::string> names = table_commands();
  std::map<std::string, std::set<std::string>> listed;  // command: its options
  for (const std::vector<std::string>& entry : manual_synopsis(manual)) {
    for (const std::string& word : entry) {
      if (names.contains(word)) {
        listed[word].merge(synopsis_options(entry));
        break;
      }
    }
  }
  for (const Command& c : commands()) {
    ASSERT_TRUE(listed.contains(std::string(c.name))) << c.name;
    EXPECT_EQ(listed[std::string(c.name)], option_words(c.name)) << c.name;
  }

  // Each command described under Commands is one of the table.
  std::set<std::string> described;
  std::istringstream in(between(manual, ".SS Commands\n", "\n.SS "));
  for (std::string line, previous; std::getline(in, line); previous = line) {
    if (previous == ".TP") {
      std::vector<std::string> words = words_of(line);  // .B name, .BI "name form "
      if (words.size() > 1) described.insert(words[1].substr(words[1].starts_with('"')));
    }
  }
  EXPECT_EQ(described, names);
}

TEST(CommandTable, EachSynopsisListsTheOptionsItsCommandTakes) {
  for (const Command& c : commands()) {
    EXPECT_EQ(synopsis_options(words_of(std::string(c.synopsis))), option_words(c.name)) << c.name;
  }
}

// The word lists of the tables name what is there: a command misspelt in
// an option's row would take it from no command, silently.
TEST(CommandTable, OptionRowsNameCommandsAndCommandsNameOptions) {
  const std::set<std::string> names = table_commands();
  std::set<std::string> options;
  for (const OptionRow& option : option_table()) {
    options.emplace(option.name);
    for (const std::string& word : words_of(std::string(option.commands))) {
      EXPECT_TRUE(names.contains(word)) << option.name << ": " << word;
    }
  }
  for (const Command& c : commands()) {
    for (const std::string& word : words_of(std::string(c.ignores))) {
      EXPECT_TRUE(options.contains(word)) << c.name << ": " << word;
    }
  }
}

}  // namespace
}  // namespace pkt
