#pragma once
// One native window with one webview, labelled as the configuration or a page named it.
#include <memory>
#include <string>

#include "weft/config.hpp"
#include "weft/result.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace weft {

class App;
struct WindowExtras;

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const;
  // The webview's label; each window holds one webview labelled like the window.
  const std::string& webview_label() const { return label(); }

  // Main thread only.
  Result<void> show();
  Result<void> hide();
  Result<void> set_focus();
  void close();    // a close request, as the window system would send it
  void destroy();  // closes without asking

  GtkWindow* gtk_window() const;
  WebKitWebView* webview() const;

 private:
  friend struct WindowFactory;
  explicit Window(std::shared_ptr<WindowExtras> state);
  // Shared with the native window and its webview, whose signals may outlive this object.
  std::shared_ptr<WindowExtras> state_;
};

}  // namespace weft
