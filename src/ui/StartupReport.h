#pragma once
#include "ui/UiContext.h"

class CConfigure;

namespace ui {

// What the main window's start tells the log and the usage reporter about
// this program, the machine and the configuration; no window involved.

// The program's version, word size and process id.
void LogProgram();
// The screen and the configuration the product's queries ask for.
void LogScreenAndRequest(const Shell::DisplayMode& display, const CConfigure& config);
// The start-up's events; the machine's facts once per machine, and none
// but the start where the region is blocked.
// The key whose "GA_PC" says the machine description was sent:
// "SOFTWARE\<company>\Downloader2.5.0".
std::string MachineEventsKey(const std::string& company);
void SendStartupEvents(report::UsageSink& events, const std::string& company, bool regionBlocked, int width,
                       int height);
// The first install click's date and hour in UTC+8, once per process.
void SendStartTimeOnce(report::UsageSink& events);

}  // namespace ui
