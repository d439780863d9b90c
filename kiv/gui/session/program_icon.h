#pragma once

#include <QIcon>

namespace kiv {

// The program's icon in the sizes the artwork comes in; every window of Kiv carries it.
QIcon programIcon();

} // namespace kiv
