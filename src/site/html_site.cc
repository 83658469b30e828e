#include "site/html_site.h"

#include "feed/archive_form.h"
#include "feed/folder_lock.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "site/page_scheduler.h"
#include "site/site_index.h"

namespace pkt {

namespace {

constexpr const char* kLockName = "pktdump-site.lock";

class HtmlSite : public ArchiveForm {
 public:
  HtmlSite(std::string dir, const Cp437& cp, SiteSearch search, Output& problems)
      : dir_(std::move(dir)), cp_(cp), search_(search), problems_(problems),
        index_(dir_, cp, problems) {}

  Result open() {
    // One export writes the site at a time; another waits for it.
    if (Result r = lock_export_folder(dir_, kLockName, lock_); r.cannot_run()) return r;
    return index_.open();
  }
  Result begin_packet(const Packet&) override { return index_.begin_packet(); }
  Result add(const PacketMessage& m) override { return index_.add(m.fields); }
  Result end_packet() override { return index_.end_packet(); }
  Result finish() override;

 private:
  std::string dir_;
  const Cp437& cp_;
  SiteSearch search_;
  Output& problems_;
  File lock_;
  SiteIndex index_;
};

// The pages first, then their marks cleared: the pages are on the disk
// before that.
Result HtmlSite::finish() {
  const std::string addresses = dir_ + "/m";
  if (SysError e = make_directory(addresses); e) return cannot_run(addresses, e);
  int64_t changed = 0;
  bool shards = false;
  if (Result r = PageScheduler(index_, dir_, cp_).write(changed, shards); r.cannot_run()) {
    return r;
  }
  if (SysError e = sync_file_system(dir_); e) return cannot_run(dir_, e);
  if (Result r = index_.clear_marks(shards); r.cannot_run()) return r;
  // The search index is made again only when a page changed, so that an
  // export that adds nothing leaves every file as it was.
  if (changed == 0 && search_ != SiteSearch::kRequired) return {};
  return index_for_search(dir_, search_, problems_);
}

}  // namespace

Result open_html_form(const std::string& dir, const Cp437& cp, SiteSearch search,
                      Output& problems, std::unique_ptr<ArchiveForm>& form) {
  auto site = std::make_unique<HtmlSite>(dir, cp, search, problems);
  if (Result r = site->open(); r.cannot_run()) return r;
  form = std::move(site);
  return {};
}

}  // namespace pkt
