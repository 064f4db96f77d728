/*
 * Keeps the debug output in variables shared by the whole program, so two captures alive at once
 * would share one list. The constructor empties s_texts before it registers the listener, and a
 * capture thus starts without the texts of an earlier one.
 */
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/StandIn/StandInControl.h"

#include "DebugOutputCapture.h"

#include <mutex>

namespace zelk::test {
namespace {

std::mutex s_mutex;
std::vector<std::wstring> s_texts;

}  // namespace

DebugOutputCapture::DebugOutputCapture()
{
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_texts.clear();
    }
    win32standin::SetDebugOutputListener([](const std::wstring& text) {
        std::lock_guard<std::mutex> lock(s_mutex);
        s_texts.push_back(text);
    });
}

DebugOutputCapture::~DebugOutputCapture() { win32standin::SetDebugOutputListener(nullptr); }

bool DebugOutputCapture::Supported() { return true; }

std::vector<std::wstring> DebugOutputCapture::Texts() const
{
    std::lock_guard<std::mutex> lock(s_mutex);
    return s_texts;
}

}  // namespace zelk::test
