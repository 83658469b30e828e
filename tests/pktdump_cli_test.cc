// pktdump's command line: help, version, usage errors, and how a packet is
// found from its base path; what it prints when it cannot run.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <regex>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

// The help text starts with the usage line, goes to standard output, and exits 0.
TEST(DumpCli, HelpAndVersion) {
  Outcome help = run(kPktdump, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("usage: pktdump [--old | --new] [--json | --tree] [PART] list PACKET\n"))
      << help.out;
  EXPECT_EQ(help.err, "");
  // Every command, option and exit status is in it.
  for (const char* word : {" list ", " show ", " check ", " verify ", " stats ", " help ", "--old",
                           "--new", "--json", "--raw", "--monthly", "--first K", "-h, --help",
                           "-V, --version", "N-M", "Exit status: 0", "1 problems", "2 the",
                           "--conference NAME", "--since DATE", "--until DATE",
                           "--per-conference DIR", "--no-threads", "--limit N",
                           "--sort rank|date"}) {
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  }
  // "-h" and the bare "help" command print exactly the same text as --help.
  for (const char* same : {"-h", "help"}) {
    Outcome o = run(kPktdump, {same});
    EXPECT_EQ(o.status, 0) << same;
    EXPECT_EQ(o.out, help.out) << same;
  }

  Outcome version = run(kPktdump, {"--version"});
  EXPECT_EQ(version.status, 0);
  // The version is one line of three dot-separated numbers; -V must print the same.
  EXPECT_TRUE(std::regex_match(version.out, std::regex("pktdump [0-9]+\\.[0-9]+\\.[0-9]+\n")))
      << version.out;
  EXPECT_EQ(run(kPktdump, {"-V"}).out, version.out);
}

TEST(DumpCli, HelpOnOneCommand) {
  // Each command's own help begins with a usage line naming that command, followed by a blank
  // line, and it lists exit statuses.
  for (const char* command : {"list", "show", "check", "verify", "help"}) {
    Outcome o = run(kPktdump, {"help", command});
    EXPECT_EQ(o.status, 0) << command;
    EXPECT_TRUE(std::regex_search(o.out, std::regex(std::string("^usage: pktdump .*") +
                                                    command + ".*\n\n")))
        << o.out;
    EXPECT_NE(o.out.find("\nExit status: 0 "), std::string::npos) << o.out;
    EXPECT_EQ(o.err, "");
  }
  // Only show's help is checked for the range form and only verify's for --first K.
  EXPECT_NE(run(kPktdump, {"help", "show"}).out.find("N-M"), std::string::npos);
  EXPECT_NE(run(kPktdump, {"help", "verify"}).out.find("--first K"), std::string::npos);
}

// Each row is a command line that is wrong before any file is read; all exit 2 with one line on
// standard error and nothing on standard output.
TEST(DumpCli, UsageErrorsSayWhatWasWrong) {
  struct Row {
    // The arguments that follow the program name.
    std::vector<std::string> args;
    // The words between "pktdump: " and " (see pktdump --help)".
    std::string what;
  } rows[] = {
      {{}, "no command given"},
      {{"frob", "P"}, "unknown command 'frob'"},
      {{"--frob", "list", "P"}, "unknown option '--frob'"},
      {{"list"}, "list needs a PACKET"},
      {{"stats"}, "stats needs a PACKET or a DB"},
      {{"--monthly", "list", "P"}, "--monthly applies to stats only"},
      {{"--tree", "check", "P"}, "--tree applies to list and show only"},
      {{"--tree", "--json", "list", "P"}, "--tree draws lines of text: not with --json"},
      {{"--monthly", "export", "mbox", "-", "P"}, "--monthly applies to stats only"},
      {{"check", "P", "Q"}, "check takes one PACKET, and 'Q' is one too many"},
      {{"show", "P", "0"}, "'0' is no message number (1, 2, ...)"},
      {{"show", "P", "2x"}, "'2x' is no message number (1, 2, ...)"},
      {{"show", "P", "1000000000000001"}, "'1000000000000001' is no message number (1, 2, ...)"},
      {{"show", "P", "2", "3-x"},
       "'3-x' is no message range (N-M from N to M, N- from N to the last)"},
      {{"show", "P", "--", "-4"},
       "'-4' is no message range (N-M from N to M, N- from N to the last)"},
      {{"show", "P", "7-5"}, "'7-5' is no message range: it ends before it begins"},
      {{"help", "frob"}, "unknown command 'frob'"},
      {{"help", "list", "show"}, "help takes one COMMAND"},
      {{"verify", "P"}, "verify takes two packets, OLD and NEW"},
      {{"--raw", "list", "P"}, "--raw applies to show only"},
      {{"--raw", "--json", "show", "P"}, "--raw and --json exclude each other"},
      {{"--old", "--new", "list", "P"}, "--old and --new exclude each other"},
      {{"--old", "verify", "P", "Q"}, "--old and --new do not apply to verify"},
      {{"--json", "verify", "P", "Q"}, "--json does not apply to verify"},
      {{"--first", "2", "list", "P"}, "--first applies to verify only"},
      {{"--first", "0", "verify", "P", "Q"}, "--first needs a record number from 1, not '0'"},
      {{"verify", "P", "Q", "--first"}, "--first needs a record number"},
      // An option the command does not take is told before what is wrong
      // with its arguments; help lets the options of packets pass.
      {{"--first", "2", "list"}, "--first applies to verify only"},
      {{"search", "--old"}, "--old and --new do not apply to search"},
      {{"--json", "--first", "2", "help", "list", "show"}, "help takes one COMMAND"},
  };
  TempDir dir;  // no packet anywhere: usage is checked before any file
  for (const Row& r : rows) {
    // Running in an empty directory means any attempt to open P would fail differently, so the
    // expected message proves the usage check came first.
    Outcome o = run(kPktdump, r.args, {.cwd = dir.path});
    EXPECT_EQ(o.status, 2) << r.what;
    EXPECT_EQ(o.err, "pktdump: " + r.what + " (see pktdump --help)\n");
    EXPECT_EQ(o.out, "");
  }
}

