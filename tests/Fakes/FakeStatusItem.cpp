/*
 * Stores the icon and rows the app sets, and plays the user's side by running the app's callbacks
 * before returning.
 */
#include "Fakes/FakeStatusItem.h"

#include <algorithm>

namespace pelloro {

void FakeStatusItem::setIcon(std::string iconName, std::string accessibilityText) {
    iconName_ = std::move(iconName);
    accessibilityText_ = std::move(accessibilityText);
}

void FakeStatusItem::setMenu(std::vector<StatusItemRow> rows) {
    // Compared before rows_ is replaced. Rows that look the same leave the count alone but are
    // still stored, so choose runs the newest commands.
    if (!sameLook(rows, rows_))
        ++menuChanges_;
    rows_ = std::move(rows);
}

void FakeStatusItem::click() {
    // Runs a copy, so the handler may reassign onActivate while it runs.
    if (auto run = onActivate)
        run();
}

const std::vector<StatusItemRow>& FakeStatusItem::openMenu() {
    if (auto opening = onMenuOpening)
        opening();
    return rows_;
}

std::vector<std::string> FakeStatusItem::titles() const {
    std::vector<std::string> titles;
    for (const auto& row : rows_)
        titles.push_back(row.kind == StatusItemRow::Kind::separator ? "-" : row.title);
    return titles;
}

bool FakeStatusItem::choose(const std::string& title) {
    // Only the first match counts: if it is disabled, a later enabled row with the same title is
    // not tried.
    auto row = std::find_if(rows_.begin(), rows_.end(), [&](const StatusItemRow& r) {
        return r.kind != StatusItemRow::Kind::separator && r.title == title;
    });
    if (row == rows_.end() || row->kind != StatusItemRow::Kind::item || !row->enabled || !row->run)
        return false;
    // A copy: the command may replace the rows while it runs.
    auto run = row->run;
    run();
    return true;
}

} // namespace pelloro
