// On X11: the windows stacked above the program's asked of the X server until none of them
// covers the place of the dialog that has just closed.
// Other window systems (Wayland, the offscreen platform of the tests) need no waiting.
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/screen_update.h"

namespace zarnak {

void PaintOnScreenNow(QWidget& widget) {
  // Qt's X11 back end sends the pixels on and flushes its connection as it paints.
  widget.repaint();
}

namespace {

template <typename Reply>
struct Freed {
  Reply* reply;
  ~Freed() { std::free(reply); }
  Reply* operator->() const { return reply; }
  explicit operator bool() const { return reply != nullptr; }
};

// The window's ancestor just below the root: the window manager's frame of a top-level window
// (or the window itself when there is no manager).
xcb_window_t TopLevelOf(xcb_connection_t* connection, xcb_window_t window) {
  for (;;) {
    const Freed<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr)};
    if (!tree) return XCB_WINDOW_NONE;
    if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) return window;
    window = tree->parent;
  }
}

// Whether a window stacked above `own` on the screen still covers part of `area`.
bool Covered(xcb_connection_t* connection, xcb_window_t own, const QRect& area) {
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const Freed<xcb_query_tree_reply_t> tree{
      xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr)};
  if (!tree) return false;
  const xcb_window_t* children = xcb_query_tree_children(tree.reply);
  const int count = xcb_query_tree_children_length(tree.reply);
  bool above = false;  // the children come from the bottom of the stack up
  for (int i = 0; i < count; ++i) {
    if (children[i] == own) {
      above = true;
      continue;
    }
    if (!above) continue;
    const Freed<xcb_get_window_attributes_reply_t> attributes{xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, children[i]), nullptr)};
    if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
    const Freed<xcb_get_geometry_reply_t> geometry{
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr)};
    if (geometry &&
        area.intersects(QRect(geometry->x, geometry->y, geometry->width, geometry->height)))
      return true;
  }
  return false;
}

}  // namespace

void WaitUntilOffScreen(QWidget& window) {
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  QWidget* under = window.parentWidget() != nullptr ? window.parentWidget()->window() : nullptr;
  if (x11 == nullptr || under == nullptr || under->windowHandle() == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const xcb_window_t own = TopLevelOf(connection, static_cast<xcb_window_t>(under->winId()));
  // Where the window and its frame were, in the root's pixels.
  const QRect area = window.frameGeometry() & under->frameGeometry();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  while (std::chrono::steady_clock::now() < deadline && Covered(connection, own, area))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace zarnak
