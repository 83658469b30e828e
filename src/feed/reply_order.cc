#include "feed/reply_order.h"

#include <string_view>
#include <unordered_map>
#include <utility>

namespace pkt {

std::vector<ReplyPlace> reply_order(std::span<const std::string> hashes,
                                    std::span<const std::string> parents) {
  const size_t n = hashes.size();
  std::unordered_map<std::string_view, size_t> at;
  at.reserve(n);
  for (size_t i = 0; i < n; ++i) at.emplace(hashes[i], i);
  std::vector<int64_t> parent(n, -1);
  std::vector<std::vector<size_t>> children(n);
  for (size_t i = 0; i < n; ++i) {
    const auto p = parents[i].empty() ? at.end() : at.find(parents[i]);
    if (p == at.end() || p->second == i) continue;
    parent[i] = static_cast<int64_t>(p->second);
    children[p->second].push_back(i);
  }
  // Depth-first without recursion: a chain of replies may be as long as
  // the conversation. The trees begin at the messages without a parent;
  // a message left over is in a loop of parents that no archive of ours
  // makes, and begins one of its own, so that every message shows once.
  std::vector<ReplyPlace> order;
  order.reserve(n);
  std::vector<bool> shown(n);
  std::vector<std::pair<size_t, int>> stack;
  const auto walk = [&](size_t root) {
    stack.emplace_back(root, 0);
    while (!stack.empty()) {
      const auto [i, depth] = stack.back();
      stack.pop_back();
      if (shown[i]) continue;
      shown[i] = true;
      order.push_back({i, depth, depth == 0 ? -1 : parent[i]});
      for (auto c = children[i].rbegin(); c != children[i].rend(); ++c) {
        stack.emplace_back(*c, depth + 1);
      }
    }
  };
  for (size_t i = 0; i < n; ++i) {
    if (parent[i] < 0) walk(i);
  }
  for (size_t i = 0; i < n; ++i) {
    if (!shown[i]) walk(i);
  }
  return order;
}

}  // namespace pkt
