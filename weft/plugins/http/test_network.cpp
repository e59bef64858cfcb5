#include "http/test_network.hpp"

#ifdef WEFT_TEST_SEAMS
#include <gio/gio.h>

#include <cstdlib>
#include <string_view>

namespace weft::http::test_network {

namespace {

struct LoopbackResolver {
  GResolver parent;
};
struct LoopbackResolverClass {
  GResolverClass parent_class;
};

G_DEFINE_TYPE(LoopbackResolver, loopback_resolver, G_TYPE_RESOLVER)

// IPv4 only: the test servers listen on 127.0.0.1.
GList* lookup(GResolverNameLookupFlags flags, GError** error) {
  if (flags & G_RESOLVER_NAME_LOOKUP_FLAGS_IPV6_ONLY) {
    g_set_error_literal(error, G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, "no IPv6 address in tests");
    return nullptr;
  }
  return g_list_append(nullptr, g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
}

GList* lookup_with_flags(GResolver*, const gchar*, GResolverNameLookupFlags flags, GCancellable*, GError** error) {
  return lookup(flags, error);
}

GList* lookup_default(GResolver*, const gchar*, GCancellable*, GError** error) {
  return lookup(G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, error);
}

void lookup_with_flags_async(GResolver* resolver, const gchar*, GResolverNameLookupFlags flags,
                             GCancellable* cancellable, GAsyncReadyCallback callback, gpointer data) {
  GTask* task = g_task_new(resolver, cancellable, callback, data);
  GError* error = nullptr;
  if (GList* addresses = lookup(flags, &error))
    g_task_return_pointer(task, addresses, reinterpret_cast<GDestroyNotify>(g_resolver_free_addresses));
  else
    g_task_return_error(task, error);
  g_object_unref(task);
}

void lookup_default_async(GResolver* resolver, const gchar* host, GCancellable* cancellable,
                          GAsyncReadyCallback callback, gpointer data) {
  lookup_with_flags_async(resolver, host, G_RESOLVER_NAME_LOOKUP_FLAGS_DEFAULT, cancellable, callback, data);
}

GList* lookup_finish(GResolver*, GAsyncResult* result, GError** error) {
  return static_cast<GList*>(g_task_propagate_pointer(G_TASK(result), error));
}

void loopback_resolver_class_init(LoopbackResolverClass* klass) {
  GResolverClass* resolver = G_RESOLVER_CLASS(klass);
  resolver->lookup_by_name = lookup_default;
  resolver->lookup_by_name_async = lookup_default_async;
  resolver->lookup_by_name_finish = lookup_finish;
  resolver->lookup_by_name_with_flags = lookup_with_flags;
  resolver->lookup_by_name_with_flags_async = lookup_with_flags_async;
  resolver->lookup_by_name_with_flags_finish = lookup_finish;
}

void loopback_resolver_init(LoopbackResolver*) {}

}  // namespace

std::optional<std::filesystem::path> trusted_ca_file() {
  const char* file = std::getenv("WEFT_TEST_CA_FILE");
  if (file == nullptr || *file == '\0') return std::nullopt;
  return std::filesystem::path(file);
}

void resolve_hosts_to_loopback_if_asked() {
  const char* wanted = std::getenv("WEFT_TEST_RESOLVE_LOOPBACK");
  if (wanted == nullptr || std::string_view(wanted) != "1") return;
  GResolver* resolver = G_RESOLVER(g_object_new(loopback_resolver_get_type(), nullptr));
  g_resolver_set_default(resolver);
  g_object_unref(resolver);
}

}  // namespace weft::http::test_network
#endif
