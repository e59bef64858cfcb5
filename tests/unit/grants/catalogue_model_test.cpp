// The catalogue model on small hand-made catalogues: scope values, reference splitting, entry
// lookup and expansion, and the faults a catalogue map is rejected for.
#include <gtest/gtest.h>

#include "weft/catalogue.hpp"

namespace {

using weft::CatalogueMap;
using weft::CommandPermission;
using weft::PermissionSet;
using weft::ScopeValue;

CommandPermission allows(std::string id, std::string command) {
  return CommandPermission{.identifier = id, .allowed_commands = {std::move(command)}};
}

std::vector<std::string> reached_ids(const CatalogueMap& map, std::string_view reference) {
  auto reached = weft::expand_reference(map, reference);
  EXPECT_TRUE(reached) << reached.error().message;
  std::vector<std::string> ids;
  if (reached)
    for (const auto& r : *reached) ids.push_back(std::string(r.catalogue) + ":" + r.permission->identifier);
  return ids;
}

// "a:b" holds two permissions and sets that share members; "a" gathers "a:b"'s default set.
CatalogueMap sample_map() {
  CatalogueMap map;
  weft::Catalogue& ab = map["a:b"];
  ab.permissions.emplace("allow-x", allows("allow-x", "x"));
  ab.permissions.emplace("allow-y", allows("allow-y", "y"));
  ab.sets.emplace("xy", PermissionSet{"xy", "", {"allow-x", "allow-y"}});
  ab.sets.emplace("both", PermissionSet{"both", "", {"xy", "allow-x", "a:b:allow-y"}});
  ab.default_set = PermissionSet{"default", "", {"allow-y", "both"}};
  map["a"].default_set = PermissionSet{"default", "", {"a:b:default"}};
  return map;
}

TEST(ScopeValue, ConvertsToJsonKeepingIntegersAndFloatsApart) {
  EXPECT_EQ(weft::scope_value_to_json(ScopeValue(-5)), weft::Json(-5));
  EXPECT_TRUE(weft::scope_value_to_json(ScopeValue(-5)).is_number_integer());
  EXPECT_TRUE(weft::scope_value_to_json(ScopeValue(2.0)).is_number_float());
  EXPECT_NE(ScopeValue(2), ScopeValue(2.0));
  EXPECT_EQ(ScopeValue(2.0).kind(), ScopeValue::Kind::Number);

  ScopeValue::Map map;
  map.emplace("path", "$HOME");
  EXPECT_EQ(weft::scope_value_to_json(map), weft::Json::parse(R"({"path": "$HOME"})"));
  EXPECT_EQ(weft::scope_value_to_json({}), weft::Json(nullptr));
}

TEST(ScopeValue, MapKeysAreOrderedByBytes) {
  auto value = weft::scope_value_from_json(weft::Json::parse(R"({"b": 1, "a": [true], "B": 0.5, "é": null})"));
  ASSERT_TRUE(value);
  EXPECT_EQ(weft::scope_value_to_json(*value).dump(), R"({"B":0.5,"a":[true],"b":1,"é":null})");
}

TEST(ScopeValue, RejectsIntegersBeyondSigned64Bits) {
  EXPECT_FALSE(weft::scope_value_from_json(weft::Json(std::uint64_t{1} << 63)));
  EXPECT_TRUE(weft::scope_value_from_json(weft::Json((std::uint64_t{1} << 63) - 1)));
}

TEST(Reference, SplitsAtTheLastColon) {
  auto parts = weft::split_reference("core:window:allow-start-dragging");
  EXPECT_EQ(parts.catalogue, "core:window");
  EXPECT_EQ(parts.local_name, "allow-start-dragging");
  parts = weft::split_reference("allow-x");
  EXPECT_EQ(parts.catalogue, "");
  EXPECT_EQ(parts.local_name, "allow-x");
}

TEST(Reference, DefaultIsFoundOutsideTheSetsMap) {
  auto map = sample_map();
  const weft::Catalogue& ab = map.at("a:b");
  ASSERT_FALSE(ab.sets.contains("default"));
  auto entry = weft::find_entry(ab, "default");
  ASSERT_TRUE(entry);
  EXPECT_EQ(std::get<const PermissionSet*>(*entry), &*ab.default_set);
  EXPECT_TRUE(std::holds_alternative<const CommandPermission*>(*weft::find_entry(ab, "allow-x")));
  EXPECT_TRUE(std::holds_alternative<const PermissionSet*>(*weft::find_entry(ab, "xy")));
  EXPECT_FALSE(weft::find_entry(ab, "allow-z"));
  EXPECT_FALSE(weft::find_entry(map.at("a"), "allow-x"));
}

TEST(Reference, ExpandsInMemberOrderCountingEachPermissionOnce) {
  auto map = sample_map();
  EXPECT_EQ(reached_ids(map, "a:default"), (std::vector<std::string>{"a:b:allow-y", "a:b:allow-x"}));
  EXPECT_EQ(reached_ids(map, "a:b:both"), (std::vector<std::string>{"a:b:allow-x", "a:b:allow-y"}));
  EXPECT_EQ(reached_ids(map, "a:b:allow-x"), (std::vector<std::string>{"a:b:allow-x"}));
}

TEST(Reference, BadReferencesAndSelfReachingSetsAreRejected) {
  auto map = sample_map();
  struct Case {
    std::string reference;
    std::string message_part;
  } cases[] = {
      {"nowhere:default", "names no catalogue \"nowhere\""},
      {"a:b:allow-z", "names nothing in catalogue \"a:b\""},
      {"b:allow-x", "names no catalogue \"b\""},
      {"allow-x", "names no catalogue"},  // a bare name outside any set
  };
  for (const auto& c : cases) {
    auto reached = weft::expand_reference(map, c.reference);
    ASSERT_FALSE(reached) << c.reference;
    EXPECT_NE(reached.error().message.find(c.message_part), std::string::npos) << reached.error().message;
  }

  map["a:b"].sets.emplace("loop", PermissionSet{"loop", "", {"allow-x", "via"}});
  map["a:b"].sets.emplace("via", PermissionSet{"via", "", {"a:b:loop"}});
  auto looped = weft::expand_reference(map, "a:b:loop");
  ASSERT_FALSE(looped);
  EXPECT_NE(looped.error().message.find("reaches itself"), std::string::npos);
}

TEST(CheckCatalogues, AcceptsAWellFormedMapAndNamesEachFault) {
  EXPECT_TRUE(weft::check_catalogues(sample_map()));

  auto dangling = sample_map();
  dangling["a:b"].sets.emplace("lost", PermissionSet{"lost", "", {"allow-missing"}});
  EXPECT_FALSE(weft::check_catalogues(dangling));

  auto self = sample_map();
  self["a:b"].default_set->members.push_back("default");
  EXPECT_FALSE(weft::check_catalogues(self));

  auto both = sample_map();
  both["a:b"].sets.emplace("allow-x", PermissionSet{"allow-x", "", {"allow-y"}});
  EXPECT_FALSE(weft::check_catalogues(both));

  auto misfiled = sample_map();
  misfiled["a:b"].permissions.emplace("allow-q", allows("allow-other", "q"));
  EXPECT_FALSE(weft::check_catalogues(misfiled));

  auto named_default = sample_map();
  named_default["a:b"].sets.emplace("default", PermissionSet{"default", "", {"allow-x"}});
  EXPECT_FALSE(weft::check_catalogues(named_default));
}

}  // namespace
