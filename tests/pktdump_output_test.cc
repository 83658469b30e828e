// pktdump's output is its result (POSIX): a standard output that is closed,
// full or a pipe nobody reads ends every command with status 2 and a line
// on standard error; and nothing pktdump prints from a path or a database
// can break a line, drive a terminal or make a JSON line unreadable.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

// Runs commands with their standard output closed, open for reading only
// (EBADF on writing), on /dev/full, or on a pipe whose reading end is
// closed, with SIGPIPE ignored (as Python and many services leave it), so
// that the write fails with EPIPE rather than ending the process. Each
// line of the file named is a case: the sink, then the command's words,
// tab-separated. Prints a line per case: the exit status, a blank, and
// standard error with its line ends as "|".
constexpr std::string_view kSinkScript = R"(import os, subprocess, sys
for case in open(sys.argv[1], encoding='utf-8').read().splitlines():
    mode, *args = case.split('\t')
    if mode == 'closed':
        kw = dict(preexec_fn=lambda: os.close(1))
    elif mode == 'read-only':
        kw = dict(stdout=open('/dev/null', 'rb'))
    elif mode == 'full':
        kw = dict(stdout=open('/dev/full', 'wb'))
    else:
        r, w = os.pipe()
        os.close(r)
        kw = dict(stdout=w)
    p = subprocess.run(args, stderr=subprocess.PIPE, restore_signals=False, **kw)
    if mode == 'pipe':
        os.close(w)
    print(p.returncode, p.stderr.decode('utf-8', 'replace').replace('\n', '|'))
)";

// Reads JSON Lines from a file as UTF-8, strictly: prints how many lines
// parsed, or the error.
constexpr std::string_view kJsonScript = R"(import json, sys
lines = open(sys.argv[1], 'rb').read().decode('utf-8').split('\n')
assert lines[-1] == ''
print(len([json.loads(line) for line in lines[:-1]]))
)";

// Whether the bytes are well-formed UTF-8 with no control character but
// the line ends, and no C1 control: safe to show on a terminal.
bool shows_safely(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3
                          : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    if (n == 1 && ((b < 32 && b != '\n') || b == 127)) return false;
    if (n == 2 && b == 0xC2 && static_cast<uint8_t>(s[i + 1]) < 0xA0) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

class DumpOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    convert_into_new(dir, {message("Alice", "All", "hello there", {"hello world\x01"}),
                           message("Bob", "Alice", "Re: hello there", {"hello again"})});
    write_file(dir / "sink.py", kSinkScript);
    write_file(dir / "read_lines.py", kJsonScript);
  }
  Outcome python(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"python3"};
    all.insert(all.end(), args.begin(), args.end());
    return run("/usr/bin/env", all);
  }
  // The number of JSON lines in `text`, or -1 when one does not parse.
  int json_lines(const std::string& text) {
    write_file(dir / "lines.jsonl", text);
    Outcome o = python({dir / "read_lines.py", dir / "lines.jsonl"});
    EXPECT_EQ(o.err, "");
    return o.status == 0 ? std::stoi(o.out) : -1;
  }
  Outcome sqlite3(const std::string& sql) {
    return run("/usr/bin/env", {"sqlite3", dir / "archive.db", sql});
  }
  TempDir dir;
};

TEST_F(DumpOutput, AnOutputThatCannotBeWrittenEndsEveryCommandWithTwo) {
  ASSERT_EQ(run(kPktdump, {"export", "sqlite", dir / "archive.db", dir / "NEW"}).status, 0);
  write_old_packet(dir / "OLD", {message("Alice", "All", "hello there", {"hello world\x01"}),
                                 message("Bob", "Alice", "Re: hello there", {"hello again"})});
  const std::string n = dir / "NEW";
  const std::vector<std::vector<std::string>> commands = {
      {"list", n},
      {"list", "--json", n},
      {"show", n},
      {"show", "--raw", n, "1"},
      {"check", n},
      {"check", "--json", n},
      {"verify", dir / "OLD", n},
      {"search", dir / "archive.db", "hello"},
      {"search", "--json", dir / "archive.db", "hello"},
      {"export", "mbox", "-", n},
      {"stats", n},
      {"stats", "--json", dir / "archive.db"},
      {"help"},
      {"help", "check"},
      {"--version"},
  };
  const struct {
    const char* sink;
    const char* reason;
  } sinks[] = {
      {"closed", "standard output is closed"},
      {"read-only", "standard output: Bad file descriptor"},
      {"full", "standard output: No space left on device"},
      {"pipe", "standard output: Broken pipe"},
  };
  std::string cases, want;
  for (const auto& [sink, reason] : sinks) {
    for (const auto& args : commands) {
      cases += std::string(sink) + "\t" + kPktdump;
      for (const std::string& arg : args) cases += "\t" + arg;
      cases += "\n";
      want += "2 pktdump: " + std::string(reason) + "|\n";
    }
  }
  // With standard output closed nothing runs: the export is not made.
  cases += "closed\t" + kPktdump + "\texport\tmbox\t" + (dir / "never.mbox") + "\t" + n + "\n";
  want += "2 pktdump: standard output is closed|\n";
  write_file(dir / "cases", cases);
  Outcome o = python({dir / "sink.py", dir / "cases"});
  ASSERT_EQ(o.status, 0) << o.err;
  // Line by line, so that a failure names its case.
  std::istringstream got_lines(o.out), want_lines(want), case_lines(cases);
  for (std::string got, expected, which; std::getline(want_lines, expected);) {
    std::getline(got_lines, got);
    std::getline(case_lines, which);
    EXPECT_EQ(got, expected) << which;
  }
  EXPECT_FALSE(exists(dir / "never.mbox"));
}

