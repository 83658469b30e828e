#include "archive/typed_match.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "archive/typed_word.h"

namespace pkt {

namespace {

std::string_view value_view(sqlite3_value* v) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return text ? std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(v)))
              : std::string_view();
}

// One folded text at a time, its memory kept from row to row.
struct Folds {
  std::string text;
};

void typed(sqlite3_context* context, int argc, sqlite3_value** argv) {
  auto& folds = *static_cast<Folds*>(sqlite3_user_data(context));
  const std::string_view word = value_view(argv[0]);
  const bool prefix = sqlite3_value_int(argv[1]) != 0;
  for (int i = 2; i < argc; ++i) {
    const std::string_view text = value_view(argv[i]);
    // Folding leaves symbols as they are: a text without one of the word's
    // is passed over unfolded, at the speed of a scan for a byte.
    bool may_hold = true;
    for (char c : word) {
      if (is_typed_word(std::string_view(&c, 1)) && text.find(c) == std::string_view::npos) {
        may_hold = false;
        break;
      }
    }
    if (!may_hold) continue;
    folds.text.clear();
    fold_typed(text, folds.text);
    if (holds_typed(folds.text, word, prefix)) {
      sqlite3_result_int(context, 1);
      return;
    }
  }
  sqlite3_result_int(context, 0);
}

}  // namespace

bool make_typed_match(sqlite3* db) {
  return sqlite3_create_function_v2(
             db, "pkt_typed", -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, new Folds, typed, nullptr,
             nullptr, [](void* p) { delete static_cast<Folds*>(p); }) == SQLITE_OK;
}

}  // namespace pkt
