#pragma once
#include <chrono>
#include <string>

namespace FuntionImpl {

// 17 digits of local time: year, month, day, hour, minute, second, millisecond.
std::string MakeRunTimestamp(std::chrono::system_clock::time_point when);
// The run timestamp of now, from the OS layer's clock.
std::string MakeRunTimestamp();

// The working folder, "/", and the package file name of this run with its
// last four characters replaced by ".log"; empty without a working folder.
std::string MakeLogFilePath(const std::string& workFolder, const std::string& packageFileName);

// Re-configures the logger "default": information level, the program's line
// format, to the file (none for an empty path) and to standard output. A
// test settings file ignored before the log file opened is told in the file,
// once per run.
void ConfigureLog(const std::string& logFilePath);
// Whether the log is being written to a file.
bool LogGoesToFile();
// Whether ConfigureLog also writes to standard output (the default). The
// program mirrors the log only for "debug": a window program has no console,
// and the console mode's output is for people.
void SetLogMirror(bool toStandardOutput);
// Before the log file is known: standard output only as SetLogMirror says.
void ConfigureEarlyLog();

}  // namespace FuntionImpl
