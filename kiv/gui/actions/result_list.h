#pragma once
// The few things the icons' clicks do with a window's result list, so that they work on any list:
// the windows' list boxes (through ListOf) and the tests' lists in memory.

#include <string>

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

} // namespace kiv::actions
