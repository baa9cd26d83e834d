#pragma once
#include <string>
#include <vector>

namespace mpc {

// A stored program: plain values for the first values.size() parameters.
struct Program {
    std::string name;
    std::vector<float> values;
};

}  // namespace mpc
