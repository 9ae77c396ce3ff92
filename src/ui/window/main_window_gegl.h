#pragma once

// The window's GEGL filters: the scan (on a worker, or at once when a script
// asks), the Filter > GEGL Filters submenu by category, the GEGL registry for
// "gegl." ids and the credit of a GEGL filter's dialog. The window's scan
// state lives beside it and goes with it; everything here runs on the GUI
// thread, except the scan's worker.

#include <QString>

#include <memory>

namespace velmor {
class FilterRegistry;
}

namespace velmor::ui {

class MainWindow;
struct FilterDialogDescription;
struct GeglFilterScanResult;

// A scan on a background worker in the interface language; the menu shows
// "Scanning GEGL filters..." (or keeps its filters) until the answer arrives.
void start_gegl_filter_scan(MainWindow& window);
// Scans on this thread when no scan has finished yet (scripts ask first);
// a background scan still running is superseded.
void ensure_gegl_filters_scanned(MainWindow& window);
// Takes a scan's answer when it belongs to the latest scan started; drops it otherwise.
void finish_gegl_filter_scan(MainWindow& window, int generation, std::shared_ptr<const GeglFilterScanResult> result);
// The GEGL registry for an id beginning "gegl." (case-sensitive) once a scan
// has finished (null when it failed); null for any other id or before.
[[nodiscard]] std::shared_ptr<const FilterRegistry> gegl_filter_registry_for(const MainWindow& window,
                                                                            const QString& id);
// The credit line and About GEGL button of a GEGL filter's dialog; other ids are left alone.
void add_gegl_filter_credit(const MainWindow& window, const QString& id, FilterDialogDescription& description);
void rebuild_gegl_filters_menu(MainWindow& window);
// Now when no popup is open, else every 500 ms until none is (or the GEGL menu opens).
void rebuild_gegl_filters_menu_when_closed(MainWindow& window);
// The menu is about to show: a waiting rebuild happens now.
void gegl_filters_menu_about_to_show(MainWindow& window);
// A new interface language: scans again when a scan has run or is running.
void retranslate_gegl_filters(MainWindow& window);
// The window's constructor on a display: the scanning flag now, the scan from a zero-delay timer.
void schedule_first_gegl_filter_scan(MainWindow& window);

[[nodiscard]] std::shared_ptr<const GeglFilterScanResult> gegl_scan_result(const MainWindow& window);
[[nodiscard]] bool gegl_filters_scanning(const MainWindow& window);

}  // namespace velmor::ui
