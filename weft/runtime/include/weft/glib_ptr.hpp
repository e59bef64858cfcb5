#pragma once
// Owning pointers for GLib values, the one way the program holds them (members and locals alike), so
// that every path out of a function releases what it took.
#include <glib-object.h>

#include <memory>

namespace weft {

// A unique_ptr deleter that hands the pointer to GLib's `release` function.
template <auto release>
struct GRelease {
  template <class T>
  void operator()(T* value) const {
    release(value);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GRelease<g_object_unref>>;
using GChars = std::unique_ptr<char, GRelease<g_free>>;
using GErrorPtr = std::unique_ptr<GError, GRelease<g_error_free>>;
using GUriPtr = std::unique_ptr<GUri, GRelease<g_uri_unref>>;
using GBytesPtr = std::unique_ptr<GBytes, GRelease<g_bytes_unref>>;

}  // namespace weft
