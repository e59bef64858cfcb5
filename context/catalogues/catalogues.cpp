#include "brenox/grants.hpp"
#include "catalogue_parts.hpp"

namespace brenox {

weft::CatalogueMap build_catalogues() {
  weft::CatalogueMap map;
  catalogues::add_core_catalogues(map);
  catalogues::add_window_catalogue(map);
  catalogues::add_fs_catalogue(map);
  catalogues::add_plugin_catalogues(map);
  return map;
}

}  // namespace brenox
