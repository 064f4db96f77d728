/*
 * Keeps the debug output in the object itself: the listener appends to m_texts under m_mutex and
 * captures this, so the destructor must unregister it before the members go.
 */
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/DebugOutput.h"

#include "DebugOutputCapture.h"

namespace zelk::test {

DebugOutputCapture::DebugOutputCapture()
{
    platform::SetDebugOutputListener([this](const std::wstring& text) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(text);
    });
}

DebugOutputCapture::~DebugOutputCapture() { platform::SetDebugOutputListener(nullptr); }

std::vector<std::wstring> DebugOutputCapture::Texts() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_texts;
}

}  // namespace zelk::test
