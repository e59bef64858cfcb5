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

class Window {
 public:
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& label() const { return label_; }
  // The webview's label; each window holds one webview labelled like the window.
  const std::string& webview_label() const { return label_; }

  // Main thread only.
  Result<void> show();
  Result<void> hide();
  Result<void> set_focus();
  void close();    // a close request, as the window system would send it
  void destroy();  // closes without asking

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* webview() const { return webview_; }

 private:
  friend struct WindowFactory;
  Window(App& app, std::string label);
  App& app_;
  std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* webview_ = nullptr;
};

}  // namespace weft
