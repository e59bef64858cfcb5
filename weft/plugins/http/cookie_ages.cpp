#include "http/cookie_ages.hpp"

#include <glib.h>

#include <utility>

namespace weft::http {

CookieAges::CookieAges(std::size_t max_per_domain, std::size_t max_total)
    : max_per_domain_(max_per_domain), max_total_(max_total) {}

std::vector<CookieAges::Id> CookieAges::added(Id id, std::string_view domain) {
  std::vector<Id> dropped;
  // Domains are compared without regard to case, as the jar does.
  char* folded = g_ascii_strdown(domain.data(), static_cast<gssize>(domain.size()));
  std::string key(folded);
  g_free(folded);
  Serial serial = next_serial_++;
  auto& of_domain = by_domain_[key];
  of_domain.emplace(serial, id);
  all_.emplace(serial, id);
  known_.emplace(id, Known{serial, std::move(key)});
  while (of_domain.size() > max_per_domain_) forget(of_domain.begin()->second, dropped);
  while (all_.size() > max_total_) forget(all_.begin()->second, dropped);
  return dropped;
}

void CookieAges::replaced(Id old_id, Id id) {
  auto found = known_.find(old_id);
  if (found == known_.end()) return;
  Known known = std::move(found->second);
  known_.erase(found);
  all_[known.serial] = id;
  by_domain_[known.domain][known.serial] = id;
  known_.emplace(id, std::move(known));
}

std::vector<CookieAges::Id> CookieAges::oldest_first() const {
  std::vector<Id> ids;
  ids.reserve(all_.size());
  for (const auto& [serial, id] : all_) ids.push_back(id);
  return ids;
}

void CookieAges::removed(Id id) {
  std::vector<Id> ignored;
  forget(id, ignored);
}

void CookieAges::forget(Id id, std::vector<Id>& dropped) {
  auto found = known_.find(id);
  if (found == known_.end()) return;
  all_.erase(found->second.serial);
  auto of_domain = by_domain_.find(found->second.domain);
  of_domain->second.erase(found->second.serial);
  if (of_domain->second.empty()) by_domain_.erase(of_domain);
  known_.erase(found);
  dropped.push_back(id);
}

}  // namespace weft::http
