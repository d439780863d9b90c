#pragma once
// Info: a small fixed window with the program's name and a picture; it has no code of its own.

#include "platform/forms/control_table.h"
#include "platform/forms/form.h"
#include "platform/forms/label.h"
#include "platform/forms/picture_box.h"

#include <span>

namespace kiv::main {

class Info : public platform::forms::Form {
    Q_OBJECT
public:
    explicit Info(QWidget* parent = nullptr);

    // The controls as one table: the constructor builds them from it, each under its name.
    static std::span<const platform::forms::ControlRow> controlTable();

    platform::forms::Label* Label1;
    platform::forms::PictureBox* Picture1;
    platform::forms::Label* Label2;
};

} // namespace kiv::main