// A path that is not UTF-8 (a Latin-1 directory name) or holds control
// characters is escaped as texts are, in both forms; a UTF-8 path is
// written as it is.
TEST_F(DumpOutput, PathsAreEscapedInEveryForm) {
  const struct {
    std::string name, plain, json;
  } rows[] = {
      {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"caf\xE9", "caf\\xE9", "caf\\\\xE9"},
      {"esc\x1B[2J\x0Aline", "esc\\x1B[2J\\x0Aline", "esc\\u001B[2J\\nline"},
      {"c1\xC2\x9B" "31m", "c1\\xC2\\x9B31m", "c1\\u009B31m"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.plain);
    const std::string sub = dir / row.name;
    std::filesystem::create_directory(sub);
    // A trailing fragment: a line that names the pointer file.
    write_file(sub + "/NEW.PLP", read_file(dir / "NEW.PLP") + "xyz");
    write_file(sub + "/NEW.PLD", read_file(dir / "NEW.PLD"));
    const std::string tail = "/NEW.PLP:384: message 3: a trailing fragment of 3 bytes";
    Outcome o = run(kPktdump, {"check", sub + "/NEW"});
    EXPECT_EQ(o.status, 0);
    EXPECT_TRUE(o.out.starts_with(dir.path + "/" + row.plain + tail)) << o.out;
    EXPECT_TRUE(shows_safely(o.out)) << o.out;

    o = run(kPktdump, {"check", "--json", sub + "/NEW"});
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.out.find("\"file\":\"" + json_path(dir.path) + "/" + row.json + "/NEW.PLP\""),
              std::string::npos)
        << o.out;
    EXPECT_EQ(json_lines(o.out), 2) << o.out;

    // The reason on standard error, too.
    o = run(kPktdump, {"list", sub + "/MISSING"});
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(o.err.starts_with("pktdump: ")) << o.err;
    EXPECT_NE(o.err.find(row.plain), std::string::npos) << o.err;
    EXPECT_TRUE(shows_safely(o.err)) << o.err;
  }
}

// A database anyone may have written: texts that are not UTF-8, control
// characters, and dates of no form pktdump writes can neither forge a
// result line nor reach the terminal raw.
TEST_F(DumpOutput, ADatabaseCannotForgeSearchResults) {
  ASSERT_EQ(run(kPktdump, {"export", "sqlite", dir / "archive.db", dir / "NEW"}).status, 0);
  Outcome good = run(kPktdump, {"search", dir / "archive.db", "again"});
  ASSERT_EQ(good.status, 0) << good.err;
  const std::string forged = "'1994'||char(10)||'\"/x\"  9  1994-01-01 00:00:00  \"M\"'";
  const struct {
    const char* what;
    std::string sql;
  } rows[] = {
      {"a date that breaks the line", "UPDATE messages SET date = " + forged},
      {"a stored date that breaks the line",
       "UPDATE messages SET date = NULL, stored_date = " + forged},
      {"texts with escapes and bytes outside UTF-8",
       "UPDATE messages SET from_name = 'a'||char(27)||'[2J', "
       "subject = CAST(X'E9C29B0D0A' AS TEXT), conference = char(7)"},
      {"a packet path outside UTF-8",
       "UPDATE packets SET path = CAST(X'2F746D702FE9' AS TEXT)||char(10)"},
      {"a text with escapes, C1 controls and bytes outside UTF-8",
       "UPDATE messages SET text = 'again '||char(27)||'[2J'||CAST(X'C29BE9FF' AS TEXT)"
       " WHERE number = 2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::filesystem::copy_file(dir / "archive.db", dir / "crafted.db",
                               std::filesystem::copy_options::overwrite_existing);
    Outcome q = run("/usr/bin/env", {"sqlite3", dir / "crafted.db", row.sql});
    ASSERT_EQ(q.status, 0) << q.err;
    Outcome o = run(kPktdump, {"search", dir / "crafted.db", "again"});
    EXPECT_EQ(o.status, 0) << o.err;
    // The hit's line and the snippet's under it.
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 2) << o.out;
    EXPECT_TRUE(shows_safely(o.out)) << o.out;
    o = run(kPktdump, {"search", "--json", dir / "crafted.db", "again"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(json_lines(o.out), 1) << o.out;
    EXPECT_TRUE(shows_safely(o.out)) << o.out;
  }
}

}  // namespace
}  // namespace pkt::test
