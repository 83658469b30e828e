// pktdump export under every failure of the file system, made on demand
// by pktdump_faults (src/platform/fault_seam.h) in the manner of SQLite's
// I/O-error tests: the Nth write, flush, rename, directory made, close or
// file created fails, for N from 1 until the export no longer reaches it.
// Each time the export ends with status 2 naming the file, leaves its
// destination as its form promises (an mbox as it was, a Maildir nothing
// in tmp/ and only whole messages, a site only whole pages), and the next
// export makes what a fresh one makes. The database's own writes go
// through SQLite, not the seam: a file size limit fails those
// (pktdump_export_reliability_test.cc). POSIX only.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

namespace fs = std::filesystem;

const std::string kPktdumpFaults = PKTDUMP_FAULTS_PATH;
const std::string kSample = std::string(EXAMPLES_DIR) + "/SAMPLE";
const std::string kKept = "From a@b Thu Jan  1 00:00:00 1970\n\nkept\n\n";

// The files under `root` (or `root` itself, a file) and their bytes, but
// for the site's index and the locks, which a fresh export lays out or
// leaves alike in meaning though not in bytes.
std::map<std::string, std::string> files_of(const std::string& root) {
  std::map<std::string, std::string> files;
  if (fs::is_regular_file(root)) {
    files[""] = read_file(root);
    return files;
  }
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string name = fs::relative(e.path(), root).string();
    const std::string base = e.path().filename().string();
    if (base == "pktdump-site.sqlite" || base == "pktdump-site.lock" ||
        base == ".pktdump-lock") {
      continue;
    }
    files[name] = read_file(e.path().string());
  }
  return files;
}

// files_of, with the export's own time in the mboxes written alike: an
// undated message's separator takes the moment of the export.
std::map<std::string, std::string> mail_of(const std::string& root, bool mboxes) {
  std::map<std::string, std::string> files = files_of(root);
  if (mboxes) {
    for (auto& [name, bytes] : files) bytes = without_export_times(bytes);
  }
  return files;
}

struct Form {
  const char* name;
  std::vector<std::string> args;  // before the packet; the destination is "out"
  bool mbox_file;                 // "out" is one mbox, holding kKept before
  bool per_conference_mbox;       // mboxes in "out", which must stay empty
};

// Named in the test's name and its failures.
void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

const Form kForms[] = {
    {"mbox", {"export", "mbox", "out"}, true, false},
    {"maildir", {"export", "maildir", "out"}, false, false},
    {"html", {"export", "html", "out"}, false, false},
    {"mboxes", {"export", "mbox", "--per-conference", "out"}, false, true},
    {"maildirs", {"export", "maildir", "--per-conference", "out"}, false, false},
};

const char* const kFaults[] = {"write %d ENOSPC", "flush %d EIO", "rename %d EIO",
                               "mkdir %d EIO",    "close %d EIO", "create %d EIO"};

class ExportFaults : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    if (kWindows) GTEST_SKIP() << "POSIX only";
  }
  Outcome export_once(const std::string& fault) {
    const Form& form = GetParam();
    fs::remove_all(dir / "out");
    if (form.mbox_file) write_file(dir / "out", kKept);
    return export_again(fault);
  }
  Outcome export_again(const std::string& fault) {
    std::vector<std::string> args = GetParam().args;
    args.push_back(kSample);
    RunOptions o;
    o.cwd = dir.path;
    o.time_limit = 60;
    if (!fault.empty()) o.environment = {"PKT_FAULT=" + fault};
    return run(kPktdumpFaults, args, o);
  }
  TempDir dir;
};

// What a stopped export may leave: only files that a whole export writes,
// each whole, and nothing half made.
void expect_as_promised(const Form& form, const std::map<std::string, std::string>& left,
                        const std::map<std::string, std::string>& fresh) {
  for (const auto& [name, bytes] : left) {
    SCOPED_TRACE(name);
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "a temporary page left";
    EXPECT_EQ(name.find("tmp/"), std::string::npos) << "a message left in tmp/";
    if (form.mbox_file) {
      EXPECT_TRUE(bytes == kKept) << "the mbox is not as it was";
    } else if (form.per_conference_mbox) {
      EXPECT_EQ(bytes, "") << "an mbox is not as it was";
    } else {
      const auto whole = fresh.find(name);
      ASSERT_NE(whole, fresh.end()) << "a file no whole export writes";
      EXPECT_TRUE(whole->second == bytes) << "a file not whole";
    }
  }
}

TEST_P(ExportFaults, EveryFailureStopsWithTheFileNamedAndTheNextExportCompletes) {
  const Form& form = GetParam();
  const Outcome clean = export_once("");
  ASSERT_EQ(clean.status, 0) << clean.err;
  const bool mboxes = form.mbox_file || form.per_conference_mbox;
  const auto fresh = mail_of(dir / "out", mboxes);
  for (const char* pattern : kFaults) {
    // Every one of the first 64 operations of a kind fails in turn; past
    // them, one in a growing stride: a website writes a file for each
    // share of its search index, hundreds of the same few calls.
    int n = 1;
    for (; n < 2000; n += n < 64 ? 1 : n / 8) {
      char fault[32];
      std::snprintf(fault, sizeof fault, pattern, n);
      SCOPED_TRACE(fault);
      const Outcome o = export_once(fault);
      if (o.status == 0) {
        EXPECT_TRUE(mail_of(dir / "out", mboxes) == fresh) << "an export reaching no fault";
        break;
      }
      ASSERT_EQ(o.status, 2) << o.err;
      // The last line says why: "pktdump: out...: reason", a path named.
      const size_t last = o.err.rfind("pktdump: ", o.err.size() - 1);
      ASSERT_NE(last, std::string::npos) << o.err;
      EXPECT_EQ(o.err.compare(last, 12, "pktdump: out"), 0) << o.err;
      expect_as_promised(form, files_of(dir / "out"), fresh);
      const Outcome again = export_again("");
      ASSERT_EQ(again.status, 0) << again.err;
      const auto done = mail_of(dir / "out", mboxes);
      EXPECT_TRUE(done == fresh) << "the export after the failure makes another "
                                 << (form.mbox_file ? "mbox" : "folder");
    }
    EXPECT_LT(n, 2000) << pattern << ": the export never got past its failures";
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, ExportFaults, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pkt::test
