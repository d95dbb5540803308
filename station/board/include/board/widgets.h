// The widget tree the GUI built, read through the widget library's own API: where the operator's
// taps aim and what the report reads back from the screen.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "lvgl.h"

namespace sim::widgets {

// The tab view on the active screen, or null while the GUI has not built one.
lv_obj_t* tabview();
// The index of the tab titled `title`, and its page; nothing while there is no such tab.
std::optional<int> tab_index(const std::string& title);
lv_obj_t* tab_page(const std::string& title);
// The text a label or a check box shows; null for other widgets.
const char* text_of(lv_obj_t* o);
// Visits `o` and then its children, depth first in creation order, while `visit` returns true
// (false skips the object's children).
void walk(lv_obj_t* o, const std::function<bool(lv_obj_t*)>& visit);
// The first object of class `cls` under `root` (root included), or null.
lv_obj_t* find_first(lv_obj_t* root, const lv_obj_class_t* cls);

}  // namespace sim::widgets
