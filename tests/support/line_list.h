#pragma once
// A result list held in memory, for the file actions' tests without a window.

#include "kiv/gui/actions/result_list.h"

#include <string>
#include <vector>

namespace kiv::testing {

// A list held in memory: the lines and the selected index.
class LineList : public kiv::actions::ResultList {
public:
    LineList() = default;
    explicit LineList(std::vector<std::string> lines, int selected = -1)
        : lines(std::move(lines)), selected(selected) {}

    int ListCount() const override { return static_cast<int>(lines.size()); }
    std::string List(int index) const override {
        return index >= 0 && index < ListCount() ? lines[static_cast<std::size_t>(index)]
                                                 : std::string();
    }
    int ListIndex() const override { return selected; }
    void AddItem(const std::string& text) override { lines.push_back(text); }
    void RemoveItem(int index) override {
        if (index < 0 || index >= ListCount()) return;
        lines.erase(lines.begin() + index);
        if (index == selected)
            selected = -1;
        else if (index < selected)
            --selected;
    }

    std::vector<std::string> lines;
    int selected = -1;
};

} // namespace kiv::testing
