#pragma once
// The program's own wiring for one test: WireModules on construction; on
// destruction every link and source it set goes back to its unwired state,
// so later tests in the same process see an unwired program.
namespace kstest {

class WiredProgram {
public:
    WiredProgram();
    ~WiredProgram();
    WiredProgram(const WiredProgram&) = delete;
    WiredProgram& operator=(const WiredProgram&) = delete;
};

} // namespace kstest
