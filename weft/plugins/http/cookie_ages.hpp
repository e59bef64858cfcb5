#pragma once
// The order in which the jar's cookies were set, per domain and in all, so that the jar can keep to
// its limits by dropping the oldest: each step costs the logarithm of the jar's size, so filling a
// jar stays linear in the number of cookies (the jar itself looks a cookie up among those of its
// domain only).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace weft::http {

class CookieAges {
 public:
  using Id = const void*;

  CookieAges(std::size_t max_per_domain, std::size_t max_total);

  // A new cookie of `domain` was set: it is the newest. Answers the cookies to drop to keep within
  // the limits, oldest first; they are already forgotten here.
  std::vector<Id> added(Id id, std::string_view domain);
  // A cookie took the place of another of the same name and path: it keeps the other's age, as the
  // jar keeps its place in the order of the Cookie header.
  void replaced(Id old_id, Id id);
  // A cookie left the jar; an unknown one is ignored.
  void removed(Id id);
  std::size_t size() const { return known_.size(); }
  // Every cookie, the oldest first.
  std::vector<Id> oldest_first() const;

 private:
  using Serial = std::uint64_t;
  struct Known {
    Serial serial;
    std::string domain;
  };
  void forget(Id id, std::vector<Id>& dropped);

  std::size_t max_per_domain_;
  std::size_t max_total_;
  Serial next_serial_ = 0;
  std::unordered_map<Id, Known> known_;
  std::map<Serial, Id> all_;
  std::unordered_map<std::string, std::map<Serial, Id>> by_domain_;
};

}  // namespace weft::http