TEST(DumpCli, FindsThePairByItsFilesUnderEitherCase) {
  TempDir dir;
  // Writes an old pair under the base pkt; renaming only the .PTO to lower case leaves the two
  // files in different letter case.
  write_old_packet(dir / "pkt", {message("A", "B", "S", {"x\x01"})});
  std::filesystem::rename(dir / "pkt.PTO", dir / "pkt.pto");
  // The extension typed is dropped, and letter case does not matter.
  Outcome o = run(kPktdump, {"list", "PKT.txt"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 0) << o.err;
  // list of the old packet ends with its line count.
  EXPECT_TRUE(o.out.ends_with("  1 line\n")) << o.out;

  // With a new pair beside it, the user must choose.
  ASSERT_EQ(run(PKTCONV_PATH, {dir / "pkt", dir / "pkt"}).status, 0);
  o = run(kPktdump, {"list", "pkt"}, {.cwd = dir.path});
  // With both pairs present and neither --old nor --new given, lookup is a usage error with status
  // 2.
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "pktdump: " + shown(dir / "pkt") +
                       ": both an old packet (.PTO, .DTO) and a new one (.PLP, .PLD)"
                       " are there; choose one with --old or --new\n");
  // --old lists the old pair, ending with its line count; --new lists the new pair, ending with
  // its byte count.
  EXPECT_TRUE(run(kPktdump, {"--old", "list", "pkt"}, {.cwd = dir.path}).out.ends_with("1 line\n"));
  EXPECT_TRUE(run(kPktdump, {"--new", "list", "pkt"}, {.cwd = dir.path}).out.ends_with("2 bytes\n"));
}

TEST(DumpCli, FilesThatCannotBeOpenedNameTheFileAndTheReason) {
  TempDir dir;
  // With neither a .PLP nor a .PTO present, the message names the base with both extensions it
  // tried.
  Outcome o = run(kPktdump, {"check", "NONE"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "pktdump: " + shown(dir / "NONE") + ".PLP, .PTO: No such file or directory\n");
  EXPECT_EQ(o.out, "");

  // An empty .PLP is enough to pick the new format; the error then names the missing .PLD.
  write_file(dir / "NEW.PLP", "");
  o = run(kPktdump, {"check", "NEW"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "pktdump: " + shown(dir / "NEW") + ".PLD: No such file or directory\n");

  // A directory in place of the body file is reported with the system's reason.
  std::filesystem::create_directory(dir / "NEW.PLD");
  o = run(kPktdump, {"list", "NEW"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "pktdump: " + shown(dir / "NEW") + ".PLD: Is a directory\n");

  // verify's first packet is the old one, so NEW NEW looks for NEW.PTO first.
  o = run(kPktdump, {"verify", "NEW", "NEW"}, {.cwd = dir.path});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "pktdump: " + shown(dir / "NEW") + ".PTO: No such file or directory\n");
}

#ifndef _WIN32  // takes a POSIX file mode and a switch to an unprivileged user
TEST(DumpCli, UnreadableFileNamesTheReason) {
  // Switching to another user needs root, so the test is skipped without it.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
  TempDir dir(shared_temp_parent());
  // Mode 0777 lets the unprivileged user enter the directory; the file's mode 0 alone then causes
  // the refusal.
  chmod(dir.path.c_str(), 0777);
  write_file(dir / "NEW.PLP", "");
  write_file(dir / "NEW.PLD", "");
  chmod((dir / "NEW.PLD").c_str(), 0);
  // User 65534 runs list, which can open the empty .PLP but not the .PLD.
  Outcome o = run(kPktdump, {"list", "NEW"}, {.cwd = dir.path, .uid = 65534});
  EXPECT_EQ(o.status, 2);
  // Here the expected path is joined directly, not passed through shown().
  EXPECT_EQ(o.err, "pktdump: " + (dir / "NEW") + ".PLD: Permission denied\n");
}
#endif

}  // namespace
}  // namespace pkt::test
