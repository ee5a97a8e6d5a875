#pragma once

// A program the tests start, at the path built in, unless the environment variable of that
// name holds another path. The emulated PC uses this to point the tests at the kit's own
// 32-bit tarnix.exe on its disk; on this machine the variable is unset.
const wchar_t* ProgramPath(const wchar_t* variable, const wchar_t* builtIn);
