// Starting the helper programs and the program under test from a test running
// under Wine: command lines, captured standard output, exit codes, time-outs.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace e2e {

// The folder of the running test executable, with a trailing backslash.
std::wstring OwnFolder();

// The system folder, with a trailing backslash.
std::wstring SystemFolder();

// One argument quoted for CreateProcess / CommandLineToArgvW.
std::wstring QuoteArg(const std::wstring& arg);

// The command line of a program and its arguments.
std::wstring CommandLine(const std::wstring& program, const std::vector<std::wstring>& args);

// uiprobe prints UTF-8 with backslash, tab, CR and LF escaped; this undoes both.
std::wstring UnescapeProbeText(const std::string& utf8);

// Splits captured output into lines (without their "\n").
std::vector<std::string> Lines(const std::string& out);

class ChildProcess {
public:
    // Starts the program with its standard output on a pipe; stderr is the
    // test's own. A suspended child runs only once Resume is called.
    ChildProcess(const std::wstring& program, const std::vector<std::wstring>& args, bool suspended = false);
    ~ChildProcess(); // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return process_ != nullptr; }
    DWORD Pid() const { return pid_; }
    // Reads one line of output; false at the end of the output or when the time is up.
    bool ReadLine(std::string& line, DWORD timeoutMs);
    // Waits for the exit and gathers the rest of the output; false on time-out.
    bool Wait(DWORD timeoutMs);
    void Kill();
    void Resume();
    DWORD ExitCode() const { return exitCode_; }
    const std::string& Output() const { return output_; }

private:
    bool Pump(); // moves what the pipe holds into output_; false once the pipe is closed
    HANDLE process_ = nullptr;
    HANDLE thread_ = nullptr;   // kept while suspended
    HANDLE stdoutRead_ = nullptr;
    DWORD pid_ = 0;
    DWORD exitCode_ = STILL_ACTIVE;
    std::string output_;
    size_t consumed_ = 0;
};

struct RunResult {
    bool finished = false; // false: started but timed out (then killed), or not started
    DWORD exitCode = STILL_ACTIVE;
    std::string output;
};

// Runs a program to its end and gives its exit code and standard output.
RunResult RunProgram(const std::wstring& program, const std::vector<std::wstring>& args, DWORD timeoutMs = 30000);

// Waits through the UI probe for a standard message box of process Pid (with
// that caption, unless Caption is empty), reads its text (the longest of its
// static texts) and presses OK; "<no message box>" when none shows in time.
std::wstring TakeMessageBox(const std::wstring& probe, DWORD pid, const std::wstring& caption, DWORD timeoutMs);

// Runs the Windows 98 copy of the program (Marrowind_win9x.exe) as Windows 98
// does: Wine reports the 9x family to it, and the test support's 9x emulation
// patches it (MARROWIND_TEST_WIN98). False undoes both. True when done.
bool RunAsWindows98(bool on);

} // namespace e2e
