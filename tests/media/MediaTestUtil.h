#pragma once

#include "TestSupport.h"

#include <wx/string.h>

#include <cstdint>
#include <functional>
#include <string>

namespace mediatest
{
// Runs an event loop, calling `tick` every 10 ms, until `done` holds or the
// time is up. True when `done` held.
bool RunLoopUntil(const std::function<bool()>& done, int timeoutMs, const std::function<void()>& tick = {});

// Writes an executable /bin/sh script.
wxString WriteScript(const wxString& path, const std::string& body);

// A process that exists and is not a zombie.
using testsupport::PidAlive;

// A file of `size` bytes whose content is all holes except the given bytes.
bool MakeSparseFile(const wxString& path, std::uint64_t size);
bool PokeByte(const wxString& path, std::uint64_t offset, unsigned char value);
}
