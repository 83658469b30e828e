#include "site/html_site.h"

#include "feed/archive_form.h"
#include "feed/folder_lock.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/process.h"
#include "site/page_leftovers.h"
#include "site/page_scheduler.h"
#include "site/site_index.h"
#include "site/site_search_index.h"

namespace pkt {

namespace {

constexpr const char* kLockName = "pktdump-site.lock";

// A folder that holds files but no index is not a site pktdump wrote: its
// files would be mixed with the pages, and some replaced. It is refused
// before anything is written into it; a missing or empty folder (or one
// that holds only the lock, left by an export stopped at once) becomes a
// site, and one with an index is taken as a site, refused with that index
// where it is not one.
Result check_folder(const std::string& dir) {
  bool exists = false;
  if (SysError e = path_exists(dir, exists); e) return cannot_run(dir, e);
  if (!exists) return {};
  bool others = false, index = false;
  if (SysError e = list_directory(dir,
                                  [&](std::string_view name) {
                                    if (name == kSiteIndexName) index = true;
                                    else if (name != kLockName) others = true;
                                  });
      e) {
    return cannot_run(dir, e);
  }
  if (index || !others) return {};
  return {Verdict::kCannotRun,
          dir + ": not a website of pktdump's (it holds other files, and no " + kSiteIndexName +
              "): export html writes into a new or empty folder, or a site it wrote"};
}

class HtmlSite : public ArchiveForm {
 public:
  HtmlSite(std::string dir, const Cp437& cp, Output& problems)
      : dir_(std::move(dir)), cp_(cp), index_(dir_, cp, problems) {}

  Result open() {
    if (Result r = check_folder(dir_); r.cannot_run()) return r;
    const std::string lock = dir_ + "/" + kLockName;
    bool locked_before = false;
    if (SysError e = path_exists(lock, locked_before); e) return cannot_run(lock, e);
    // One export writes the site at a time; another waits for it.
    if (Result r = lock_export_folder(dir_, kLockName, lock_); r.cannot_run()) return r;
    if (Result r = remove_page_leftovers(dir_); r.cannot_run()) return r;
    Result opened = index_.open();
    // An index refused (not pktdump's, or damaged) leaves the folder as it
    // was: the lock this export made goes with it.
    if (opened.cannot_run() && !locked_before) {
      lock_ = File();
      if (SysError e = remove_file(lock); e) return cannot_run(lock, e);
    }
    return opened;
  }
  Result begin_packet(const Packet& p) override {
    return index_.begin_packet(p.base, p.kind == PacketKind::kOld ? "old" : "new");
  }
  Result add(const PacketMessage& m) override {
    bool added = false;
    if (Result r = index_.add(m.fields, m.number, m.size, added); r.cannot_run()) return r;
    ++(added ? counts_.added : counts_.already_there);
    return {};
  }
  Counts counts() const override { return counts_; }
  Result end_packet() override { return index_.end_packet(); }
  Result finish() override;

 private:
  Result update_search();

  std::string dir_;
  const Cp437& cp_;
  Counts counts_;
  File lock_;
  SiteIndex index_;
};

// The pages first, then their marks cleared: the pages are on the disk
// before that.
Result HtmlSite::finish() {
  const std::string addresses = dir_ + "/m";
  if (Result r = make_site_folder(addresses); r.cannot_run()) return r;
  // The address pages of a site written before they sent on to the
  // conversations (address.js) hold every text again: each is written
  // anew, its mark made before address.js is written, and kept until all
  // are on the disk.
  const std::string script = dir_ + "/address.js";
  bool sends_on = false;
  if (SysError e = path_exists(script, sends_on); e) return cannot_run(script, e);
  if (!sends_on) {
    if (Result r = index_.mark_all_shards(); r.cannot_run()) return r;
  }
  int64_t changed = 0;
  bool shards = false, marked = false;
  if (Result r = PageScheduler(index_, dir_, cp_).write(changed, shards, marked);
      r.cannot_run()) {
    return r;
  }
  if (Result r = update_search(); r.cannot_run()) return r;
  if (SysError e = sync_file_system(dir_); e) return cannot_run(dir_, e);
  if (interrupt_requested()) return {Verdict::kCannotRun, "interrupted"};
  return index_.clear_marks(shards);
}

// The search index takes every message of the site's index it does not
// hold yet, whatever export added it: one stopped before it got here, or
// one from before the site had a search, leaves them to the next. Its
// meta.json is written last, so an interrupt leaves it as it was.
Result HtmlSite::update_search() {
  SiteSearchIndex search(dir_);
  if (Result r = search.open(); r.cannot_run()) return r;
  bool added = false;
  if (Result r = index_.search_rows(search.docs(),
                                    [&](const SearchRow& row) -> Result {
                                      if (interrupt_requested()) {
                                        return {Verdict::kCannotRun, "interrupted"};
                                      }
                                      added = true;
                                      return search.add(row);
                                    });
      r.cannot_run()) {
    return r;
  }
  // Nothing new leaves its files as they were; an empty site still gets
  // an index, so that its search page finds nothing rather than fails.
  if (!added && search.docs() > 0) return {};
  return search.finish();
}

}  // namespace

Result open_html_form(const std::string& dir, const Cp437& cp, Output& problems,
                      std::unique_ptr<ArchiveForm>& form) {
  auto site = std::make_unique<HtmlSite>(dir, cp, problems);
  if (Result r = site->open(); r.cannot_run()) return r;
  form = std::move(site);
  return {};
}

}  // namespace pkt
