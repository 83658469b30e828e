// pktdump export stopped in every phase, as the converter is: an interrupt
// (SIGINT, SIGTERM, SIGHUP) at many moments of a website's export, the
// bringing up to date of its search index included, and the leftovers of
// exports that were killed. Whatever stops an export, it ends with status
// 2, each page is the old one or the new one, and the next export makes
// the folder a fresh export makes.
// POSIX only: the cases need a shell and signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <vector>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

namespace fs = std::filesystem;

// The files of a site folder and their bytes, but for the index and the
// lock, which a fresh export lays out differently: the pages are what a
// visitor sees.
std::map<std::string, std::string> site_files(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string name = fs::relative(e.path(), root).string();
    if (name == "pktdump-site.sqlite" || name == "pktdump-site.lock") continue;
    files[name] = read_file(e.path().string());
  }
  return files;
}

// The first difference between two site folders, or "" when they hold the
// same pages.
std::string site_difference(const std::string& a, const std::string& b) {
  const auto fa = site_files(a), fb = site_files(b);
  for (const auto& [name, bytes] : fa) {
    const auto other = fb.find(name);
    if (other == fb.end()) return name + " only in " + a;
    if (other->second != bytes) return name + " differs";
  }
  for (const auto& [name, bytes] : fb) {
    if (fa.find(name) == fa.end()) return name + " only in " + b;
  }
  return "";
}

class ExportStops : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kWindows) GTEST_SKIP() << "POSIX only: a shell and signals";
  }
  Outcome dump(std::vector<std::string> args, RunOptions options = {}) {
    options.cwd = dir.path;
    return run(kPktdump, args, options);
  }
  // A shell script run in the test's folder; "$P" is pktdump.
  Outcome sh(const std::string& script) {
    return run("/bin/sh", {"-c", "P=\"$0\"; " + script, kPktdump}, {.cwd = dir.path});
  }
  // A packet of real text in many conferences and conversations, BIG.
  void write_big(int messages) {
    ASSERT_EQ(run(MAKE_BENCH_PACKET_PATH,
                  {"--messages", std::to_string(messages), dir / "BIG"})
                  .status,
              0);
  }
  // Exports BIG to `site`, sends SIG`signal` after `delay` seconds, and
  // gives the export's status (the shell's 128 + signal where it ended
  // before it could take it) and standard error.
  Outcome stopped_export(const std::string& site, const std::string& signal, double delay) {
    char d[16];
    std::snprintf(d, sizeof d, "%.3f", delay);
    return sh("\"$P\" export html " + site + " BIG >/dev/null 2>err & p=$!; sleep " + d +
              "; kill -" + signal + " $p; wait $p; echo $?; cat err >&2");
  }
  TempDir dir;
};

// The signal at moments spread over a whole export, reading, loading,
// indexing, the pages and the flush at the end alike: each export that had
// not finished ends with status 2 and says it was interrupted, leaves no
// temporary page behind, and the next export makes the site a fresh one
// makes.
TEST_F(ExportStops, AnInterruptInEveryPhaseOfAWebsiteExport) {
  write_big(5000);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(dump({"export", "html", "fresh", "BIG"}).status, 0);
  const double whole =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const char* const signals[] = {"INT", "TERM", "HUP"};
  constexpr int kMoments = 9;
  int stopped = 0;
  // The first export may have run slower than the others, on a machine
  // busy with other work: when one ends before its signal, the moments
  // after it are spread over half the time.
  double span = whole;
  for (int i = 0; i < kMoments; ++i) {
    const std::string signal = signals[i % 3];
    const double delay = 0.02 + span * i / kMoments;
    SCOPED_TRACE("SIG" + signal + " after " + std::to_string(delay) + " s of " +
                 std::to_string(whole));
    fs::remove_all(dir / "site");
    const Outcome o = stopped_export("site", signal, delay);
    // On a busy machine the signal can come before pktdump has started:
    // it ends by the signal then, having written nothing.
    const bool before_start = o.out != "2\n" && o.out != "0\n" && std::stoi(o.out) > 128 &&
                              o.err.empty();
    if (o.out == "0\n") span /= 2;
    if (o.out != "0\n" && !before_start) {
      ++stopped;
      EXPECT_EQ(o.out, "2\n") << o.err;
      EXPECT_EQ(o.err, "pktdump: interrupted\n");
    }
    if (exists(dir / "site")) {
      for (const auto& e : fs::recursive_directory_iterator(dir / "site")) {
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
      }
    }
    ASSERT_EQ(dump({"export", "html", "site", "BIG"}).status, 0);
    EXPECT_EQ(site_difference(dir / "fresh", dir / "site"), "");
  }
  EXPECT_GT(stopped, kMoments / 2) << "most signals came after the export had ended";
}

// The names of the temporary pages in a site folder.
std::vector<std::string> temporary_pages(const std::string& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (name.find(".tmp-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// An export killed while it writes pages leaves their temporary files;
// the next export removes them before it writes anything, and leaves
// those of a process that still runs (process 1 runs as long as the
// system does).
TEST_F(ExportStops, TemporaryPagesOfKilledExportsGoBeforeTheNextExportWrites) {
  write_big(5000);
  ASSERT_EQ(dump({"export", "html", "fresh", "BIG"}).status, 0);
  for (const double delay : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE("SIGKILL after " + std::to_string(delay) + " s");
    fs::remove_all(dir / "site");
    stopped_export("site", "KILL", delay);
    if (!exists(dir / "site/m")) continue;
    // One certain to be there, whenever the kill came.
    const std::string dead = run("/bin/sh", {"-c", "printf $$"}).out;
    write_file(dir / ("site/m/000.html.tmp-" + dead), "part of a page");
    write_file(dir / "site/m/001.html.tmp-1", "a page another export writes");
    ASSERT_EQ(dump({"export", "html", "site", "BIG"}).status, 0);
    EXPECT_EQ(temporary_pages(dir / "site"), std::vector<std::string>{"001.html.tmp-1"});
    fs::remove(dir / "site/m/001.html.tmp-1");
    EXPECT_EQ(site_difference(dir / "fresh", dir / "site"), "");
  }
}

}  // namespace
}  // namespace pkt::test
