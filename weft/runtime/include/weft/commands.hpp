#pragma once
// Commands that pages call through the bridge, as the native side sees them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "weft/json.hpp"

namespace weft {

class App;

// A native object that a page holds by id (an open file, a pending request, an image).
class Resource {
 public:
  virtual ~Resource() = default;
};

// The answer to one call. Exactly one answer reaches the page: the first of ok/bytes/error wins,
// and a reply dropped without an answer fails the call. Safe to use from any thread.
class Reply {
 public:
  struct Sink;
  explicit Reply(std::shared_ptr<Sink> sink);
  Reply(Reply&&) noexcept;
  Reply& operator=(Reply&&) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void ok(Json value = nullptr);
  // Binary results travel as bytes: the page receives an ArrayBuffer.
  void bytes(std::vector<std::uint8_t> data);
  void error(std::string message);

 private:
  std::shared_ptr<Sink> sink_;
};

// What the authority granted a call: the scope of the admitted entries and of the command's catalogue,
// each an allow and a deny list of scope values as JSON.
struct CommandScope {
  std::vector<Json> allow;
  std::vector<Json> deny;
};

// The page a resource belongs to: one page load of a webview. Its resources are freed when the page is
// replaced (navigation, reload) or its window closes.
struct ResourceOwner {
  std::string webview;
  std::uint64_t page = 0;
};

struct Invocation {
  std::string family;
  std::string command;
  Json args;            // always an object
  std::string window;   // label of the calling window
  std::string webview;  // label of the calling webview
  std::uint64_t page;   // the calling webview's page load, counted from 1
  std::string frame;    // id of the calling frame's document, drawn by the bridge
  std::string url;      // address of the calling frame's document
  CommandScope scope;
  CommandScope catalogue_scope;
  Reply reply;

  ResourceOwner owner() const { return {webview, page}; }
};

enum class RunOn {
  Main,    // window and webview operations: the event loop's thread
  Worker,  // everything else: the shell's worker threads, never blocking the UI
};

using CommandHandler = std::function<void(App& app, Invocation call)>;

}  // namespace weft
