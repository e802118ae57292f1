// The page zoom that the View menu sets, and how the stored `SettingsKeys::pageZoom` is read back.
//
// The menu steps the web view's zoom by 0.1 within 0.6 to 2.0 and resets it to 1.0; the web
// controller stores the new factor under `SettingsKeys::pageZoom` and applies it to a new web view at launch.
// Steps are plain double arithmetic and are not trimmed: two steps up from 1.0 give 1.2000000000000002, and
// that is what is stored and used.
//
//   double zoom = PageZoom::next(PageZoom::Change::zoomIn, webView.zoom());
//   webView.setZoom(zoom); SettingsKeys::pageZoom.write(settings, zoom); web.applyTopInset();
//
// Plain values; any thread.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace pelloro::PageZoom {

inline constexpr double actual = 1.0;
inline constexpr double step = 0.1;
inline constexpr double minimum = 0.6;
inline constexpr double maximum = 2.0;

enum class Change { actualSize, zoomIn, zoomOut };

// The zoom after `change` from `current`: 1.0, or one step up or down kept within `minimum` and
// `maximum` (at a bound the zoom stays there). A current zoom that is not a number steps from 1.0.
double next(Change change, double current);

// The zoom to apply to a new web view from the value stored under `SettingsKeys::pageZoom` (null when nothing
// is stored): the stored number when it is a finite one the menu could have set (`minimum` to `maximum`),
// else 1.0. Anything else is damage, and a page drawn at it could be unreadable or unusable.
double fromStored(const nlohmann::json& stored);

} // namespace pelloro::PageZoom
