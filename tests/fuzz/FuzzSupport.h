#pragma once
// What the fuzz targets share: a registered engine in a temporary application folder,
// and the way a target reports a broken property.

#include <string>
#include <string_view>

// Registers the engine's services once per process, with their application folder in a
// fresh temporary folder that is removed at exit; the log lines of the chunk processors
// and of the settings file are dropped, since millions of calls would fill the log for nothing.
// Returns the folder, with a trailing separator.
const std::string& StartFuzzApp();

// Reports a property that does not hold for the current input and aborts, which
// libFuzzer records as a crash with the input that caused it.
[[noreturn]] void FuzzFailure(std::string_view what);
