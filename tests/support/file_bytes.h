#pragma once

#include <string>

// Whole-file access for checking what a program left behind.
bool FileExists(const std::wstring& path);
// Waits up to timeoutMs for a file that another process is to create; false if it never came.
bool WaitForFile(const std::wstring& path, unsigned long timeoutMs);
std::string ReadBytes(const std::wstring& path);  // empty when the file is missing
void WriteBytes(const std::wstring& path, const std::string& bytes);
void SetReadOnly(const std::wstring& path, bool readOnly);
// Deletes a file, read-only or not; a missing file is fine.
void RemoveFile(const std::wstring& path);
bool IsReadOnly(const std::wstring& path);

// The Windows directory of the prefix, and a file in it.
std::wstring WindowsDir();
std::wstring WindowsFile(const std::wstring& name);

// UTF-16 <-> UTF-8 for messages and fixtures.
std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);
