// The commands of the translators' tool qortrx, callable in-process: the
// program's main only starts the units and prints what a command says.
#pragma once
#include <string>
#include <vector>

namespace qortrx {

// The units the table and the module builder rely on, started in the
// program's order and shut down in reverse.
class ToolUnits {
public:
    ToolUnits();
    ~ToolUnits();
    ToolUnits(const ToolUnits&) = delete;
    ToolUnits& operator=(const ToolUnits&) = delete;

private:
    std::vector<void (*)()> finalizers_;
};

// Runs one command line (without the program's name). What it says goes to
// Out and Err in UTF-8. Exit code: 0 done, 1 failed, 2 wrong usage.
int RunTool(const std::vector<std::string>& args, std::string& out, std::string& err);

} // namespace qortrx
