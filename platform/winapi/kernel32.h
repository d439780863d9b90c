#pragma once
// Stand-ins for the two kernel32 calls the programs make. Both copy the directory into buffer
// (at most size - 1 characters and a terminating zero) and return the number of characters
// copied, as the real calls do; a buffer too small gets nothing and the needed size is returned.

namespace platform::winapi {

unsigned GetWindowsDirectoryA(char* buffer, unsigned size); // "C:\WINDOWS"
unsigned GetSystemDirectoryA(char* buffer, unsigned size);  // "C:\WINDOWS\SYSTEM"

// Tests only: replace the answers of both calls (the programs never call this).
void setDirectoryAnswersForTesting(const char* windowsDirectory, const char* systemDirectory);

} // namespace platform::winapi
