/*
 * Turns an export's counts into text with thousands separators, and draws a progress line on
 * standard error that is rewritten in place between carriage returns. message_done counts each
 * message but draws nothing in the first second, then redraws at most every quarter second. shown_
 * holds the widest line drawn so far: a shorter line is padded with blanks over the old one, and
 * erase blanks that whole width.
 */
#include "export/export_progress.h"

#include <algorithm>

namespace pkt {

namespace {

// 1234567 as "1,234,567".
std::string grouped(int64_t n) {
  const std::string digits = std::to_string(n);
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before digit i when the digits from i to the end are a multiple of three: for
    // "1234567" (7 digits) that is before index 1 and index 4, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  return text;
}

}  // namespace

std::string closing_line(const ExportTally& tally) {
  std::string line = grouped(tally.added) + (tally.added == 1 ? " message" : " messages") +
                     " exported, " + grouped(tally.already_there) + " already there";
  if (tally.problems > 0) line += ", " + grouped(tally.problems) + " with problems";
  return line;
}

std::string progress_line(int64_t done, int64_t total, int64_t per_second) {
  std::string line = grouped(done);
  if (total >= 0) line += " of " + grouped(total);
  // The singular follows the total when it is known, so "0 of 1 message"; with no total it follows
  // done.
  line += total == 1 || (total < 0 && done == 1) ? " message, " : " messages, ";
  return line + grouped(per_second) + " a second";
}

void ExportProgress::message_done() {
  const int64_t done = ++done_;
  const Clock::time_point now = Clock::now();
  const Clock::duration ran = now - start_;
  // Nothing is drawn before the export has run kFirstDraw; once a line is shown (shown_ > 0),
  // nothing is drawn again until kRedraw has passed since the last draw.
  if (ran < kFirstDraw || (shown_ > 0 && now - drawn_at_ < kRedraw)) return;
  drawn_at_ = now;
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(ran).count();
  // The rate is done * 1000 / milliseconds: 500 messages in 2,000 ms gives 250 a second; at 0 ms
  // it is 0, which avoids a division by zero.
  const std::string line = progress_line(done, total_, ms > 0 ? done * 1000 / ms : 0);
  // Written over the line before, and blanks over what is left of it.
  std::string text = "\r" + line;
  if (line.size() < shown_) text.append(shown_ - line.size(), ' ');
  text += '\r';
  // The widest width is kept, not the last, so that erase and later padding cover everything
  // written on the row.
  shown_ = std::max(shown_, line.size());
  err_.put(text);
  err_.flush();
}

void ExportProgress::erase() {
  if (shown_ == 0) return;
  err_.put('\r');
  err_.put(std::string(shown_, ' '));
  err_.put('\r');
  err_.flush();
  shown_ = 0;
}

}  // namespace pkt
