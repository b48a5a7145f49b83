// What the core's tests read back from the recording stand-in of the graphics
// kit and the console: every call in order, with its arguments.
#pragma once

#include <string>
#include <vector>

// One kit call as a line of the trace format, e.g.
// "triangle 150 110 170 110 170 130 54 19200"; x_printf records its
// formatted text last ("printf 0 0 19200 4 Number of frames = 0").
struct KitCall {
  std::string name;
  std::vector<int> args;
  std::string text;
};

std::vector<KitCall>& RecordedCalls();
// The calls as trace-format lines.
std::vector<std::string> RecordedLines();
// Only the lines whose call has this name.
std::vector<std::string> RecordedLines(const std::string& name);
// Everything con_printf was asked to print, in order.
std::string& ConsoleText();
// Forgets the calls and the console text.
void ClearRecording();
