#pragma once
// The few things the file actions do with a window's result list, so that the logic works on any
// list: the windows' list boxes (through ListOf) and plain vectors in tests.

#include <string>
#include <vector>

namespace kiv::actions {

class ResultList {
public:
    virtual ~ResultList() = default;
    virtual int ListCount() const = 0;
    virtual std::string List(int index) const = 0; // empty when out of range
    virtual int ListIndex() const = 0;             // -1 when nothing is selected
    virtual void AddItem(const std::string& text) = 0;
    // Removing the selected entry leaves no entry selected.
    virtual void RemoveItem(int index) = 0;
};

// A ResultList over any list control with the list box's members (a template, so this header
// needs no window toolkit).
template <class ListControl> class ListOf : public ResultList {
public:
    explicit ListOf(ListControl& list) : list_(list) {}
    int ListCount() const override { return list_.ListCount(); }
    std::string List(int index) const override { return list_.List(index); }
    int ListIndex() const override { return list_.ListIndex(); }
    void AddItem(const std::string& text) override { list_.AddItem(text); }
    void RemoveItem(int index) override { list_.RemoveItem(index); }

private:
    ListControl& list_;
};

// A list held in memory: the lines and the selected index.
class LineList : public ResultList {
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

} // namespace kiv::actions
