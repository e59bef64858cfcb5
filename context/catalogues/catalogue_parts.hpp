#pragma once
// Each part of the map of catalogues, added under its catalogue name(s).
#include "weft/catalogue.hpp"

namespace brenox::catalogues {

void add_core_catalogues(weft::CatalogueMap& map);    // "core" and eight core families
void add_window_catalogue(weft::CatalogueMap& map);   // "core:window"
void add_fs_catalogue(weft::CatalogueMap& map);       // "fs"
void add_plugin_catalogues(weft::CatalogueMap& map);  // the other nine plug-ins

}  // namespace brenox::catalogues
