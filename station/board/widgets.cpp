/*
 * Finds widgets in the running LVGL tree by class or by text. Every lookup starts again from the
 * active screen and keeps no pointers, so a rebuilt screen is picked up by the next call. A
 * missing tab view or title gives null or nullopt.
 */
#include "board/widgets.h"

namespace sim::widgets {

lv_obj_t* tabview() {
  if (!lv_is_initialized() || lv_display_get_default() == nullptr) return nullptr;
  lv_obj_t* scr = lv_screen_active();
  if (scr == nullptr) return nullptr;
  // Only direct children of the screen are looked at; a tab view nested deeper is not found.
  for (uint32_t i = 0; i < lv_obj_get_child_count(scr); ++i) {
    lv_obj_t* c = lv_obj_get_child(scr, static_cast<int32_t>(i));
    if (lv_obj_check_type(c, &lv_tabview_class)) return c;
  }
  return nullptr;
}

const char* text_of(lv_obj_t* o) {
  if (lv_obj_check_type(o, &lv_label_class)) return lv_label_get_text(o);
  if (lv_obj_check_type(o, &lv_checkbox_class)) return lv_checkbox_get_text(o);
  return nullptr;
}

// Returning false skips the object's children but not its siblings. A visitor that wants to end
// the whole search must keep returning false, as find_first does.
void walk(lv_obj_t* o, const std::function<bool(lv_obj_t*)>& visit) {
  if (!visit(o)) return;
  for (uint32_t i = 0; i < lv_obj_get_child_count(o); ++i) walk(lv_obj_get_child(o, static_cast<int32_t>(i)), visit);
}

lv_obj_t* find_first(lv_obj_t* root, const lv_obj_class_t* cls) {
  lv_obj_t* found = nullptr;
  walk(root, [&](lv_obj_t* o) {
    if (found == nullptr && lv_obj_check_type(o, cls)) found = o;
    return found == nullptr;
  });
  return found;
}

std::optional<int> tab_index(const std::string& title) {
  lv_obj_t* tv = tabview();
  if (tv == nullptr) return std::nullopt;
  lv_obj_t* bar = lv_tabview_get_tab_bar(tv);
  for (uint32_t i = 0; i < lv_obj_get_child_count(bar); ++i) {
    lv_obj_t* button = lv_obj_get_child(bar, static_cast<int32_t>(i));
    std::optional<int> found;
    walk(button, [&](lv_obj_t* o) {
      const char* t = text_of(o);
      if (t != nullptr && title == t) found = static_cast<int>(i);
      return !found;
    });
    if (found) return found;
  }
  return std::nullopt;
}

// The bar's buttons and the content's pages are in the same order, so one index serves both.
lv_obj_t* tab_page(const std::string& title) {
  lv_obj_t* tv = tabview();
  auto idx = tab_index(title);
  if (tv == nullptr || !idx) return nullptr;
  return lv_obj_get_child(lv_tabview_get_content(tv), *idx);
}

}  // namespace sim::widgets
