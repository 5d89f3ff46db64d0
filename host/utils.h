#pragma once
// Console and command-line helpers of the program's entry.

#include <string>
#include <vector>

// Opens a console of the program's own and routes standard output and error to it.
void OpenDebugConsole();

// The words of the process's command line after the program name, as UTF-8; a word that cannot be
// converted keeps its place as an empty text.
std::vector<std::string> CollectEngineArguments();

// UTF-16 to UTF-8; empty on null input and on input that is not valid UTF-16.
std::string WideToUtf8(const wchar_t* utf16_string);
