#pragma once
// How many threads read the folders of the walks, for one scope of a test.

#include "kiv/snapshot/folder_walk.h"

namespace kiv::testing {

class ReadThreads {
public:
    explicit ReadThreads(unsigned threads) { snapshot::setReadThreads(threads); }
    ~ReadThreads() { snapshot::setReadThreads(0); }
    ReadThreads(const ReadThreads&) = delete;
    ReadThreads& operator=(const ReadThreads&) = delete;
};

} // namespace kiv::testing
