#pragma once
// Which downloads belong to our own pages.
#include <string_view>

namespace weft {

// True when the address of a download is one that only our own pages can make: an address of our
// scheme, or a Blob address of our origin. Any other address (another origin's, its Blobs', a data:
// address, whose maker cannot be told) is not ours.
bool is_own_download(std::string_view uri);

}  // namespace weft
